#pragma once

#include <memory>
#include <utility>

namespace lilanbao {

// Tells work that may run after its owner is gone (a delayed block, a completion, an observer)
// whether the owner still lives. The owner keeps a Liveness; the work keeps a Watch taken from
// it and asks `alive()` before it touches the owner. No Qt: the core and the virtual Mac use it
// alike.
class Liveness {
public:
    class Watch {
    public:
        Watch() = default;
        bool alive() const { return !token_.expired(); }

    private:
        friend class Liveness;
        explicit Watch(std::weak_ptr<const void> token)
            : token_(std::move(token))
        {
        }
        std::weak_ptr<const void> token_;
    };

    Liveness() = default;
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;
    ~Liveness() = default;

    Watch watch() const { return Watch(token_); }
    // Ends the owner's life early: from here on every watch says it is gone. For a destructor
    // whose body runs before the members that work reads are destroyed.
    void end() { token_.reset(); }

private:
    std::shared_ptr<const void> token_ = std::make_shared<char>(0);
};

}  // namespace lilanbao
