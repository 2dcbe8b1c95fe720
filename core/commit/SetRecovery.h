#pragma once

#include <string>

#include "commit/WorkingNames.h"

namespace korvel {

// What a run that died while it wrote a target set left behind is undone the next
// time Korvel touches the set (opens it as a source, or writes it as a target):
// a commit that had begun is rolled back from its journal, so that the set is
// wholly the earlier one (or wholly the new one, when the commit had passed the
// point of no return), and the run's new files, backups and journal are removed.

// For a caller that holds the set's lock. False when a journal was found that
// could not be carried out: the earlier files stay under their backup names and
// nothing is swept.
bool RecoverHeldSet(const WorkingNames& names);

// For any caller: does nothing unless a dead run left its journal or lock file,
// and nothing while a live run holds the lock, or where the lock cannot be taken
// (a folder this user may not write to).
void RecoverSet(const std::string& layer);

} // namespace korvel
