#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commit/SetCommit.h"
#include "commit/WorkingNames.h"

namespace korvel {

// One set of a group commit: its working names (the caller holds the set's lock)
// and its new files, in the order they are to move (as for CommitSet).
struct GroupMember {
    const WorkingNames* names;
    std::vector<std::string> written;
};

// Replaces the files of several target sets of one folder by their new files at
// once, each set all or nothing as CommitSet does it, with the syncs of the whole
// group shared:
//   1. each set's plan; then every new file of the group is synced, the syncs
//      issued in parallel;
//   2. the group's record (GroupRecord.h) is written and synced, then each set's
//      journal, naming it (in parallel), then the folder;
//   3. every set's moves, and one sync of the folder;
//   4. removing the group's record is the commit of every set, synced;
//   5. the journals and the backups go.
// A set whose own step fails (its plan, a sync of its files, its journal, one of
// its moves) is played back alone and the others go on; a failure of a step the
// group shares (a folder sync, the record's removal) plays every set back. A run
// killed at any step leaves every set of the group earlier or new together, as
// the next touch of any of them finds it (SetRecovery.h). Where the record cannot
// be written (a name in the way), the sets are committed one after another.
//
// The answer has one element per member, in order: nothing for a set committed.
std::vector<std::optional<CommitFailure>> CommitGroup(const std::vector<GroupMember>& members);

} // namespace korvel
