/*
 * Presents one Session through the platform interfaces, so code written against those interfaces
 * can run on a virtual Mac. Each port holds a reference to the session it was built with, and the
 * short inline methods pass their call straight to it, returning its answer unchanged. Displays,
 * host-global values and running applications are therefore the session's state, not the ports'.
 * What a port keeps for itself is small: a count of reads, an activation policy, a cache of icons.
 */
#pragma once

// The operating-system ports implemented on a virtual Mac session.
#include "platform/accessibility.h"
#include "platform/bookmarks.h"
#include "platform/displays.h"
#include "platform/input_events.h"
#include "platform/preferences.h"
#include "platform/system_info.h"
#include "platform/virtualmac/session.h"
#include "platform/workspace.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lilanbao::virtualmac {

class VirtualAccessibility final : public Accessibility {
public:
    explicit VirtualAccessibility(Session& session)
        : session_(session)
    {
    }
    bool isProcessTrusted() const override;
    bool isProcessTrustedWithPrompt() override;
    AccessibilityElement systemWideElement() override;
    AccessibilityElement applicationElement(int pid) override;
    void setMessagingTimeout(const AccessibilityElement& element, double seconds) override;
    AXResult<AXValue> copyAttributeValue(const AccessibilityElement& element, std::string_view attribute) override;
    AXResult<AccessibilityElement> copyElementAtPosition(const AccessibilityElement& systemWide, float x, float y) override;
    std::optional<int> pid(const AccessibilityElement& element) override;
    AXError performAction(const AccessibilityElement& element, std::string_view action) override;
    std::unique_ptr<AccessibilityObserver> createObserver(int pid, AccessibilityCallback callback) override;

    // Attribute reads since construction, for measuring the scanner.
    long attributeReads() const { return attributeReads_; }

private:
    // Not owned: the session must outlive the port. VirtualMac ensures this by declaring its
    // session before its ports, since members are destroyed in reverse order.
    Session& session_;
    // Atomic, so reads counted from several threads at once are not lost. It also makes the port
    // non-copyable, so pass it by reference.
    std::atomic<long> attributeReads_{0};
};

// Quit and launch requests go directly to the session, while the program's own activation policy
// and the icons already made stay here.
class VirtualWorkspace final : public Workspace {
public:
    explicit VirtualWorkspace(Session& session)
        : session_(session)
    {
    }
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<std::filesystem::path> urlForApplication(std::string_view bundleIdentifier) const override;
    std::optional<Icon> iconForFile(const std::filesystem::path& path) const override;
    bool openURL(std::string_view url) override;
    void setOwnActivationPolicy(ActivationPolicy policy) override;
    void activateSelf() override;
    bool activate(int pid) override;
    // True means only that the request was delivered. The application may still be running
    // afterwards, so learn of the actual quit through observeRunningApplications().
    bool requestQuit(int pid) override { return session_.requestQuit(pid); }
    LaunchResult openApplication(const std::filesystem::path& bundleURL) override { return session_.openApplication(bundleURL); }
    ObservationToken observeRunningApplications(std::function<void()> onChange) override;
    ObservationToken observeWake(std::function<void()> onWake) override;
    ObservationToken observeFrontApplication(std::function<void()> onChange) override;

    // Not part of the Workspace interface: it reads the policy back for callers that hold the
    // concrete type.
    ActivationPolicy ownActivationPolicy() const { return ownPolicy_; }

private:
    Icon icon(const ScenarioIcon& spec) const;

    Session& session_;
    ActivationPolicy ownPolicy_ = ActivationPolicy::regular;
    // Workspace may be called from any thread, so access to icons_ needs this lock. Both are
    // mutable because the icon lookups are const methods.
    mutable std::mutex iconMutex_;
    // Both strings of the key must match for an entry to be found: ("a", "b") and ("a", "c") are
    // two separate icons.
    mutable std::map<std::pair<std::string, std::string>, Icon> icons_;
};

class VirtualSystemInfo final : public SystemInfo {
public:
    explicit VirtualSystemInfo(Session& session)
        : session_(session)
    {
    }
    int operatingSystemMajorVersion() const override { return session_.operatingSystemMajorVersion(); }
    std::optional<std::string> ownBundleIdentifier() const override { return session_.ownBundleIdentifier(); }
    // Read from the scenario on every call, with no copy kept here, so a changed scenario shows at
    // the next call.
    bool darkAppearance() const override { return session_.scenario().darkAppearance; }
    ObservationToken observeAppearance(std::function<void()> onChange) override;

private:
    Session& session_;
};

class VirtualPreferences final : public Preferences {
public:
    explicit VirtualPreferences(Session& session)
        : session_(session)
    {
    }
    bool containerFunctionsFound() const override;
    bool suiteAnswersSetContainer() const override;
    std::optional<PreferenceValue> copyAppValueWithContainer(std::string_view key, std::string_view domain,
                                                             std::string_view containerPath) override;
    bool appSynchronizeWithContainer(std::string_view domain, std::string_view containerPath) override;
    // The caller owns the returned suite.
    std::unique_ptr<PreferenceSuite> makeSuite(std::string_view domain) override;
    std::optional<PreferenceValue> currentHostGlobalValue(std::string_view key) override { return session_.hostGlobalValue(key); }
    void setCurrentHostGlobalValue(std::string_view key, const PreferenceValue& value) override { session_.setHostGlobalValue(key, value); }
    // Removal is a set with no value, so setting and removing share one path through the session.
    void removeCurrentHostGlobalValue(std::string_view key) override { session_.setHostGlobalValue(key, std::nullopt); }
    bool synchronizeCurrentHostGlobals() override { return session_.synchronizeHostGlobals(); }

private:
    Session& session_;
};

// What a virtual bookmark records: the file's path and its inode when the bookmark was made.
struct VirtualBookmarkRecord {
    std::string path;
    // Tells a replaced file from the original: if a bookmark records inode 41 and the same path
    // now has inode 57, the path still matches but the bookmark is stale.
    std::string inode;
};
// Absent unless `data` is a virtual bookmark: its magic line, a path line and an inode line.
std::optional<VirtualBookmarkRecord> parseVirtualBookmark(std::string_view data);

// Bookmarks are the file's path with its inode: a file replaced at the same path resolves as stale.
class VirtualBookmarks final : public Bookmarks {
public:
    explicit VirtualBookmarks(Session& session)
        : session_(session)
    {
    }
    std::optional<BookmarkData> create(const std::filesystem::path& url) override;
    std::optional<ResolvedBookmark> resolve(const BookmarkData& data) override;
    bool startAccessing(const std::filesystem::path& url) override;
    void stopAccessing(const std::filesystem::path& url) override;

private:
    Session& session_;
};

class VirtualDisplays final : public Displays {
public:
    explicit VirtualDisplays(Session& session)
        : session_(session)
    {
    }
    // The flag asks for active displays only: false here gives all that are online, true below
    // narrows the list.
    std::vector<Display> onlineDisplays() const override { return session_.displays(false); }
    std::vector<Display> activeDisplays() const override { return session_.displays(true); }
    ObservationToken observeChanges(std::function<void()> onChange) override;

private:
    Session& session_;
};

class VirtualInputEvents final : public InputEvents {
public:
    explicit VirtualInputEvents(Session& session)
        : session_(session)
    {
    }
    bool postLeftClick(Point point) override { return session_.postLeftClick(point); }

private:
    Session& session_;
};

}  // namespace lilanbao::virtualmac
