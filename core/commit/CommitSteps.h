#pragma once

#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commit/Journal.h"
#include "commit/SetCommit.h"
#include "commit/WorkingNames.h"

// The steps a commit of one set is made of, shared by the commit of one set
// (SetCommit.h) and of a group of sets (GroupCommit.h).
namespace korvel::commit {

// The journal of the commit: what happens to each file of the set, and what each
// file is. Gives the new files the permissions of those they replace. Fails, with
// nothing changed, for a name of the set that holds something other than a file (a
// folder in the way, which a move would take along or refuse half way), and for
// an earlier file that may be given a second name but not replaced (another
// user's, in a shared folder with the sticky bit).
// Backups in another letter case that a dead run left under the set's working
// names go first (the recovery before the conversion leaves them to this plan).
// `otherCase`: the extensions in another letter case of the earlier set's files
// and of those backups (OtherCaseExtensionsOfAll of finalFile("") and
// backupFile("")), where the caller has just looked for them; else they are
// looked for here.
struct OtherCaseFiles {
    std::vector<std::string> earlier;
    std::vector<std::string> backups;
};
std::optional<CommitFailure> PrepareJournal(const WorkingNames& names, const std::vector<std::string>& written,
                                            Journal& journal, const OtherCaseFiles* otherCase = nullptr);
// The layers whose files in other letter cases a commit's plan asks for, in the
// order OtherCaseFiles takes them.
std::vector<std::string> OtherCaseLayers(const WorkingNames& names);

// Runs the tasks (syncs, which wait for the disk) on several threads at once; each
// task's answer at its place. Where no thread can be had, the rest run here.
std::vector<std::error_code> InParallel(const std::vector<std::function<std::error_code()>>& tasks);

// One entry's moves, the earlier file kept under its backup name first.
std::error_code ApplyEntry(const WorkingNames& names, const Journal::Entry& entry);

// The set's failure after the journal was written: played back, and where that
// left the set.
CommitFailure Undo(const WorkingNames& names, const Journal& journal, std::error_code ec, const std::string& file);

// Once the commit is done: the backups of the earlier files go.
void RemoveBackups(const WorkingNames& names, const Journal& journal);
// Their names.
std::vector<std::string> BackupsOf(const WorkingNames& names, const Journal& journal);

// The folder as the user named it, for the sentences.
std::string FolderName(const WorkingNames& names);

} // namespace korvel::commit
