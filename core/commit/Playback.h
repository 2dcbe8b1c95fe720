#pragma once

#include <system_error>

#include "commit/Journal.h"
#include "commit/WorkingNames.h"

namespace korvel {

// The one way a journal is played back, whoever finds it: the run whose commit
// failed half way, or a later run that finds the journal of one that died (a hot
// journal). The earlier files go back under their final names and the new ones
// moved in are removed, wherever the commit stopped; once the whole earlier set is
// back the new files and the journal go, and for a hot journal whatever else the
// dead run left. The first failure, if any: the journal then stays for the next
// run that touches the set.
std::error_code PlayBack(const WorkingNames& names, const Journal& journal, bool hot);

// Removes the working files a dead run left beside the set (never the lock).
void SweepLeftovers(const WorkingNames& names);

} // namespace korvel
