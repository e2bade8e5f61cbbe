#pragma once

#include <cstddef>
#include <memory>

namespace lilanbao {

// An opaque, copyable reference to one element of the accessibility tree. Equality is the
// system's "same element" test, delegated to the platform's handle.
class AccessibilityElement {
public:
    class Handle {
    public:
        virtual ~Handle() = default;
        virtual bool sameElement(const Handle& other) const = 0;
    };

    AccessibilityElement() = default;  // no element
    explicit AccessibilityElement(std::shared_ptr<const Handle> handle)
        : handle_(std::move(handle))
    {
    }

    bool isNull() const { return handle_ == nullptr; }
    const Handle* handle() const { return handle_.get(); }

    friend bool operator==(const AccessibilityElement& a, const AccessibilityElement& b)
    {
        if (a.handle_ == b.handle_)
            return true;
        return a.handle_ && b.handle_ && a.handle_->sameElement(*b.handle_);
    }

private:
    std::shared_ptr<const Handle> handle_;
};

}  // namespace lilanbao
