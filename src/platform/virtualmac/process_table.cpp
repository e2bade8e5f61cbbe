/*
 * Keeps the processes in one vector, in launch order, and finds them by linear search. The
 * pointers and references it hands out point into that vector, so they must not be kept across
 * add() or remove().
 */
#include "platform/virtualmac/process_table.h"

#include <algorithm>

namespace lilanbao::virtualmac {

Process& ProcessTable::add(std::string appId)
{
    Process& process = processes_.emplace_back();
    process.appId = std::move(appId);
    // The counter only goes up: the first process gets 401, the next 402, even if 401 has been
    // removed.
    process.pid = nextPid_++;
    return process;
}

void ProcessTable::remove(int pid)
{
    std::erase_if(processes_, [&](const Process& process) { return process.pid == pid; });
}

Process* ProcessTable::byPid(int pid)
{
    const auto found = std::ranges::find(processes_, pid, &Process::pid);
    return found != processes_.end() ? &*found : nullptr;
}

// Gives the earliest launched one if several processes share an id.
Process* ProcessTable::byApp(const std::string& appId)
{
    const auto found = std::ranges::find(processes_, appId, &Process::appId);
    return found != processes_.end() ? &*found : nullptr;
}

const Process* ProcessTable::byApp(const std::string& appId) const
{
    const auto found = std::ranges::find(processes_, appId, &Process::appId);
    return found != processes_.end() ? &*found : nullptr;
}

const ItemState* ProcessTable::item(std::uint64_t node, const Process** owner) const
{
    for (const Process& process : processes_)
        for (const ItemState& item : process.items)
            if (item.node == node) {
                // Written only on a match; when nullptr is returned, the caller's pointer is
                // unchanged.
                if (owner)
                    *owner = &process;
                return &item;
            }
    return nullptr;
}

ItemState* ProcessTable::item(std::uint64_t node)
{
    for (Process& process : processes_)
        for (ItemState& item : process.items)
            if (item.node == node)
                return &item;
    return nullptr;
}

}  // namespace lilanbao::virtualmac
