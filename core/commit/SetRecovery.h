#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "commit/WorkingNames.h"

namespace korvel {

// What a run that died while it wrote a target set left behind is undone the next
// time Korvel touches the set (opens it as a source, or writes it as a target),
// before any of its files is required: a commit that had begun is played back
// from its journal (Playback.h), so that the set is wholly the earlier one, or
// wholly the new one, and the run's new files, backups and journal are removed.

// Why a set cannot be used until its journal is dealt with. The journal and every
// file it names stay as they are.
struct RecoveryRefusal {
    enum class Why {
        HalfReplaced,   // neither set can be made whole: `missing` (final name, earlier file or new)
        Foreign,        // a final name holds a file that is neither set's (`file`), put there since
        NotUnderstood,  // a whole journal of another kind (a newer Korvel, a damaged disk, too long)
        OtherOwner,     // a journal made by someone else than this user or the set's owner
        PlaybackFailed, // a step of the playback failed (`error`, about `file`)
        ReadOnly,       // a dead run's commit that this user cannot play back here (no write access)
        CommitRunning,  // a live run's commit that went on for longer than a reader waits
    };
    Why why;
    std::string journal;
    std::vector<std::pair<std::string, bool>> missing;
    std::error_code error;
    std::string file;
};

// For a caller that holds the set's lock. With `inTheWay`, for a writer that
// commits the set afterwards: leaves the backups in another letter case a dead run
// may have left to the commit's plan, which removes them (PrepareJournal), and
// puts there the first of the other working names that is still taken (a link, a
// folder, a file that would not go), which the writer's new files must not be
// made over or through.
std::optional<RecoveryRefusal> RecoverHeldSet(const WorkingNames& names,
                                              std::optional<std::string>* inTheWay = nullptr);

// For a reader, before it opens the set: does nothing unless a run left its
// journal, lock file or backups (a commit whose backups could not be removed). A live run that only writes its new
// files leaves the set whole; one that is committing is waited for, a few seconds at most (then CommitRunning); a dead
// run's commit is played back, or, where this user cannot (a folder it may not write to), the set is refused as half
// replaced (ReadOnly).
std::optional<RecoveryRefusal> RecoverSet(const std::string& layer);

// From now on a reader waits for no live run's commit: it is refused at once as
// CommitRunning. For a process told to stop (SIGTERM, SIGINT), so that the signal
// ends the wait instead of the wait's end. Safe to call from a signal handler.
void StopWaitingForCommits();

// Why the set is refused, in the run log's words, for the set's geometry file
// `fileName`.
std::string RecoveryRefusalReason(const RecoveryRefusal& refusal, const std::string& fileName);

} // namespace korvel
