#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "commit/Journal.h"
#include "commit/WorkingNames.h"

namespace korvel {

// What playing a journal back did to the set.
struct PlaybackResult {
    enum class Outcome {
        RolledBack,    // the earlier set is back whole; the journal is gone
        RolledForward, // an earlier file was gone for good, but the new set was there: it was finished
        Failed,        // a step failed (`error`, about `file`); the journal stays for the next run
        HalfReplaced,  // neither set can be made whole (`missing`): nothing was touched, the journal stays
    };
    Outcome outcome = Outcome::RolledBack;
    std::error_code error;
    std::string file;
    // HalfReplaced: the files neither set has, by final name, each with whether
    // it is the earlier file (true) or the new one.
    std::vector<std::pair<std::string, bool>> missing;

    bool done() const { return outcome == Outcome::RolledBack || outcome == Outcome::RolledForward; }
};

// The one way a journal is played back, whoever finds it: the run whose commit
// failed half way, or a later run that finds the journal of one that died (a hot
// journal). Wherever the commit stopped:
// - while every earlier file is still there, under its final or its backup name,
//   the earlier set is put back: a backup goes only once its earlier file is back
//   under the final name (or the two names are one file), and the new files moved
//   in go back to their working names first;
// - else, when every new file is there, under its working or its final name, the
//   commit is finished;
// - else nothing is touched.
// Once a set is whole the journal goes, and then whatever else the run left (new
// files, backups). No file is removed that is the only copy of a file of the set
// that stays, and a kill at any step leaves files from which the next look reads
// the same plan.
PlaybackResult PlayBack(const WorkingNames& names, const Journal& journal);

// Removes the working files a dead run left beside the set (never the lock).
void SweepLeftovers(const WorkingNames& names);

} // namespace korvel
