#include "commit/SetCommit.h"

#include <functional>

#include "commit/CommitSteps.h"
#include "commit/FileSteps.h"
#include "os/FileSystem.h"

namespace korvel {

using namespace commit;

std::optional<CommitFailure> CommitSet(const WorkingNames& names, const std::vector<std::string>& written,
                                       std::vector<std::string>* backups) {
    // The folder the new files were made in (the caller's pin of it is shared):
    // every step goes there, whatever its path leads to meanwhile.
    const os::PinnedFolder folder(names.folder());
    // Synced side by side: the disk writes a large set's files at once.
    std::vector<std::function<std::error_code()>> syncs;
    for (const std::string& extension : written)
        syncs.push_back([file = names.newFile(extension)] { return steps::SyncFile(file); });
    const std::vector<std::error_code> synced = InParallel(syncs);
    for (std::size_t i = 0; i < written.size(); ++i)
        if (synced[i])
            return CommitFailure{synced[i], names.finalFile(written[i]), CommitFailure::Outcome::EarlierKept};

    Journal journal;
    if (auto failure = PrepareJournal(names, written, journal))
        return failure;
    auto undo = [&](std::error_code ec, const std::string& file) { return Undo(names, journal, ec, file); };

    // A folder moved away, another put in its place: the user's path no longer
    // leads to the set this run would replace.
    if (auto ec = folder.stillInPlace())
        return CommitFailure{ec, FolderName(names), CommitFailure::Outcome::EarlierKept};
    if (auto ec = steps::WriteJournal(names.journalFile(), journal.encode(), SetPermissionBits(names))) {
        // A name in the way is not ours to remove.
        if (ec == std::errc::file_exists)
            return CommitFailure{ec, names.journalFile(), CommitFailure::Outcome::EarlierKept};
        steps::Remove(names.journalFile());
        return CommitFailure{ec, names.finalFile(".shp"), CommitFailure::Outcome::EarlierKept};
    }
    if (auto ec = steps::SyncFolder(names.folder()))
        return undo(ec, names.finalFile(".shp"));
    for (const Journal::Entry& entry : journal.entries)
        if (auto ec = ApplyEntry(names, entry))
            return undo(ec, names.finalFile(entry.extension));
    if (auto ec = steps::SyncFolder(names.folder()))
        return undo(ec, names.finalFile(".shp"));

    if (auto ec = folder.stillInPlace())
        return undo(ec, FolderName(names));
    // The commit: without the journal, nobody will put the earlier files back.
    if (auto ec = steps::Remove(names.journalFile()))
        return undo(ec, names.finalFile(".shp"));
    std::optional<CommitFailure> unconfirmed;
    if (auto ec = steps::SyncFolder(names.folder()))
        unconfirmed = CommitFailure{ec, names.finalFile(".shp"), CommitFailure::Outcome::NotConfirmed};

    if (backups)
        *backups = BackupsOf(names, journal);
    else
        RemoveBackups(names, journal);
    return unconfirmed;
}

} // namespace korvel
