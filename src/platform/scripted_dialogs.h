#pragma once

#include "platform/dialogs.h"

#include <deque>
#include <vector>

namespace lilanbao {

// Dialogs for tests and scripts: every alert and panel is recorded, and answered from queues
// of scripted answers (the first button / cancel when a queue is empty).
class ScriptedDialogs final : public Dialogs {
public:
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
        completion(runAlert(alert));
    }
    std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override
    {
        openPanelsShown.push_back(request);
        shown();
        return next(openPanelAnswers, std::optional<std::filesystem::path>());
    }
    void beginOpenPanel(const OpenPanelRequest& request,
                        std::function<void(std::optional<std::filesystem::path>)> completion) override
    {
        completion(runOpenPanel(request));
    }
    void beginSavePanel(const SavePanelRequest& request,
                        std::function<void(std::optional<std::filesystem::path>)> completion) override
    {
        savePanelsShown.push_back(request);
        shown();
        completion(next(savePanelAnswers, std::optional<std::filesystem::path>()));
    }

private:
    void shown()
    {
        if (whileShown)
            whileShown();
    }
    template <typename T>
    static T next(std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }
};

}  // namespace lilanbao
