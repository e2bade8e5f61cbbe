/*
 * Keeps a table of open holders, each entered when a hold is taken and erased when that hold is
 * released or destroyed. Erasing the last one runs the resume callback.
 */
#include "features/interactions.h"

#include <utility>
#include <vector>

namespace lilanbao {

void Interactions::Hold::release()
{
    if (Interactions* owner = std::exchange(owner_, nullptr); owner && life_.alive())
        owner->release(id_);
}

Interactions::Interactions() = default;

Interactions::~Interactions()
{
    life_.end();
}

Interactions::Hold Interactions::hold(Kind kind, std::function<void()> cancel)
{
    const int id = nextID_++;
    holders_.emplace(id, Holder{kind, std::move(cancel)});
    return Hold(this, life_.watch(), id);
}

bool Interactions::holds(Kind kind) const
{
    for (const auto& [id, holder] : holders_)
        if (holder.kind == kind)
            return true;
    return false;
}

void Interactions::release(int id)
{
    // An unknown id does nothing, so the callback runs only when this call emptied the table.
    if (holders_.erase(id) == 0 || !holders_.empty())
        return;
    if (resume_) {
        // A copy: what it runs may set a new resume.
        const auto resume = resume_;
        resume();
    }
}

void Interactions::cancelAll()
{
    // The callbacks are copied out first: one may release its hold, which erases an entry and
    // would invalidate an iterator into the table.
    std::vector<std::function<void()>> cancels;
    for (auto it = holders_.rbegin(); it != holders_.rend(); ++it)
        if (it->second.cancel)
            cancels.push_back(it->second.cancel);
    for (const auto& cancel : cancels)
        cancel();
}

}  // namespace lilanbao
