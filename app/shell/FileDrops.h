#pragma once

#include <Qt>

namespace korvel {

// Files are taken as copied (or linked, if the source offers no copy): the drag's
// source must never think the window took its file away.
inline Qt::DropAction FileDropAction(Qt::DropActions offered) {
    if (offered & Qt::CopyAction)
        return Qt::CopyAction;
    if (offered & Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

} // namespace korvel
