#pragma once

#include "features/interactions.h"

#include <memory>

namespace lilanbao {

class Dialogs;

// An alert or a file panel holds the interaction scope while it is open; a quit by signal cancels
// it as its 取消 would.
class DialogHolds {
public:
    DialogHolds(Interactions& interactions, Dialogs& dialogs)
        : interactions_(interactions)
        , dialogs_(dialogs)
    {
    }

    [[nodiscard]] Interactions::Hold hold();
    // For a dialog answered through a completion, which keeps the hold until it runs.
    std::shared_ptr<Interactions::Hold> sharedHold() { return std::make_shared<Interactions::Hold>(hold()); }

private:
    Interactions& interactions_;
    Dialogs& dialogs_;
};

}  // namespace lilanbao
