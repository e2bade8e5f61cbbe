#pragma once

// Internal state of Session, shared by its source files. Not for use outside the virtual Mac.
#include "platform/virtualmac/accessibility_nodes.h"
#include "platform/virtualmac/control_center_file.h"
#include "platform/virtualmac/host_global_preferences.h"
#include "platform/virtualmac/process_table.h"
#include "platform/virtualmac/session.h"
#include "plist/plist_value.h"

#include <atomic>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

namespace lilanbao::virtualmac {

inline constexpr const char* selfAppID = "__self__";

struct Session::Impl {
    explicit Impl(const std::filesystem::path& sessionHome)
        : home(sessionHome)
        , controlCenter(sessionHome)
        , hostGlobals(sessionHome)
    {
    }

    mutable std::mutex mutex;
    Scenario scenario;  // replaced only through setScenario(), which keeps the index
    std::unordered_map<std::string, std::size_t> applicationIndex;
    void setScenario(Scenario edited);
    // Whether an application is running is the one field changed in place: the index does not
    // depend on it.
    void setRunning(const std::string& appId, bool running);
    // Set while a scenario edit starts and stops many processes: relayout() waits for the end.
    bool batching = false;
    ScenarioApplication self;  // this program, as the session sees it
    Poster post;
    std::filesystem::path home;
    ControlCenterFile controlCenter;
    HostGlobalPreferences hostGlobals;
    // Cleared when the session is destroyed: work it queued for the main thread (an application
    // quitting a moment after it was asked) finds it gone and does nothing.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

    std::uint64_t nextAppearance = 1;
    std::map<std::pair<std::string, std::size_t>, std::uint64_t> itemPlaces;  // (app, item) -> order from the right
    std::uint64_t nextObserver = 1;

    ProcessTable processes;
    AccessibilityNodes tree;

    std::set<std::string> scopes;
    std::vector<std::string> events;
    int promptsShown = 0;
    int preferenceReads = 0;
    bool ownItemShown = false;

    struct AXObserverEntry {
        int pid = 0;
        AccessibilityCallback callback;
        std::set<std::pair<std::uint64_t, std::string>> registrations;
    };
    std::map<std::uint64_t, AXObserverEntry> axObservers;
    enum class ObserverKind { workspace, wake, display, appearance, globalMouse, change, front };
    std::map<std::uint64_t, std::pair<ObserverKind, std::function<void()>>> observers;
    // Input a person makes, reported by the view on the main thread and handed on directly.
    template <typename... Args> using InputObservers = std::map<std::uint64_t, std::function<void(Args...)>>;
    InputObservers<Point> localMouseObservers;
    InputObservers<Point, double> scrollObservers;
    InputObservers<Point> pointerObservers;
    // Takes the lock itself.
    template <typename... Args> std::uint64_t addInputObserver(InputObservers<Args...>& to, std::function<void(Args...)> callback)
    {
        std::lock_guard lock(mutex);
        const auto id = nextObserver++;
        to[id] = std::move(callback);
        return id;
    }
    // Calls every observer outside the lock, so one may add or remove observers.
    template <typename... Args> void reportInput(const InputObservers<Args...>& to, Args... values)
    {
        std::vector<std::function<void(Args...)>> handlers;
        {
            std::lock_guard lock(mutex);
            for (const auto& [id, handler] : to)
                handlers.push_back(handler);
        }
        for (const auto& handler : handlers)
            handler(values...);
    }
    // Cleared when an observer is removed. A notification already queued for the main thread
    // checks it there, so a removed observer is never called, as on the real system.
    std::map<std::uint64_t, std::shared_ptr<std::atomic<bool>>> observerLiveness;
    std::shared_ptr<std::atomic<bool>> registerLiveness(std::uint64_t id);
    void endLiveness(std::uint64_t id);

    // Takes the lock itself.
    std::uint64_t addObserver(ObserverKind kind, std::function<void()> callback);

    // Work for the main thread, collected under the lock and posted after it is released.
    std::vector<std::function<void()>> outbox;
    // Queues the change observers once for the work in hand; the caller holds `mutex`.
    void changed();
    // Shared with the queued call, which may run after the session is gone.
    std::shared_ptr<std::atomic<bool>> changeQueued = std::make_shared<std::atomic<bool>>(false);

    // ---- helpers; the caller holds `mutex` ----
    const ScenarioApplication* app(const std::string& appId) const;
    std::filesystem::path bundleURL(const ScenarioApplication& app) const;
    std::optional<std::filesystem::path> executableURL(const ScenarioApplication& app) const;
    std::string executableFileURL(const ScenarioApplication& app) const;
    // An application's paths, built once: every look at the running applications asks for them.
    struct ApplicationPaths {
        std::optional<std::string> bundlePath;  // what they were built from
        std::string executableName;
        std::filesystem::path bundleURL;
        std::optional<std::filesystem::path> executableURL;
        std::string executableFileURL;
    };
    const ApplicationPaths& pathsOf(const ScenarioApplication& app) const;
    mutable std::map<std::string, ApplicationPaths> applicationPaths;  // by application id
    std::optional<Display> mainDisplay() const;
    const ScenarioDisplay* mainScenarioDisplay() const;
    // The front application's id: this program's while one of its windows is front, else the
    // scenario's choice while it runs, else empty for the Finder.
    std::string frontApplication() const;
    double frontMenuWidth() const;
    // The main display's menu bar: where the camera housing is (empty when none) and how far
    // the front application's menus reach, in accessibility space.
    struct BarGeometry {
        Rect screen;
        double housingLeft = 0;
        double housingRight = 0;
        double menusRight = 0;
    };
    BarGeometry barGeometry() const;
    bool programFront = false;
    static constexpr double programMenuWidth = 330;

    AccessibilityElement element(std::uint64_t node) const;
    std::optional<std::uint64_t> nodeOf(const AccessibilityElement& element) const;
    std::uint64_t menuNode(std::uint64_t item, const std::vector<int>& path, bool isMenu, int pid);

    bool shouldShowItems(const ScenarioApplication& app) const;
    void syncItems(Process& process);
    void syncAllItems();
    void dropItems(Process& process);
    void relayout();

    // `registerNow` false when the caller registered the application already (in a batch).
    void startProcess(const ScenarioApplication& app, bool registerNow = true);
    void stopProcess(const std::string& appId);
    void notifyWorkspace();
    void notifyKind(ObserverKind kind);
    void notifyAccessibility(int pid, std::uint64_t elementNode, const std::string& notification);
    void log(std::string text);

    // The system registering applications in the Control Center file, and reading its switches.
    void registerApplications(const std::vector<const ScenarioApplication*>& applications);
    void reloadSwitches();
    bool switchedOff(const ScenarioApplication& app) const;

    // Bundles on disk.
    void writeBundle(const ScenarioApplication& app) const;

    // Accessibility.
    AXResult<AXValue> attribute(std::uint64_t node, std::string_view name);
    // One per kind of node.
    AXResult<AXValue> applicationAttribute(const Node& node, std::string_view name);
    AXResult<AXValue> extrasAttribute(const Node& node, std::string_view name);
    AXResult<AXValue> statusItemAttribute(std::uint64_t node, std::string_view name);
    AXResult<AXValue> menuAttribute(const Node& node, std::string_view name);
    AXResult<AXValue> menuItemAttribute(const Node& node, std::string_view name);
    AXResult<AXValue> agentAttribute(const Node& node, std::string_view name);
    AXResult<AXValue> agentOverlayAttribute(std::string_view name);
    Rect menuBarFrame() const;
    AXError perform(std::uint64_t node, std::string_view action);
    const ScenarioMenuItem* menuEntry(const ScenarioStatusItem& spec, const std::vector<int>& path) const;
    void openMenu(Process& process, ItemState& item);
    void closeMenu(Process& process, ItemState& item);
};

// Runs `body` under the session lock, then posts what it queued for the main thread.
template <typename Body> auto locked(Session::Impl& impl, Body body)
{
    std::vector<std::function<void()>> outbox;
    if constexpr (std::is_void_v<decltype(body())>) {
        {
            std::lock_guard lock(impl.mutex);
            body();
            outbox.swap(impl.outbox);
        }
        for (auto& work : outbox)
            impl.post(std::move(work));
    } else {
        decltype(body()) result;
        {
            std::lock_guard lock(impl.mutex);
            result = body();
            outbox.swap(impl.outbox);
        }
        for (auto& work : outbox)
            impl.post(std::move(work));
        return result;
    }
}

}  // namespace lilanbao::virtualmac
