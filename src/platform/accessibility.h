#pragma once

#include "platform/accessibility_element.h"
#include "platform/geometry.h"
#include "platform/observation.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lilanbao {

// The system's accessibility error codes.
enum class AXError : int {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    apiDisabled = -25211,
    noValue = -25212,
};

// An attribute value: text, boolean, integer, point, size, one element or a list of elements.
using AXValue = std::variant<std::string, bool, std::int64_t, Point, Size, AccessibilityElement, std::vector<AccessibilityElement>>;

// A value or the error that prevented it.
template <typename T> struct AXResult {
    AXError error = AXError::success;
    std::optional<T> value;

    bool ok() const { return error == AXError::success && value.has_value(); }
    static AXResult failed(AXError code) { return {code, std::nullopt}; }
    static AXResult of(T v) { return {AXError::success, std::move(v)}; }
};

// Watches one application's accessibility notifications; callbacks arrive on the main thread
// with the element and the notification name. Destroying it stops the observation.
class AccessibilityObserver {
public:
    virtual ~AccessibilityObserver() = default;
    virtual AXError addNotification(const AccessibilityElement& element, std::string_view notification) = 0;
};

using AccessibilityCallback = std::function<void(const AccessibilityElement& element, const std::string& notification)>;

// Reading and pressing other applications' user interface. Any method may be called from a
// background thread.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    virtual bool isProcessTrusted() const = 0;
    // Shows the system's permission prompt when not trusted; returns the same as isProcessTrusted.
    virtual bool isProcessTrustedWithPrompt() = 0;

    virtual AccessibilityElement systemWideElement() = 0;
    virtual AccessibilityElement applicationElement(int pid) = 0;
    virtual void setMessagingTimeout(const AccessibilityElement& element, double seconds) = 0;

    virtual AXResult<AXValue> copyAttributeValue(const AccessibilityElement& element, std::string_view attribute) = 0;
    // The topmost element at a point in accessibility (top-left origin) coordinates.
    virtual AXResult<AccessibilityElement> copyElementAtPosition(const AccessibilityElement& systemWide, float x, float y) = 0;
    virtual std::optional<int> pid(const AccessibilityElement& element) = 0;
    virtual AXError performAction(const AccessibilityElement& element, std::string_view action) = 0;

    // Absent when no observer can be created for the process.
    virtual std::unique_ptr<AccessibilityObserver> createObserver(int pid, AccessibilityCallback callback) = 0;
};

}  // namespace lilanbao
