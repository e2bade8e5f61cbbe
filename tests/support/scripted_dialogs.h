#pragma once

#include "platform/dialogs.h"

#include <deque>
#include <functional>
#include <vector>

namespace lilanbao::testing {

// Dialogs for tests: every alert and panel is recorded, and answered from queues of scripted
// answers (the first button / cancel when a queue is empty).
class ScriptedDialogs final : public Dialogs {
public:
    // When set, the begin… forms keep their completion until the test calls answerHeld(), as a
    // real sheet answers later from the event loop while other work goes on.
    bool holdAnswers = false;
    bool refusesCancel = false;
    std::size_t heldCount() const { return held_.size(); }
    // Answers the oldest held dialog from the scripted queues.
    void answerHeld()
    {
        if (held_.empty())
            return;
        auto held = std::move(held_.front());
        held_.pop_front();
        held.answer();
    }
    int cancelled = 0;

    std::deque<AlertResponse> alertAnswers;
    std::deque<std::optional<std::filesystem::path>> openPanelAnswers;
    std::deque<std::optional<std::filesystem::path>> savePanelAnswers;

    // Runs while each alert or panel is shown, before it is answered: what the event loop of a
    // real dialog may run meanwhile (timers, notifications).
    std::function<void()> whileShown;

    std::vector<Alert> alertsShown;
    std::vector<OpenPanelRequest> openPanelsShown;
    std::vector<SavePanelRequest> savePanelsShown;

    AlertResponse runAlert(const Alert& alert) override
    {
        alertsShown.push_back(alert);
        shown();
        return next(alertAnswers, AlertResponse{});
    }
    void beginAlert(const Alert& alert, std::function<void(AlertResponse)> completion) override
    {
        alertsShown.push_back(alert);
        const AlertResponse escape{escapeIndex(alert), {}};
        later([this, completion] { completion(next(alertAnswers, AlertResponse{})); }, [completion, escape] { completion(escape); });
    }
    std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override
    {
        openPanelsShown.push_back(request);
        shown();
        return next(openPanelAnswers, std::optional<std::filesystem::path>());
    }
    void beginOpenPanel(const OpenPanelRequest& request, std::function<void(std::optional<std::filesystem::path>)> completion) override
    {
        openPanelsShown.push_back(request);
        later([this, completion] { completion(next(openPanelAnswers, std::optional<std::filesystem::path>())); },
              [completion] { completion(std::nullopt); });
    }
    void beginSavePanel(const SavePanelRequest& request, std::function<void(std::optional<std::filesystem::path>)> completion) override
    {
        savePanelsShown.push_back(request);
        later([this, completion] { completion(next(savePanelAnswers, std::optional<std::filesystem::path>())); },
              [completion] { completion(std::nullopt); });
    }
    // Held dialogs answer as Escape would, the newest first; with `refusesCancel` they stay open,
    // as a panel wedged by something of its own would.
    void cancelAll() override
    {
        while (!refusesCancel && !held_.empty()) {
            auto held = std::move(held_.back());
            held_.pop_back();
            ++cancelled;
            held.cancel();
        }
    }

private:
    void shown()
    {
        if (whileShown)
            whileShown();
    }
    static std::size_t escapeIndex(const Alert& alert)
    {
        for (std::size_t i = 0; i < alert.buttons.size(); ++i)
            if (alert.buttons[i].keyEquivalent == "\x1b")
                return i;
        return 0;
    }
    void later(std::function<void()> answer, std::function<void()> cancel)
    {
        if (holdAnswers) {
            held_.push_back({std::move(answer), std::move(cancel)});
            return;
        }
        shown();
        answer();
    }

    struct Held {
        std::function<void()> answer;
        std::function<void()> cancel;
    };
    std::deque<Held> held_;
    template <typename T> static T next(std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }
};

}  // namespace lilanbao::testing
