/*
 * Wraps five platform interfaces in forwarding classes that measure how long each wrapped call
 * takes. Every method hands its work to timed() as a lambda, which runs it at once, returns its
 * result unchanged and adds the elapsed milliseconds to a PortTally. Wrappers built with the same
 * tally contribute to one total, and suites made through TimedPreferences join it too. The tally
 * and the wrapped ports are held by reference, so the caller must keep them alive for as long as
 * the wrappers are used. Observers and tokens are handed back unwrapped, so only creating them is
 * measured.
 */
#pragma once

// Ports that forward to the virtual Mac's and add the time spent inside them to one tally, so a
// benchmark can tell the program's own work from the virtual Mac's answers. The time is read from
// the monotonic clock, which costs no system call (a thread's CPU clock does, and the scanner makes
// thousands of calls): on virtual time, with every queue run on the calling thread and nothing
// waiting, it is the CPU time of that thread.
#include "platform/accessibility.h"
#include "platform/displays.h"
#include "platform/preferences.h"
#include "platform/system_info.h"
#include "platform/workspace.h"

#include <ctime>
#include <memory>

namespace lilanbao::bench {

// Seconds become thousands of milliseconds and nanoseconds become fractions: 12 s and 345,600,000
// ns give 12345.6. The clock's starting point is arbitrary, so only the difference between two
// readings means anything. After a million seconds a double still resolves steps smaller than a
// nanosecond.
inline double monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Milliseconds spent inside the ports.
struct PortTally {
    // Starts at zero and only grows, as nothing here resets it. To measure a stretch of work,
    // subtract the value before it from the value after: 12.5 and then 20.0 means 7.5 ms spent in
    // ports. It is a plain double with no lock, so the ports sharing it must be called from one
    // thread at a time.
    double milliseconds = 0;
};

// One template serves calls with and without a result, because returning a void expression is
// allowed where the deduced type is void. A plain auto return type drops references, so a call
// that returned a reference would come back as a copy. Timed calls on one tally should not nest:
// an outer call of 5 ms containing an inner one of 2 ms would add 7.
template <class Call> auto timed(PortTally& tally, Call&& call)
{
    struct Scope {
        PortTally& tally;
        // Filled in by its default initializer, since the braces below give only the tally; the
        // clock therefore starts when scope is created, just before the call.
        double began = monotonicMilliseconds();
        // Runs after the return value has been built, so building the result counts as port time,
        // and it also runs if the call throws. With began at 100.0 and the clock now at 100.25, it
        // adds 0.25.
        ~Scope() { tally.milliseconds += monotonicMilliseconds() - began; }
    } scope{tally};
    return call();
}

class TimedAccessibility final : public Accessibility {
public:
    TimedAccessibility(Accessibility& inner, PortTally& tally)
        : inner_(inner)
        , tally_(tally)
    {
    }
    // A const method can still add to the tally, because tally_ is a reference and constness of
    // the wrapper does not reach the object it refers to.
    bool isProcessTrusted() const override
    {
        return timed(tally_, [&] { return inner_.isProcessTrusted(); });
    }
    bool isProcessTrustedWithPrompt() override
    {
        return timed(tally_, [&] { return inner_.isProcessTrustedWithPrompt(); });
    }
    AccessibilityElement systemWideElement() override
    {
        return timed(tally_, [&] { return inner_.systemWideElement(); });
    }
    AccessibilityElement applicationElement(int pid) override
    {
        return timed(tally_, [&] { return inner_.applicationElement(pid); });
    }
    void setMessagingTimeout(const AccessibilityElement& element, double seconds) override
    {
        timed(tally_, [&] { inner_.setMessagingTimeout(element, seconds); });
    }
    AXResult<AXValue> copyAttributeValue(const AccessibilityElement& element, std::string_view attribute) override
    {
        return timed(tally_, [&] { return inner_.copyAttributeValue(element, attribute); });
    }
    AXResult<AccessibilityElement> copyElementAtPosition(const AccessibilityElement& systemWide, float x, float y) override
    {
        return timed(tally_, [&] { return inner_.copyElementAtPosition(systemWide, x, y); });
    }
    std::optional<int> pid(const AccessibilityElement& element) override
    {
        return timed(tally_, [&] { return inner_.pid(element); });
    }
    AXError performAction(const AccessibilityElement& element, std::string_view action) override
    {
        return timed(tally_, [&] { return inner_.performAction(element, action); });
    }
    // The callback is taken by value and moved on inside the lambda, which is sound because
    // timed() calls the lambda exactly once. Calls made later on the returned observer go straight
    // to it and are not measured.
    std::unique_ptr<AccessibilityObserver> createObserver(int pid, AccessibilityCallback callback) override
    {
        return timed(tally_, [&] { return inner_.createObserver(pid, std::move(callback)); });
    }

private:
    Accessibility& inner_;
    PortTally& tally_;
};

class TimedWorkspace final : public Workspace {
public:
    TimedWorkspace(Workspace& inner, PortTally& tally)
        : inner_(inner)
        , tally_(tally)
    {
    }
    std::vector<RunningApplication> runningApplications() const override
    {
        return timed(tally_, [&] { return inner_.runningApplications(); });
    }
    std::optional<std::filesystem::path> urlForApplication(std::string_view bundleIdentifier) const override
    {
        return timed(tally_, [&] { return inner_.urlForApplication(bundleIdentifier); });
    }
    std::optional<Icon> iconForFile(const std::filesystem::path& path) const override
    {
        return timed(tally_, [&] { return inner_.iconForFile(path); });
    }
    bool openURL(std::string_view url) override
    {
        return timed(tally_, [&] { return inner_.openURL(url); });
    }
    void setOwnActivationPolicy(ActivationPolicy policy) override
    {
        timed(tally_, [&] { inner_.setOwnActivationPolicy(policy); });
    }
    void activateSelf() override
    {
        timed(tally_, [&] { inner_.activateSelf(); });
    }
    bool activate(int pid) override
    {
        return timed(tally_, [&] { return inner_.activate(pid); });
    }
    bool requestQuit(int pid) override
    {
        return timed(tally_, [&] { return inner_.requestQuit(pid); });
    }
    LaunchResult openApplication(const std::filesystem::path& bundleURL) override
    {
        return timed(tally_, [&] { return inner_.openApplication(bundleURL); });
    }
    // Covers the registration alone. A notification delivered later runs onChange outside this
    // measurement, but one delivered before the inner call returned would be counted as port time.
    ObservationToken observeRunningApplications(std::function<void()> onChange) override
    {
        return timed(tally_, [&] { return inner_.observeRunningApplications(std::move(onChange)); });
    }
    ObservationToken observeWake(std::function<void()> onWake) override
    {
        return timed(tally_, [&] { return inner_.observeWake(std::move(onWake)); });
    }
    ObservationToken observeFrontApplication(std::function<void()> onChange) override
    {
        return timed(tally_, [&] { return inner_.observeFrontApplication(std::move(onChange)); });
    }

private:
    Workspace& inner_;
    PortTally& tally_;
};

// Unlike the other wrappers, this one owns what it wraps, because a suite is created on request
// and handed to the caller. The inner pointer must not be null: the methods dereference it without
// a check.
class TimedPreferenceSuite final : public PreferenceSuite {
public:
    TimedPreferenceSuite(std::unique_ptr<PreferenceSuite> inner, PortTally& tally)
        : inner_(std::move(inner))
        , tally_(tally)
    {
    }
    bool setContainer(const std::filesystem::path& folder) override
    {
        return timed(tally_, [&] { return inner_->setContainer(folder); });
    }
    void setValue(std::string_view key, const PreferenceValue& value) override
    {
        timed(tally_, [&] { inner_->setValue(key, value); });
    }
    bool synchronize() override
    {
        return timed(tally_, [&] { return inner_->synchronize(); });
    }

private:
    std::unique_ptr<PreferenceSuite> inner_;
    PortTally& tally_;
};

class TimedPreferences final : public Preferences {
public:
    TimedPreferences(Preferences& inner, PortTally& tally)
        : inner_(inner)
        , tally_(tally)
    {
    }
    bool containerFunctionsFound() const override
    {
        return timed(tally_, [&] { return inner_.containerFunctionsFound(); });
    }
    bool suiteAnswersSetContainer() const override
    {
        return timed(tally_, [&] { return inner_.suiteAnswersSetContainer(); });
    }
    std::optional<PreferenceValue> copyAppValueWithContainer(std::string_view key, std::string_view domain,
                                                             std::string_view containerPath) override
    {
        return timed(tally_, [&] { return inner_.copyAppValueWithContainer(key, domain, containerPath); });
    }
    bool appSynchronizeWithContainer(std::string_view domain, std::string_view containerPath) override
    {
        return timed(tally_, [&] { return inner_.appSynchronizeWithContainer(domain, containerPath); });
    }
    std::unique_ptr<PreferenceSuite> makeSuite(std::string_view domain) override
    {
        // Only the inner creation is timed; allocating the wrapper below is the benchmark's own
        // cost and stays out of the tally.
        auto suite = timed(tally_, [&] { return inner_.makeSuite(domain); });
        // A null suite is passed on as null, so callers see the same failure as without the
        // wrapper. The new suite refers to the tally rather than to this object, so its later
        // reads and writes are counted in the same total.
        return suite ? std::make_unique<TimedPreferenceSuite>(std::move(suite), tally_) : nullptr;
    }
    std::optional<PreferenceValue> currentHostGlobalValue(std::string_view key) override
    {
        return timed(tally_, [&] { return inner_.currentHostGlobalValue(key); });
    }
    void setCurrentHostGlobalValue(std::string_view key, const PreferenceValue& value) override
    {
        timed(tally_, [&] { inner_.setCurrentHostGlobalValue(key, value); });
    }
    void removeCurrentHostGlobalValue(std::string_view key) override
    {
        timed(tally_, [&] { inner_.removeCurrentHostGlobalValue(key); });
    }
    bool synchronizeCurrentHostGlobals() override
    {
        return timed(tally_, [&] { return inner_.synchronizeCurrentHostGlobals(); });
    }

private:
    Preferences& inner_;
    PortTally& tally_;
};

class TimedDisplays final : public Displays {
public:
    TimedDisplays(Displays& inner, PortTally& tally)
        : inner_(inner)
        , tally_(tally)
    {
    }
    // Building the returned list falls within the measured time, while the caller's use and
    // destruction of it do not.
    std::vector<Display> onlineDisplays() const override
    {
        return timed(tally_, [&] { return inner_.onlineDisplays(); });
    }
    std::vector<Display> activeDisplays() const override
    {
        return timed(tally_, [&] { return inner_.activeDisplays(); });
    }
    ObservationToken observeChanges(std::function<void()> onChange) override
    {
        return timed(tally_, [&] { return inner_.observeChanges(std::move(onChange)); });
    }

private:
    Displays& inner_;
    PortTally& tally_;
};

class TimedSystemInfo final : public SystemInfo {
public:
    TimedSystemInfo(SystemInfo& inner, PortTally& tally)
        : inner_(inner)
        , tally_(tally)
    {
    }
    int operatingSystemMajorVersion() const override
    {
        return timed(tally_, [&] { return inner_.operatingSystemMajorVersion(); });
    }
    std::optional<std::string> ownBundleIdentifier() const override
    {
        return timed(tally_, [&] { return inner_.ownBundleIdentifier(); });
    }
    bool darkAppearance() const override
    {
        return timed(tally_, [&] { return inner_.darkAppearance(); });
    }
    // As with the other observe methods, the token goes back as the inner port made it, so
    // releasing it adds nothing to the tally.
    ObservationToken observeAppearance(std::function<void()> onChange) override
    {
        return timed(tally_, [&] { return inner_.observeAppearance(std::move(onChange)); });
    }

private:
    SystemInfo& inner_;
    PortTally& tally_;
};

}  // namespace lilanbao::bench
