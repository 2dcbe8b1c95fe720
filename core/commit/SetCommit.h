#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commit/Journal.h"
#include "commit/WorkingNames.h"

namespace korvel {

// Why a commit did not land, and where that leaves the target set.
struct CommitFailure {
    enum class Outcome {
        EarlierKept,  // the set is as it was before: the earlier files, or none
        NotRestored,  // the earlier files could not all be put back; the journal and the files it names stay
        NotConfirmed, // the new set is in place, but the system did not confirm it durable
    };
    std::error_code code;
    std::string file; // the file the failing step was about, by its final name
    Outcome outcome;
};

// Replaces the files of a target set by the new files of `written` (extensions, in
// the order they are to move; the geometry file last), all or nothing, the way a
// database commits with a rollback journal:
//   1. every new file is synced;
//   2. the journal naming every step is written and synced, then the folder;
//   3. each earlier file is kept under its backup name (a second name where the
//      file system has hard links, so the final name never goes missing; moved
//      aside where not), then the new file is moved in, or the earlier file that
//      would describe the old data (a sidecar the new set lacks, a spatial index)
//      is removed;
//   4. the folder is synced; removing the journal is the commit, synced too;
//   5. the backups go.
// A failing step plays the journal back (Playback.h): every earlier file goes
// back and what was new is removed. The caller holds the set's lock and removes
// new files that are left.
//
// With `backups`, step 5 is left to the caller: the backups to remove are added
// there (the caller removes them while it still holds the set's lock; one left is
// swept by the next touch).
std::optional<CommitFailure> CommitSet(const WorkingNames& names, const std::vector<std::string>& written,
                                       std::vector<std::string>* backups = nullptr);

} // namespace korvel
