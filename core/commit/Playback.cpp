#include "commit/Playback.h"

#include "commit/FileSteps.h"
#include "os/FileSystem.h"

namespace korvel {

std::error_code PlayBack(const WorkingNames& names, const Journal& journal, bool hot) {
    std::error_code first;
    auto note = [&first](std::error_code ec) {
        if (ec && !first)
            first = ec;
    };
    for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
        const std::string final = names.finalFile(entry->extension);
        const std::string backup = names.backupFile(entry->extension);
        if (entry->keepsEarlier()) {
            if (os::NameTaken(backup)) {
                note(steps::Replace(backup, final));
                // Two names of one file: the move leaves both, and the final one
                // already is the earlier file.
                if (os::NameTaken(backup))
                    note(steps::Remove(backup));
            }
        } else if (!os::NameTaken(names.newFile(entry->extension)) && os::NameTaken(final)) {
            // The new file was moved in where there was none before.
            note(steps::Remove(final));
        }
    }
    if (first)
        return first;
    for (const Journal::Entry& entry : journal.entries)
        if (entry.bringsNew() && os::NameTaken(names.newFile(entry.extension)))
            note(steps::Remove(names.newFile(entry.extension)));
    note(steps::SyncFolder(names.folder()));
    if (first)
        return first;
    // The earlier set is back: the journal has done its work.
    if (!steps::Remove(names.journalFile()))
        steps::SyncFolder(names.folder());
    if (hot)
        SweepLeftovers(names);
    return {};
}

void SweepLeftovers(const WorkingNames& names) {
    bool removed = false;
    // Only a dead run's regular files are swept: anything else under a working name
    // (a symbolic link, a folder) was not made by Korvel and stays in the way.
    for (const std::string& leftover : names.leftovers())
        if (os::KindOfName(leftover) == os::FileKind::Regular)
            removed = !steps::Remove(leftover) || removed;
    if (removed)
        steps::SyncFolder(names.folder());
}

} // namespace korvel
