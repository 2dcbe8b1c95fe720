#include "commit/CommitSteps.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <system_error>
#include <thread>

#include "commit/FileSteps.h"
#include "commit/Playback.h"
#include "os/FileSystem.h"
#include "shapefile/SetExtensions.h"
#include "shapefile/ShapeSet.h"

namespace korvel::commit {

namespace {

// Syncs wait for the disk; issued together, the disk serves them in one go. A
// group has up to a few hundred files: with 32 syncs under way at once, 1,000
// small sets took 0.72 s where they took 0.84 s with 8 (and 0.74 s with 64,
// whose threads cost more than they save).
constexpr std::size_t kSyncThreads = 32;

// The plan: what happens to each file of the set. Fails for a name of the set
// that holds something other than a file (a folder in the way), which a move
// would take along or refuse half way.
std::optional<CommitFailure> PlanEntries(const WorkingNames& names, const std::vector<std::string>& written,
                                         Journal& journal, const OtherCaseFiles& otherCase) {
    journal.name = names.name();
    // Only a dead run's regular files go; anything else under a backup's name is
    // refused by the backup's own step.
    for (const std::string& extension : otherCase.backups)
        if (os::KindOfName(names.backupFile(extension)) == os::FileKind::Regular)
            steps::Remove(names.backupFile(extension));
    for (const std::string& extension : written) {
        const std::string final = names.finalFile(extension);
        const os::FileKind kind = os::KindOf(final);
        if (kind == os::FileKind::Folder)
            return CommitFailure{std::make_error_code(std::errc::is_a_directory), final,
                                 CommitFailure::Outcome::EarlierKept};
        if (kind == os::FileKind::Other)
            return CommitFailure{std::make_error_code(std::errc::file_exists), final,
                                 CommitFailure::Outcome::EarlierKept};
        const bool earlier = os::NameTaken(final);
        journal.entries.push_back({extension, earlier ? Journal::Action::Replace : Journal::Action::Create});
    }
    std::vector<std::string> stale = kSpatialIndexExtensions;
    for (const std::string& extension : kSidecarExtensions)
        if (std::find(written.begin(), written.end(), extension) == written.end())
            stale.push_back(extension);
    // The earlier set's files in another letter case (old tools' "T.SHP", "T.PRJ")
    // go too: afterwards one set answers to the name.
    for (const std::string& extension : otherCase.earlier)
        stale.push_back(extension);
    for (const std::string& extension : stale)
        if (os::KindOf(names.finalFile(extension)) == os::FileKind::Regular)
            journal.entries.push_back({extension, Journal::Action::Remove});
    // In a shared folder with the sticky bit, another user's file can be given a
    // second name but neither replaced nor removed, nor can that second name go
    // again: refused before the first step, while nothing has changed.
    for (const Journal::Entry& entry : journal.entries)
        if (entry.keepsEarlier() && !os::MayReplaceName(names.finalFile(entry.extension)))
            return CommitFailure{std::make_error_code(std::errc::operation_not_permitted),
                                 names.finalFile(entry.extension), CommitFailure::Outcome::EarlierKept};
    return std::nullopt;
}

} // namespace

std::vector<std::error_code> InParallel(const std::vector<std::function<std::error_code()>>& tasks) {
    std::vector<std::error_code> answers(tasks.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < tasks.size(); i = next++)
            answers[i] = tasks[i]();
    };
    std::vector<std::thread> threads;
    const std::size_t wanted = std::min(kSyncThreads, tasks.size()) - (tasks.empty() ? 0 : 1);
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    return answers;
}

std::vector<std::string> OtherCaseLayers(const WorkingNames& names) {
    return {names.finalFile(""), names.backupFile("")};
}

std::optional<CommitFailure> PrepareJournal(const WorkingNames& names, const std::vector<std::string>& written,
                                            Journal& journal, const OtherCaseFiles* otherCase) {
    OtherCaseFiles found;
    if (!otherCase) {
        // One listing (or one round of lookups) for both.
        std::vector<std::vector<std::string>> both = OtherCaseExtensionsOfAll(OtherCaseLayers(names));
        found = OtherCaseFiles{std::move(both[0]), std::move(both[1])};
        otherCase = &found;
    }
    if (auto failure = PlanEntries(names, written, journal, *otherCase))
        return failure;
    // The new files take the permissions of those they replace: a file the user
    // kept private stays private.
    for (const Journal::Entry& entry : journal.entries)
        if (entry.action == Journal::Action::Replace)
            if (auto ec = steps::CopyPermissions(names.finalFile(entry.extension), names.newFile(entry.extension)))
                return CommitFailure{ec, names.finalFile(entry.extension), CommitFailure::Outcome::EarlierKept};

    // What each file is, for whoever plays the journal back: the earlier file as it
    // is before the first step, the new one as given its permissions.
    for (Journal::Entry& entry : journal.entries) {
        if (entry.keepsEarlier())
            entry.earlier = os::RecordOf(names.finalFile(entry.extension));
        if (entry.bringsNew())
            entry.fresh = os::RecordOf(names.newFile(entry.extension));
        if ((entry.keepsEarlier() && !entry.earlier) || (entry.bringsNew() && !entry.fresh))
            return CommitFailure{std::make_error_code(std::errc::no_such_file_or_directory),
                                 names.finalFile(entry.extension), CommitFailure::Outcome::EarlierKept};
    }
    return std::nullopt;
}

// The folder as the user named it, for the sentences.
std::string FolderName(const WorkingNames& names) {
    std::string folder = names.folder();
    while (folder.size() > 1 && (folder.back() == '/' || (os::kWindowsPaths && folder.back() == '\\')))
        folder.pop_back();
    return folder.empty() ? "." : folder;
}

// One entry's moves. The earlier file keeps a second name first, so that its
// final name is never empty; where the file system has no second names it is
// moved aside instead.
std::error_code ApplyEntry(const WorkingNames& names, const Journal::Entry& entry) {
    const std::string final = names.finalFile(entry.extension);
    bool linked = false;
    if (entry.keepsEarlier()) {
        const std::string backup = names.backupFile(entry.extension);
        const std::error_code refused = steps::HardLink(final, backup);
        // A name in the way of the backup was put there since the run began (it
        // refuses working names that are taken). Moving the earlier file over it
        // would do nothing at all where it is a second name of that file.
        if (refused == std::errc::file_exists)
            return refused;
        linked = !refused;
        if (!linked)
            if (auto ec = steps::Replace(final, backup))
                return ec;
    }
    if (entry.bringsNew())
        return steps::Replace(names.newFile(entry.extension), final);
    if (linked)
        return steps::Remove(final);
    return {};
}

CommitFailure Undo(const WorkingNames& names, const Journal& journal, std::error_code ec, const std::string& file) {
    // A journal that did its work goes; one still needed stays for the next run.
    switch (PlayBack(names, journal).outcome) {
    case PlaybackResult::Outcome::RolledBack:
        return CommitFailure{ec, file, CommitFailure::Outcome::EarlierKept};
    case PlaybackResult::Outcome::RolledForward: // earlier files vanished meanwhile: the new set was finished
        return CommitFailure{ec, file, CommitFailure::Outcome::NotConfirmed};
    default:
        return CommitFailure{ec, file, CommitFailure::Outcome::NotRestored};
    }
}

std::vector<std::string> BackupsOf(const WorkingNames& names, const Journal& journal) {
    std::vector<std::string> backups;
    for (const Journal::Entry& entry : journal.entries)
        if (entry.keepsEarlier())
            backups.push_back(names.backupFile(entry.extension));
    return backups;
}

void RemoveBackups(const WorkingNames& names, const Journal& journal) {
    for (const std::string& backup : BackupsOf(names, journal))
        steps::Remove(backup); // a backup left is swept by the next run
}

} // namespace korvel::commit
