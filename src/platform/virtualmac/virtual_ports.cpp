/*
 * Answers the port calls out of one Session, which the ports hold by reference and which must
 * outlive them and the objects they hand out. Simple calls are forwarded as they are; the rest
 * adds what the session does not hold: cached icons, the program's own activation policy, queued
 * preference writes and the text form of bookmarks. To observe something, the callback is given to
 * the session first, and the id it returns goes into an object the caller owns. Preference writes
 * wait in a suite until it is synchronized.
 */
#include "platform/virtualmac/virtual_ports.h"

#include "platform/virtualmac/session_observation.h"
#include "platform/virtualmac/virtual_icon.h"

#include <sys/stat.h>

#include <algorithm>

#include <sstream>

namespace lilanbao::virtualmac {
namespace {

// Ties one accessibility registration to the life of this object. The session has already given
// out the id when this is built, and destroying the object takes the registration back, so the
// caller must keep it for as long as it wants callbacks.
class VirtualObserver final : public AccessibilityObserver {
public:
    VirtualObserver(Session& session, std::uint64_t id)
        : session_(session)
        , id_(id)
    {
    }
    ~VirtualObserver() override { session_.removeAccessibilityObserver(id_); }
    AXError addNotification(const AccessibilityElement& element, std::string_view notification) override
    {
        return session_.observeNotification(id_, element, notification);
    }

private:
    Session& session_;
    std::uint64_t id_;
};

// Collects values for one domain and writes them together. The calls go in order: setContainer,
// then setValue, then synchronize. Without an accepted container, synchronize writes nothing and
// reports failure for queued values.
class VirtualSuite final : public PreferenceSuite {
public:
    VirtualSuite(Session& session, std::string domain)
        : session_(session)
        , domain_(std::move(domain))
    {
    }
    bool setContainer(const std::filesystem::path& containerFolder) override
    {
        // A refusal leaves container_ as it was, so a suite that was never given a folder still
        // has none.
        if (!session_.suiteAnswersSetContainer())
            return false;
        container_ = containerFolder;
        return true;
    }
    // Nothing reaches the session yet. A key set twice is queued twice and written in that order.
    void setValue(std::string_view key, const PreferenceValue& value) override { pending_.emplace_back(std::string(key), value); }
    bool synchronize() override
    {
        // An empty queue counts as success, even when no container was set.
        bool ok = true;
        for (const auto& [key, value] : pending_) {
            const auto* data = std::get_if<PreferenceData>(&value);
            // The earlier result stands last in the condition so that one failure does not stop
            // later writes. With three values of which the second is not PreferenceData, the first
            // and third are still handed to the session and the result is false.
            ok = data && container_ && session_.writeTrackedApplications(*container_, domain_, key, *data) && ok;
        }
        // The queue is emptied after a failure too, so a retry has to set the values again.
        pending_.clear();
        return ok;
    }

private:
    Session& session_;
    std::string domain_;
    std::optional<std::filesystem::path> container_;
    std::vector<std::pair<std::string, PreferenceValue>> pending_;
};

// First line of every bookmark made here. Creating and parsing must agree on it, since parsing
// compares the whole line.
constexpr std::string_view bookmarkMagic = "lilanbao-virtual-bookmark";

// Follows symbolic links, so a link gives the inode of its target. Absent when the path cannot be
// examined, such as when nothing is there.
std::optional<unsigned long long> inodeOf(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<unsigned long long>(info.st_ino);
}

}  // namespace

// ---- accessibility

bool VirtualAccessibility::isProcessTrusted() const
{
    return session_.trusted();
}

bool VirtualAccessibility::isProcessTrustedWithPrompt()
{
    return session_.promptForTrust();
}

AccessibilityElement VirtualAccessibility::systemWideElement()
{
    return session_.systemWideElement();
}

AccessibilityElement VirtualAccessibility::applicationElement(int pid)
{
    return session_.applicationElement(pid);
}

void VirtualAccessibility::setMessagingTimeout(const AccessibilityElement&, double)
{
    // The model answers at once; nothing can block.
}

AXResult<AXValue> VirtualAccessibility::copyAttributeValue(const AccessibilityElement& element, std::string_view attribute)
{
    // Counted before the session answers, so reads that end in an error are included.
    ++attributeReads_;
    return session_.attribute(element, attribute);
}

AXResult<AccessibilityElement> VirtualAccessibility::copyElementAtPosition(const AccessibilityElement& systemWide, float x, float y)
{
    return session_.elementAtPosition(systemWide, x, y);
}

std::optional<int> VirtualAccessibility::pid(const AccessibilityElement& element)
{
    return session_.pidOf(element);
}

AXError VirtualAccessibility::performAction(const AccessibilityElement& element, std::string_view action)
{
    return session_.performAction(element, action);
}

std::unique_ptr<AccessibilityObserver> VirtualAccessibility::createObserver(int pid, AccessibilityCallback callback)
{
    const auto processes = session_.runningProcesses();
    // The pid is checked before anything is registered, so a process that is not running gets null
    // and leaves no registration behind.
    const bool running = std::any_of(processes.begin(), processes.end(), [&](const Session::ProcessInfo& info) { return info.pid == pid; });
    if (!running)
        return nullptr;
    return std::make_unique<VirtualObserver>(session_, session_.addAccessibilityObserver(pid, std::move(callback)));
}

// ---- workspace

Icon VirtualWorkspace::icon(const ScenarioIcon& spec) const
{
    // One lock spans the lookup and the insertion, so two threads asking for the same new icon end
    // up sharing a single one.
    std::lock_guard lock(iconMutex_);
    // Glyph and colour alone identify an icon: two applications with the same pair share one
    // image. Entries are kept as long as the workspace lives.
    const auto key = std::make_pair(spec.glyph, spec.color);
    if (const auto it = icons_.find(key); it != icons_.end())
        return it->second;
    Icon made(std::make_shared<VirtualIcon>(spec));
    icons_.emplace(key, made);
    return made;
}

std::vector<RunningApplication> VirtualWorkspace::runningApplications() const
{
    std::vector<RunningApplication> result;
    for (const Session::ProcessInfo& info : session_.runningProcesses()) {
        RunningApplication app;
        app.bundleIdentifier = info.bundleIdentifier;
        app.pid = info.pid;
        app.localizedName = info.name;
        app.icon = icon(info.icon);
        // The program's own policy comes from setOwnActivationPolicy, not from the session's
        // process list, so a change shows in the next listing.
        app.activationPolicy = info.pid == session_.ownPid() ? ownPolicy_ : info.activationPolicy;
        app.bundleURL = info.bundleURL;
        app.executableURL = info.executableURL;
        result.push_back(std::move(app));
    }
    return result;
}

std::optional<std::filesystem::path> VirtualWorkspace::urlForApplication(std::string_view bundleIdentifier) const
{
    return session_.applicationURL(std::string(bundleIdentifier));
}

std::optional<Icon> VirtualWorkspace::iconForFile(const std::filesystem::path& path) const
{
    if (const auto spec = session_.iconForFile(path))
        return icon(*spec);
    return std::nullopt;
}

bool VirtualWorkspace::openURL(std::string_view url)
{
    // The request is only logged and nothing is opened; any text is accepted.
    session_.logEvent("open URL " + std::string(url));
    return true;
}

void VirtualWorkspace::setOwnActivationPolicy(ActivationPolicy policy)
{
    ownPolicy_ = policy;
}

void VirtualWorkspace::activateSelf()
{
    // Leaves a log entry only; unlike activate(pid), it does not ask the session to change the
    // front application.
    session_.logEvent("activate 理栏宝");
}

bool VirtualWorkspace::activate(int pid)
{
    for (const Session::ProcessInfo& info : session_.runningProcesses())
        if (info.pid == pid) {
            session_.logEvent("activate " + info.name);
            // Only a regular application is brought to the front. Others are logged and still
            // count as activated; false means that no process has this pid.
            if (info.activationPolicy == ActivationPolicy::regular)
                session_.setFrontApplication(info.appId);
            return true;
        }
    return false;
}

ObservationToken VirtualWorkspace::observeRunningApplications(std::function<void()> onChange)
{
    // The session takes over the callback and the token carries the id it returned. The other
    // observe methods work the same way.
    return std::make_unique<SessionObservation>(session_, session_.addWorkspaceObserver(std::move(onChange)));
}

ObservationToken VirtualSystemInfo::observeAppearance(std::function<void()> onChange)
{
    return std::make_unique<SessionObservation>(session_, session_.addAppearanceObserver(std::move(onChange)));
}

ObservationToken VirtualWorkspace::observeFrontApplication(std::function<void()> onChange)
{
    return std::make_unique<SessionObservation>(session_, session_.addFrontApplicationObserver(std::move(onChange)));
}

ObservationToken VirtualWorkspace::observeWake(std::function<void()> onWake)
{
    return std::make_unique<SessionObservation>(session_, session_.addWakeObserver(std::move(onWake)));
}

// ---- preferences

bool VirtualPreferences::containerFunctionsFound() const
{
    return session_.containerFunctionsFound();
}

bool VirtualPreferences::suiteAnswersSetContainer() const
{
    return session_.suiteAnswersSetContainer();
}

std::optional<PreferenceValue> VirtualPreferences::copyAppValueWithContainer(std::string_view key, std::string_view domain,
                                                                             std::string_view containerPath)
{
    if (auto data = session_.copyTrackedApplications(key, domain, containerPath))
        return PreferenceValue(std::move(*data));
    return std::nullopt;
}

bool VirtualPreferences::appSynchronizeWithContainer(std::string_view domain, std::string_view containerPath)
{
    return session_.synchronizeDomain(domain, containerPath);
}

std::unique_ptr<PreferenceSuite> VirtualPreferences::makeSuite(std::string_view domain)
{
    return std::make_unique<VirtualSuite>(session_, std::string(domain));
}

// ---- bookmarks

std::optional<BookmarkData> VirtualBookmarks::create(const std::filesystem::path& url)
{
    // The file has to exist, since a bookmark without an inode could not be checked later.
    const auto inode = inodeOf(url);
    if (!inode)
        return std::nullopt;
    // Dots are resolved in the text alone, so symbolic links stay in the path. A file given as
    // /tmp/a/../b.txt with inode 42 yields the magic line, then /tmp/b.txt, then 42.
    const std::string text = std::string(bookmarkMagic) + "\n" + std::filesystem::absolute(url).lexically_normal().string() + "\n"
        + std::to_string(*inode) + "\n";
    return BookmarkData(text.begin(), text.end());
}

std::optional<VirtualBookmarkRecord> parseVirtualBookmark(std::string_view data)
{
    std::istringstream stream{std::string(data)};
    std::string magic;
    VirtualBookmarkRecord record;
    // Lines are read in the order they were written, and the first one missing or wrong ends the
    // parse. The inode stays text and is not checked to be a number; anything after the third line
    // is ignored.
    if (!std::getline(stream, magic) || magic != bookmarkMagic || !std::getline(stream, record.path) || !std::getline(stream, record.inode))
        return std::nullopt;
    return record;
}

std::optional<ResolvedBookmark> VirtualBookmarks::resolve(const BookmarkData& data)
{
    const auto record = parseVirtualBookmark(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    if (!record)
        return std::nullopt;
    // Looks only at the recorded path. A file that was moved away is not searched for and gives no
    // result.
    const auto current = inodeOf(record->path);
    if (!current)
        return std::nullopt;
    // The inodes are compared as text. If 42 was recorded and the path now has 57, the path is
    // still returned, with the second field true to mark it stale.
    return ResolvedBookmark{record->path, std::to_string(*current) != record->inode};
}

bool VirtualBookmarks::startAccessing(const std::filesystem::path& url)
{
    return session_.startAccessing(url);
}

void VirtualBookmarks::stopAccessing(const std::filesystem::path& url)
{
    session_.stopAccessing(url);
}

// ---- displays

ObservationToken VirtualDisplays::observeChanges(std::function<void()> onChange)
{
    return std::make_unique<SessionObservation>(session_, session_.addDisplayObserver(std::move(onChange)));
}

}  // namespace lilanbao::virtualmac
