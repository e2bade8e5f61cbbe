#pragma once

#include "platform/geometry.h"
#include "platform/virtualmac/host_global_preferences.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lilanbao::virtualmac {

// What keeps a status item from being drawn: nothing, the front application's menus, or the
// display's camera housing.
enum class Cover { none, menus, housing };

// A status item while it is in the menu bar.
struct ItemState {
    std::size_t spec = 0;  // index into the application's items
    std::uint64_t node = 0;
    Rect frame;
    bool covered = false;  // not drawn, not clickable: coveredBy says why
    Cover coveredBy = Cover::none;
    std::uint64_t appeared = 0;
    bool menuOpen = false;
};

struct Process {
    std::string appId;
    int pid = 0;
    std::uint64_t appNode = 0;
    std::uint64_t extrasNode = 0;
    std::map<int, std::uint64_t> groupNodes;
    std::vector<ItemState> items;  // present while the items are in the menu bar
    // Read from the per-host global preferences when the process started; its items keep it
    // until it quits.
    StatusItemSpacing spacing;
};

// The running processes in launch order, each with its own pid. Not thread-safe: the session
// uses it under its lock.
class ProcessTable {
public:
    // A new process for `appId`; pids are never reused within a session.
    Process& add(std::string appId);
    void remove(int pid);

    Process* byPid(int pid);
    Process* byApp(const std::string& appId);
    const Process* byApp(const std::string& appId) const;
    // The item shown as accessibility node `node`, and the process it belongs to.
    const ItemState* item(std::uint64_t node, const Process** owner = nullptr) const;
    ItemState* item(std::uint64_t node);

    const std::vector<Process>& list() const { return processes_; }
    auto begin() { return processes_.begin(); }
    auto end() { return processes_.end(); }
    auto begin() const { return processes_.begin(); }
    auto end() const { return processes_.end(); }

private:
    std::vector<Process> processes_;
    int nextPid_ = 401;
};

}  // namespace lilanbao::virtualmac
