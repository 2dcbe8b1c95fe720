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
        Foreign,       // a final name holds neither the earlier file nor the new one, but a file put
                       // there since (`file`): nothing was touched, the journal stays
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
// journal).
//
// A journal that records its files (Journal::recorded) is played back by what
// each name holds now, told by those records: a final name holding the earlier
// file was never touched, one holding the new file had it moved in, and one
// holding any other file (put there since) stops the playback before any step
// (Foreign). Then:
// - while every earlier file is there, under its final or its backup name, the
//   earlier set is put back: each backup moves back over its final name;
// - else, when every new file is there, under its working or its final name, the
//   commit is finished;
// - else nothing is touched (HalfReplaced).
// Each step leaves the earlier (or new) set as whole as before, so a kill at
// any step leaves files from which the next look reads the same plan. Once the
// set is whole the journal goes, then whatever else the run left (new files,
// backups, also backups that are second names of the earlier files); what
// cannot be removed then is no failure: the set is whole, and the next touch
// sweeps it.
//
// A journal of names only (Korvel 0.2 and before) is played back as that version
// did, from which names are taken. Wherever the commit stopped:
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
//
// With `committed` (a recorded journal whose group committed, Journal::group),
// the commit point has passed: the new set is finished when it is whole, and
// nothing is touched (HalfReplaced) when it is not.
PlaybackResult PlayBack(const WorkingNames& names, const Journal& journal, bool committed = false);

// Removes the working files a dead run left beside the set (never the lock). With
// OtherCaseBackups::ToTheCommit, backups in another letter case are left to the
// plan of the commit that follows (PrepareJournal), which looks for them with the
// earlier set's own files in other letter cases: looked for here, they cost a few
// dozen lookups of names that are nearly never there. The first working name the
// sweep found taken and did not clear (a link, a folder, a file that would not
// go), or nothing.
enum class OtherCaseBackups { Swept, ToTheCommit };
std::optional<std::string> SweepLeftovers(const WorkingNames& names,
                                          OtherCaseBackups otherCase = OtherCaseBackups::Swept);

} // namespace korvel
