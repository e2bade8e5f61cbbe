#pragma once

#include "platform/liveness.h"

#include <functional>
#include <map>
#include <utility>

namespace lilanbao {

// What the user has open that background work must not change under them: an organization
// sheet, an alert or file panel, a temporary reveal. Each holds the scope while it is open; work
// that must wait (a scene switch) runs when the last hold is released, and a quit by signal
// cancels every holder that can be cancelled, as its 取消 would.
class Interactions {
public:
    enum class Kind { sheet, dialog, reveal };

    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr))
            , life_(other.life_)
            , id_(other.id_)
        {
        }
        Hold& operator=(Hold&& other) noexcept
        {
            if (this != &other) {
                release();
                owner_ = std::exchange(other.owner_, nullptr);
                life_ = other.life_;
                id_ = other.id_;
            }
            return *this;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }

        bool held() const { return owner_ && life_.alive(); }
        // Lets go early; the last release runs what waits.
        void release();

    private:
        friend class Interactions;
        Hold(Interactions* owner, Liveness::Watch life, int id)
            : owner_(owner)
            , life_(std::move(life))
            , id_(id)
        {
        }
        Interactions* owner_ = nullptr;  // null once released or moved from
        Liveness::Watch life_;
        int id_ = 0;
    };

    Interactions();
    ~Interactions();
    Interactions(const Interactions&) = delete;
    Interactions& operator=(const Interactions&) = delete;

    // Holds the scope until the hold is released or destroyed. `cancel` closes the holder as its
    // 取消 would; it may release the hold.
    [[nodiscard]] Hold hold(Kind kind, std::function<void()> cancel = {});
    // Something is open.
    bool busy() const { return !holders_.empty(); }
    // Something of this kind is open.
    bool holds(Kind kind) const;
    // An organization sheet, or an alert or panel, is open.
    bool sheetOrDialogOpen() const { return holds(Kind::sheet) || holds(Kind::dialog); }
    // Runs after the last hold is released (not when nothing was held).
    void setResume(std::function<void()> resume) { resume_ = std::move(resume); }
    // Cancels every holder that can be, the newest first.
    void cancelAll();

private:
    void release(int id);

    struct Holder {
        Kind kind;
        std::function<void()> cancel;
    };
    std::map<int, Holder> holders_;  // by id, in the order they were taken
    int nextID_ = 1;
    std::function<void()> resume_;
    // Ended with this object, so a hold that outlives it releases nothing.
    Liveness life_;
};

}  // namespace lilanbao
