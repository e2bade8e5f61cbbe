/*
 * Runs a simulated Mac out of one home folder: a scenario file goes in and a status file comes
 * out. The constructor loads the scenario, or falls back to the default one, and builds a Session
 * that the ports constructed after it share. startWatching() begins the loop: scenario edits
 * arrive through pollScenarioFile(), and session changes lead to a delayed writeStatus(), which
 * stores the text built by statusJson(). The last text seen or written is remembered on each side,
 * so unchanged content is not applied or written twice. Destruction completes a pending log-out
 * and, once watching has begun, writes a final status.
 */
#include "platform/virtualmac/virtual_mac.h"

#include "platform/posix/posix_file_system.h"
#include "platform/virtualmac/file_watcher.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace lilanbao::virtualmac {
namespace {

Scenario loadOrCreateScenario(const std::filesystem::path& home)
{
    PosixFileSystem files(home);
    const auto path = home / "virtual-mac-scenario.json";
    // Starts out false when the home folder cannot be made, which also rules out writing the
    // default file further down.
    bool keptAside = files.createFolders(home);
    if (const auto text = files.read(path, maximumScenarioBytes)) {
        if (auto scenario = readScenario(*text))
            return *scenario;
        // The text was read but does not parse, so a copy is enough here: the original stays in
        // place until the default replaces it.
        keptAside = keptAside && files.writeAtomically(home / "virtual-mac-scenario.rejected.json", *text);
    } else if (files.exists(path)) {
        // There is no text to copy in this case (unreadable or over the size limit), so the file
        // itself is moved.
        keptAside = keptAside && files.moveAside(path, home / "virtual-mac-scenario.rejected.json");
    }
    Scenario scenario = defaultScenario();
    // A person's file that could not be kept aside is never overwritten; without a file the
    // session still runs, on the default scenario in memory.
    if (keptAside) {
        [[maybe_unused]] const bool written = files.writeAtomically(path, writeScenario(scenario));
    }
    return scenario;
}

}  // namespace

// `home` is copied rather than moved into the other constructor, because
// loadOrCreateScenario(home) is an argument of the same call and the order of evaluation is not
// fixed.
VirtualMac::VirtualMac(std::filesystem::path home, Dispatch& dispatch)
    : VirtualMac(home, loadOrCreateScenario(home), dispatch)
{
    // Remembers the text just loaded, so the first pollScenarioFile() does not apply the same
    // scenario again.
    if (const auto text = PosixFileSystem(home_).read(scenarioFile()))
        lastScenarioText_ = *text;
}

// The initialisers read home_ and *session_, and members are initialised in the order the class
// declares them, so both must stay declared ahead of the ports that use them.
VirtualMac::VirtualMac(std::filesystem::path home, Scenario scenario, Dispatch& dispatch)
    : home_(std::move(home))
    , dispatch_(dispatch)
    , session_(std::make_unique<Session>(home_, std::move(scenario),
                                         [&dispatch](std::function<void()> work) { dispatch.async(std::move(work)); }))
    , accessibility_(*session_)
    , workspace_(*session_)
    , systemInfo_(*session_)
    , preferences_(*session_)
    , bookmarks_(*session_)
    , displays_(*session_)
    , inputEvents_(*session_)
    , loginItems_(home_, *session_)
{
    logIn();
}

VirtualMac::~VirtualMac()
{
    if (logOutDeadline_)
        logOutDeadline_->cancel();
    // Still set only when the program ends before the deadline of logOut(). An ordinary quit
    // leaves no marker file.
    if (loggingOut_) {
        std::string opened;
        // value_or() returns the vector by value, so the loop keeps it alive after the optional is
        // gone. An unreadable record counts as an empty list.
        for (const VirtualLoginItems::Entry& entry : loginItems_.entries().value_or(std::vector<VirtualLoginItems::Entry>{}))
            if (entry.approved)
                opened += entry.path + "\n";
        session_->logEvent("logged out");
        // Written even when no item is approved, because logIn() looks only at whether the file
        // exists. Each approved bundle takes one line.
        [[maybe_unused]] const bool written = PosixFileSystem(home_).writeAtomically(loggedOutFile(), opened);
    }
    scenarioWatcher_.reset();
    // Zero stands for no observer, as when startWatching() was never called.
    if (changeObserver_)
        session_->removeObserver(changeObserver_);
    // A last look for whoever reads the status file: what the menu bar shows once the program
    // has switched its icons back on at quit.
    if (watching_) {
        watchTimer_.reset();
        writeStatus();
    }
}

std::filesystem::path VirtualMac::scenarioFile() const
{
    return home_ / "virtual-mac-scenario.json";
}

std::filesystem::path VirtualMac::statusFile() const
{
    return home_ / "virtual-mac-status.json";
}

std::filesystem::path VirtualMac::loggedOutFile() const
{
    return home_ / "virtual-mac-logged-out";
}

void VirtualMac::reportOwnBundle(OwnBundle bundle)
{
    // Must come before the move below, which empties `bundle`.
    loginItems_.setOwnBundle(bundle.path);
    ownBundle_ = std::move(bundle);
}

void VirtualMac::logIn()
{
    // The error_code overloads do not throw. A failed check counts as no marker, and a failed
    // removal leaves the marker for the next start to find.
    std::error_code error;
    if (!std::filesystem::exists(loggedOutFile(), error))
        return;
    session_->logEvent("logged in");
    std::filesystem::remove(loggedOutFile(), error);
}

void VirtualMac::logOut()
{
    // A second request while one is pending neither restarts the deadline nor calls the handler
    // again.
    if (loggingOut_)
        return;
    loggingOut_ = true;
    session_->logEvent("log out requested");
    // If the program is still running at the deadline, the flag is dropped, so a later ordinary
    // quit is not recorded as a log-out. The watch is tested first because the object may be gone
    // when the work runs.
    logOutDeadline_ = dispatch_.after(logOutTimeout, [this, alive = life_.watch()] {
        if (!alive.alive() || !loggingOut_)
            return;
        loggingOut_ = false;
        session_->logEvent("log out cancelled: 理栏宝 did not quit");
    });
    // Called last, with flag and deadline in place, so that a quit it sets off at once is already
    // seen by the destructor as a log-out.
    if (logOutHandler)
        logOutHandler();
}

void VirtualMac::startWatching(double fallbackInterval)
{
    watching_ = true;
    const Liveness::Watch life = life_.watch();
    changeObserver_ = session_->addChangeObserver([this, life] {
        if (life.alive())
            scheduleStatusWrite();
    });
    // The watcher's callback uses only this pointer to queue work; members are touched in the
    // queued work, after its life check.
    Dispatch* dispatch = &dispatch_;
    scenarioWatcher_ = std::make_unique<FileWatcher>(home_, scenarioFile().filename().string(), [this, life, dispatch] {
        dispatch->async([this, life] {
            if (life.alive())
                pollScenarioFile();
        });
    });
    // Without a working file watcher the scenario file is polled at the given interval instead.
    if (!scenarioWatcher_->active()) {
        scenarioWatcher_.reset();
        watchTimer_ = dispatch_.repeating(fallbackInterval, fallbackInterval / 5, [this] { pollScenarioFile(); });
    }
    // An edit made before the watch began still counts.
    pollScenarioFile();
    writeStatus();
}

void VirtualMac::scheduleStatusWrite()
{
    // Coalesces a burst of changes (a scan, a launch) into one write a moment later.
    if (statusWrite_ && statusWrite_->isPending())
        return;
    const Liveness::Watch life = life_.watch();
    statusWrite_ = dispatch_.after(0.2, [this, life] {
        if (life.alive())
            writeStatus();
    });
}

// Returns true only when a new scenario was applied. A missing file is passed over silently, and
// the running scenario stays in force whenever the file cannot be used.
bool VirtualMac::pollScenarioFile()
{
    PosixFileSystem files(home_);
    const auto text = files.read(scenarioFile(), maximumScenarioBytes);
    if (!text) {
        // The emptied text doubles as the mark that the failure was logged. It also means that the
        // file is applied once it reads again, even with its former content.
        if (files.exists(scenarioFile()) && !lastScenarioText_.empty()) {
            lastScenarioText_.clear();  // said once, until the file reads again
            session_->logEvent("scenario file not applied: it cannot be read or is larger than 16 MB");
        }
        return false;
    }
    if (*text == lastScenarioText_)
        return false;
    // Set before parsing, so a text that is rejected is logged once and not at every poll.
    lastScenarioText_ = *text;
    std::string error;
    const auto scenario = readScenario(*text, &error);
    if (!scenario) {
        session_->logEvent("scenario file not applied: " + error);
        return false;
    }
    session_->applyScenario(*scenario);
    session_->logEvent("scenario file applied");
    return true;
}

void VirtualMac::saveScenario()
{
    // Set before the file changes, so when the watcher reports this write, pollScenarioFile()
    // finds equal text and does not apply it.
    lastScenarioText_ = writeScenario(session_->scenario());
    if (!PosixFileSystem(home_).writeAtomically(scenarioFile(), lastScenarioText_))
        session_->logEvent("scenario not saved: the file cannot be written");
}

namespace {

using StatusJson = nlohmann::ordered_json;

// What a section is made from, written so that two different inputs never read alike: each text
// with its length in front.
class Inputs {
public:
    // The length keeps neighbours apart: "ab", "c" gives "2:ab1:c", while "a", "bc" gives
    // "1:a2:bc".
    Inputs& operator<<(std::string_view text)
    {
        bytes_ += std::to_string(text.size());
        bytes_ += ':';
        bytes_ += text;
        return *this;
    }
    Inputs& operator<<(const std::string& text) { return *this << std::string_view(text); }
    Inputs& operator<<(const std::optional<std::string>& text)
    {
        if (!text) {
            // An absent text is a bare "-", distinct from an empty one, which is "0:".
            bytes_ += '-';
            return *this;
        }
        return *this << std::string_view(*text);
    }
    Inputs& operator<<(double number)
    {
        char digits[32];
        // to_chars without a format gives the shortest digits that read back as the same double,
        // which fit in 32 characters. The ";" separates 1, 23 ("1;23;") from 12, 3 ("12;3;").
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        bytes_.append(digits, end);
        bytes_ += ';';
        return *this;
    }
    // Moves the buffer out, so it is meant to be called once, after the last input.
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// A value's text as it stands `depth` levels into the status file.
std::string nested(const StatusJson& value, int depth = 1)
{
    // The replace handler substitutes invalid UTF-8, where the default one would throw and no
    // status would be produced.
    const std::string text = value.dump(2, ' ', false, StatusJson::error_handler_t::replace);
    const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
    std::string indented;
    indented.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        indented += c;
        // dump() escapes line breaks inside strings, so each one found here is layout. The first
        // line gets no indent, since it follows a key or an indent the caller wrote: at depth 1,
        // "[\n  1\n]" becomes "[\n    1\n  ]".
        if (c == '\n')
            indented += indent;
    }
    return indented;
}

// A long array of the status file: each entry's text is made once and kept while the entry is
// in the file, so that a change costs the entries it changed.
template <class Make>
std::string array(std::unordered_map<std::string, std::string>& kept, const std::vector<std::string>& madeFrom, const Make& make)
{
    if (madeFrom.empty()) {
        kept.clear();
        return "[]";
    }
    // Collects just the entries in use this time. It replaces `kept` at the end, so texts of
    // vanished entries are dropped.
    std::unordered_map<std::string, std::string> now;
    std::string text = "[";
    for (std::size_t i = 0; i < madeFrom.size(); ++i) {
        // Looking in `now` first matters for duplicates, because a text taken from `kept` is moved
        // out. With a, b, a and only a kept, the first a is moved over, b is made, and the second
        // a is found here.
        auto entry = now.find(madeFrom[i]);
        if (entry == now.end()) {
            const auto old = kept.find(madeFrom[i]);
            entry = now.emplace(madeFrom[i], old != kept.end() ? std::move(old->second) : nested(make(i), 2)).first;
        }
        text += i ? ",\n    " : "\n    ";
        text += entry->second;
    }
    text += "\n  ]";
    kept = std::move(now);
    return text;
}

}  // namespace

// Although const, this updates the kept entry texts of the three long arrays, so two calls must
// not overlap.
std::string VirtualMac::statusJson() const
{
    using Json = StatusJson;
    Json status;
    session_->readScenario([&](const Scenario& scenario) {
        status["trusted"] = scenario.trusted;
        status["asleep"] = scenario.asleep;
        status["darkAppearance"] = scenario.darkAppearance;
    });
    if (ownBundle_)
        status["program"] =
            Json{{"bundle", ownBundle_->path}, {"shortVersion", ownBundle_->shortVersion}, {"version", ownBundle_->version}};
    if (const auto entries = loginItems_.entries()) {
        Json loginItems = Json::array();
        for (const VirtualLoginItems::Entry& entry : *entries)
            loginItems.push_back(Json{{"path", entry.path}, {"state", entry.approved ? "enabled" : "requiresApproval"}});
        status["loginItems"] = std::move(loginItems);
    } else {
        // A string instead of an array lets a reader tell a record that cannot be read from one
        // that holds nothing.
        status["loginItems"] = "unreadable";
    }
    if (loggingOut_)
        status["loggingOut"] = true;
    // The status item spacing as an application starting now would read it (null: not set, the
    // default); each running application's own values are with it below.
    Json spacing;
    for (const std::string_view key : {StatusItemSpacing::spacingKey, StatusItemSpacing::paddingKey}) {
        const auto value = session_->hostGlobalValue(key);
        spacing[std::string(key)] = !value ? Json(nullptr)
                                           : std::visit(
                                               [](const auto& held) {
                                                   using Held = std::decay_t<decltype(held)>;
                                                   // Raw data is shown by its size alone: three bytes
                                                   // appear as "<3 bytes>".
                                                   if constexpr (std::is_same_v<Held, PreferenceData>)
                                                       return Json("<" + std::to_string(held.size()) + " bytes>");
                                                   else
                                                       return Json(held);
                                               },
                                               *value);
    }
    status["hostGlobalPreferences"] = std::move(spacing);
    Json windows = Json::array();
    for (const ShownWindow& window : windows_)
        windows.push_back(Json{{"title", window.title}, {"sheet", window.sheet}});

    // The long parts: each entry made again only when what it shows changed.
    const std::vector<Session::VisibleItem> items = session_->menuBar();
    std::vector<std::string> barInputs;
    for (const auto& item : items) {
        Inputs inputs;
        // Has to include each value the entry below prints. array() reuses the old text for equal
        // inputs, so a value left out here could change without the status showing it.
        inputs << item.owner << item.bundleIdentifier << item.title << item.frame.x << item.frame.width << (item.covered ? 1.0 : 0.0)
               << item.coveredBy << (item.own ? 1.0 : 0.0);
        barInputs.push_back(inputs.take());
    }
    const std::string bar = array(barEntries_, barInputs, [&](std::size_t i) {
        const auto& item = items[i];
        Json entry;
        entry["owner"] = item.owner;
        entry["bundleIdentifier"] = item.bundleIdentifier ? Json(*item.bundleIdentifier) : Json(nullptr);
        entry["title"] = item.title;
        entry["x"] = item.frame.x;
        entry["width"] = item.frame.width;
        entry["onScreen"] = !item.covered;
        if (item.covered)
            entry["offScreenBecause"] = item.coveredBy;  // "menus" or "housing"
        if (item.own)
            entry["own"] = true;
        return entry;
    });

    const std::vector<Session::ProcessInfo> processes = session_->runningProcesses();
    std::vector<bool> switchedOff;
    std::vector<std::string> runningInputs;
    for (const auto& process : processes) {
        // Asked once per process and stored, so the inputs and the entry made from them cannot
        // disagree.
        switchedOff.push_back(session_->switchedOff(process.appId));
        Inputs inputs;
        inputs << process.appId << static_cast<double>(process.pid) << process.name << process.bundleIdentifier
               << (switchedOff.back() ? 1.0 : 0.0) << process.spacing.spacing << process.spacing.padding;
        runningInputs.push_back(inputs.take());
    }
    const std::string running = array(runningEntries_, runningInputs, [&](std::size_t i) {
        const auto& process = processes[i];
        Json entry;
        entry["id"] = process.appId;
        entry["pid"] = process.pid;
        entry["name"] = process.name;
        entry["bundleIdentifier"] = process.bundleIdentifier ? Json(*process.bundleIdentifier) : Json(nullptr);
        // vector<bool> yields a proxy object here, and the cast turns it into a plain bool for the
        // JSON value.
        entry["switchedOff"] = static_cast<bool>(switchedOff[i]);
        entry["statusItemSpacing"] = process.spacing.spacing;
        entry["selectionPadding"] = process.spacing.padding;
        return entry;
    });

    const std::vector<std::string> log = session_->eventLog();
    // A log line serves as its own input, so repeated lines share one text but still appear each
    // time.
    const std::string events = array(eventEntries_, log, [&](std::size_t i) { return Json(log[i]); });

    // The object's head, then the long parts in their places.
    std::string text = status.dump(2, ' ', false, Json::error_handler_t::replace);
    // Cuts the closing brace so the long parts can be appended as further members. This relies on
    // `status` having members, as it does from the first assignments; an empty object would dump
    // as "{}" without a line break.
    text.resize(text.size() - 2);  // "\n}"
    text += ",\n  \"menuBar\": " + bar;
    text += ",\n  \"running\": " + running;
    text += ",\n  \"windows\": " + nested(windows);
    text += ",\n  \"events\": " + events;
    text += "\n}";
    return text;
}

void VirtualMac::reportWindows(std::vector<ShownWindow> windows)
{
    // The comparison includes order; a report equal to the last one schedules no write.
    if (windows == windows_)
        return;
    windows_ = std::move(windows);
    scheduleStatusWrite();
}

void VirtualMac::writeStatus()
{
    std::string status = statusJson();
    // Comparing the whole text leaves the file untouched when a change in the session does not
    // alter what the status shows.
    if (status == lastStatus_)
        return;
    // Remembered only once written, so a failed write is tried again at the next look.
    if (PosixFileSystem(home_).writeAtomically(statusFile(), status))
        lastStatus_ = std::move(status);
}

}  // namespace lilanbao::virtualmac
