/*
 * Ties the interaction scope to the dialogs: cancelling a hold calls `cancelAll`.
 */
#include "features/dialog_holds.h"

#include "platform/dialogs.h"

namespace lilanbao {

Interactions::Hold DialogHolds::hold()
{
    return interactions_.hold(Interactions::Kind::dialog, [this] { dialogs_.cancelAll(); });
}

}  // namespace lilanbao
