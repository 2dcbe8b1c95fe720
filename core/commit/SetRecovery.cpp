#include "commit/SetRecovery.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

#include "commit/FileSteps.h"
#include "commit/GroupRecord.h"
#include "commit/Journal.h"
#include "commit/Playback.h"
#include "os/FileSystem.h"
#include "shapefile/SetExtensions.h"
#include "shapefile/ShapeSet.h"
#include "text/ErrorText.h"

namespace korvel {

namespace {

// How long a reader waits for a live run's commit: the moves and syncs of a few
// files, the new files having been synced before it began.
constexpr auto kCommitWait = std::chrono::seconds(5);

volatile std::sig_atomic_t stopWaiting = 0;

// The journal's text, read whole. Nothing with errno set when it cannot be read;
// `tooLong` when it is longer than any journal Korvel writes: such a file is not
// understood, whatever its beginning looks like.
std::optional<std::string> ReadJournal(const std::string& path, bool& tooLong) {
    tooLong = false;
    std::uint64_t size = 0;
    std::FILE* in = os::OpenRegularFile(path, "rb", &size, os::Links::Refuse);
    if (!in)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    // To its end, whatever its size said when it was opened.
    while (text.size() <= Journal::kLongest) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
        text.append(buffer, n);
        if (n < sizeof buffer)
            break;
    }
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        errno = EIO;
        return std::nullopt;
    }
    tooLong = size > Journal::kLongest || text.size() > Journal::kLongest;
    return text;
}

// A journal is played back only when this user made it, or the owner of the
// set's files did: one planted by another user of a shared folder could
// otherwise remove files its maker may not touch.
bool TrustedJournal(const WorkingNames& names) {
    const auto maker = os::OwnerOf(names.journalFile());
    if (!maker || *maker == os::CurrentUser())
        return true;
    bool ownsTheSet = false;
    std::vector<std::string> extensions = kSetExtensions;
    extensions.insert(extensions.end(), kSidecarExtensions.begin(), kSidecarExtensions.end());
    for (const std::string& extension : OtherCaseExtensions(names.finalFile("")))
        extensions.push_back(extension);
    for (const std::string& extension : extensions)
        if (const auto owner = os::OwnerOf(names.finalFile(extension))) {
            if (*owner != *maker)
                return false;
            ownsTheSet = true;
        }
    return ownsTheSet;
}

// Where the group commit a journal names stands.
enum class GroupState {
    Pending,      // its record is there: the commit point was not reached
    Committed,    // its record is gone, or another group's took its name since
    NotUnderstood // a record of another kind, or one that cannot be read
};

GroupState StateOfGroup(const WorkingNames& names, const Journal::Group& group) {
    const std::string path = names.folder() + group.file;
    if (!os::NameTaken(path))
        return GroupState::Committed;
    bool tooLong = false;
    errno = 0;
    const auto text = ReadJournal(path, tooLong);
    if (!text)
        return errno == ENOENT ? GroupState::Committed : GroupState::NotUnderstood;
    if (tooLong)
        return GroupState::NotUnderstood;
    if (const auto record = GroupRecord::Decode(*text))
        return record->token == group.token ? GroupState::Pending : GroupState::Committed;
    // A record cut short is a later group's: this one's was synced whole before
    // any journal named it.
    return GroupRecord::IsCutShort(*text) ? GroupState::Committed : GroupState::NotUnderstood;
}

// Whether the set's journal names the group whose record is `file` with `token`.
bool JournalNamesGroup(const WorkingNames& names, const std::string& file, std::uint64_t token) {
    if (!os::NameTaken(names.journalFile()))
        return false;
    bool tooLong = false;
    const auto text = ReadJournal(names.journalFile(), tooLong);
    if (!text || tooLong)
        return true; // not known to be free of it: the record stays
    // The journals of a group's shared file all name its record.
    const auto journals = Journal::DecodeAll(*text);
    return !journals || (journals->front().group && journals->front().group->file == file &&
                         journals->front().group->token == token);
}

std::optional<RecoveryRefusal> RecoverWorkingFiles(const WorkingNames& names, bool settleGroups = true,
                                                   std::optional<std::string>* inTheWay = nullptr);

// A group commit that did not reach its commit point, found by one of its sets
// (`held`, whose lock the caller holds): every other set of the group whose lock
// can be had is played back too, so that the group comes back together, and the
// record goes once no journal names it, by the holder of its first set's lock,
// which alone makes or removes it.
void SettleGroup(const WorkingNames& held, const std::string& recordPath) {
    bool tooLong = false;
    const auto text = ReadJournal(recordPath, tooLong);
    if (!text || tooLong)
        return;
    const std::string file = os::Utf8Name(os::NativePath(recordPath).filename());
    const auto record = GroupRecord::Decode(*text);
    if (!record) {
        // Cut short while it was written: no journal names it yet.
        if (GroupRecord::IsCutShort(*text) && recordPath == held.groupFile() && !steps::Remove(recordPath))
            steps::SyncFolder(held.folder());
        return;
    }
    std::vector<std::unique_ptr<os::FileLock>> locks;
    bool ownerHeld = recordPath == held.groupFile();
    bool clear = true;
    for (const std::string& name : record->sets) {
        const WorkingNames set(held.folder() + name);
        if (set.journalFile() != held.journalFile()) {
            bool busy = false;
            std::error_code error;
            auto lock = os::FileLock::TryAcquire(set.lockFile(), SetPermissionBits(set), busy, error);
            if (!lock) {
                clear = false;
                continue;
            }
            ownerHeld = ownerHeld || recordPath == set.groupFile();
            locks.push_back(std::move(lock));
            // Whatever the dead run left of the set goes too: once its lock file is
            // gone, a reader would no longer look for it.
            RecoverWorkingFiles(set, false);
        }
        clear = clear && !JournalNamesGroup(set, file, record->token);
    }
    if (clear && ownerHeld && !steps::Remove(recordPath))
        steps::SyncFolder(held.folder());
}

// The first working name still taken after a recovery, the lock and the backups in
// another letter case excepted.
std::optional<std::string> FirstTaken(const WorkingNames& names) {
    for (const std::string& leftover : names.leftovers(false))
        if (os::NameTaken(leftover))
            return leftover;
    return std::nullopt;
}

// The recovery of one set of working names, whose lock the caller holds; with
// `settleGroups`, also of the other sets of a group commit it was part of. With
// `inTheWay`, for a writer: the backups in another letter case are left to its
// commit, and the first working name still taken afterwards is put there.
std::optional<RecoveryRefusal> RecoverWorkingFiles(const WorkingNames& names, bool settleGroups,
                                                   std::optional<std::string>* inTheWay) {
    const std::string journalFile = names.journalFile();
    if (os::NameTaken(journalFile)) {
        auto refusal = [&journalFile](RecoveryRefusal::Why why) {
            return RecoveryRefusal{why, journalFile, {}, {}, {}};
        };
        if (!TrustedJournal(names))
            return refusal(RecoveryRefusal::Why::OtherOwner);
        errno = 0;
        bool tooLong = false;
        const auto text = ReadJournal(journalFile, tooLong);
        if (!text) {
            RecoveryRefusal failed = refusal(RecoveryRefusal::Why::PlaybackFailed);
            failed.error = {errno != 0 ? errno : EIO, std::generic_category()};
            failed.file = journalFile;
            return failed;
        }
        if (tooLong)
            return refusal(RecoveryRefusal::Why::NotUnderstood);
        if (const auto journals = Journal::DecodeAll(*text)) {
            // The set's own journal, in a file a group's sets share. Another set
            // whose working names collide with ours: not ours to play.
            const auto own = std::find_if(journals->begin(), journals->end(), [&names](const Journal& journal) {
                return os::FoldedName(journal.name) == os::FoldedName(names.name());
            });
            if (own == journals->end())
                return refusal(RecoveryRefusal::Why::NotUnderstood);
            const Journal* const journal = &*own;
            // Written for another letter case of the name: the same set where the
            // volume ignores case, a set of its own where it does not. Either way the
            // journal is played back on the name it was written for.
            const WorkingNames set = names.spelledAs(journal->name);
            if (!TrustedJournal(set))
                return refusal(RecoveryRefusal::Why::OtherOwner);
            bool committed = false;
            if (journal->group) {
                const GroupState group = StateOfGroup(set, *journal->group);
                if (group == GroupState::NotUnderstood)
                    return refusal(RecoveryRefusal::Why::NotUnderstood);
                committed = group == GroupState::Committed;
            }
            const PlaybackResult played = PlayBack(set, *journal, committed);
            if (journal->group && !committed && played.done() && settleGroups)
                SettleGroup(set, set.folder() + journal->group->file);
            if (played.outcome == PlaybackResult::Outcome::HalfReplaced) {
                RecoveryRefusal half = refusal(RecoveryRefusal::Why::HalfReplaced);
                half.missing = played.missing;
                return half;
            }
            if (played.outcome == PlaybackResult::Outcome::Foreign) {
                RecoveryRefusal foreign = refusal(RecoveryRefusal::Why::Foreign);
                foreign.file = played.file;
                return foreign;
            }
            if (played.outcome == PlaybackResult::Outcome::Failed) {
                RecoveryRefusal failed = refusal(RecoveryRefusal::Why::PlaybackFailed);
                failed.error = played.error;
                failed.file = played.file;
                return failed;
            }
            if (inTheWay)
                *inTheWay = FirstTaken(names);
            return std::nullopt;
        }
        // Only a journal cut short while it was written says that no file had been
        // touched yet; one not understood keeps every file it may name.
        if (!Journal::IsCutShort(*text))
            return refusal(RecoveryRefusal::Why::NotUnderstood);
    }
    const auto left = SweepLeftovers(names, inTheWay ? OtherCaseBackups::ToTheCommit : OtherCaseBackups::Swept);
    if (inTheWay)
        *inTheWay = left;
    // A group this set was the first of, left by a run that died.
    if (settleGroups && os::NameTaken(names.groupFile()))
        SettleGroup(names, names.groupFile());
    return std::nullopt;
}

// Whether a run of Korvel 0.1 left its journal or lock under `spelled`, the names
// it gave the set on Linux (WorkingNames::spelledNames).
bool SpelledJournalOrLock(const std::optional<WorkingNames>& spelled) {
    return spelled && (os::NameTaken(spelled->journalFile()) || os::NameTaken(spelled->lockFile()));
}

// Whether a commit left a backup: one that could not be removed once it was done.
bool BackupLeft(const WorkingNames& names) {
    for (const auto* table : {&kSetExtensions, &kSidecarExtensions, &kSpatialIndexExtensions})
        for (const std::string& extension : *table)
            if (os::NameTaken(names.backupFile(extension)))
                return true;
    return false;
}

} // namespace

std::optional<RecoveryRefusal> RecoverHeldSet(const WorkingNames& names, std::optional<std::string>* inTheWay) {
    if (const auto spelled = names.spelledNames(); SpelledJournalOrLock(spelled)) {
        bool busy = false;
        std::error_code error;
        // A run of that version still at work keeps its files; it finishes them itself.
        if (const auto lock = os::FileLock::TryAcquire(spelled->lockFile(), SetPermissionBits(*spelled), busy, error)) {
            if (auto refused = RecoverWorkingFiles(*spelled))
                return refused;
        } else if (!busy && os::NameTaken(spelled->journalFile())) {
            RecoveryRefusal failed{
                RecoveryRefusal::Why::PlaybackFailed, spelled->journalFile(), {}, error, spelled->lockFile()};
            return failed;
        }
    }
    return RecoverWorkingFiles(names, true, inTheWay);
}

std::optional<RecoveryRefusal> RecoverSet(const std::string& layer) {
    const WorkingNames names(layer);
    const auto spelled = names.spelledNames();
    // The common case costs a few lookups: no run ever died here, and every commit
    // removed its backups. Backups that stay are another set to a GIS program that
    // lists the folder: they go under the lock (a live run's commit may need them).
    if (!os::NameTaken(names.journalFile()) && !os::NameTaken(names.lockFile()) && !SpelledJournalOrLock(spelled) &&
        !BackupLeft(names))
        return std::nullopt;
    const os::PinnedFolder folder(names.folder());
    const auto refusal = [&names](RecoveryRefusal::Why why) {
        return RecoveryRefusal{why, names.journalFile(), {}, {}, {}};
    };
    const auto deadline = std::chrono::steady_clock::now() + kCommitWait;
    for (;;) {
        bool busy = false;
        std::error_code error;
        if (const auto lock = os::FileLock::TryAcquire(names.lockFile(), SetPermissionBits(names), busy, error)) {
            auto refused = RecoverHeldSet(names);
            // The lock file was there to be locked, but the folder refuses the moves.
            if (refused && refused->why == RecoveryRefusal::Why::PlaybackFailed &&
                (refused->error == std::errc::permission_denied ||
                 refused->error == std::errc::operation_not_permitted ||
                 refused->error == std::errc::read_only_file_system))
                return refusal(RecoveryRefusal::Why::ReadOnly);
            return refused;
        }
        // Without a journal the set is whole, whatever a live run writes beside it.
        if (!os::NameTaken(names.journalFile()) && !(spelled && os::NameTaken(spelled->journalFile())))
            return std::nullopt;
        if (!busy)
            return refusal(RecoveryRefusal::Why::ReadOnly);
        if (stopWaiting != 0 || std::chrono::steady_clock::now() >= deadline)
            return refusal(RecoveryRefusal::Why::CommitRunning);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void StopWaitingForCommits() { stopWaiting = 1; }

std::string RecoveryRefusalReason(const RecoveryRefusal& refusal, const std::string& fileName) {
    const std::string file = "「" + fileName + "」";
    const std::string journal = "「" + os::Utf8Name(os::NativePath(refusal.journal).filename()) + "」";
    switch (refusal.why) {
    case RecoveryRefusal::Why::HalfReplaced: {
        std::string missing;
        for (const auto& [name, earlier] : refusal.missing)
            missing += (missing.empty() ? "" : "、") + std::string(earlier ? "以前の" : "新しい") + "「" +
                       os::Utf8Name(os::NativePath(name).filename()) + "」";
        return file +
               "は置き換えの途中で止まっていて、元に戻すことも置き換えを終えることもできません。見つからない"
               "ファイル: " +
               missing + "。";
    }
    case RecoveryRefusal::Why::Foreign:
        // Not the earlier file, nor the new one: put there since, by the user. Kept.
        return file + "の置き換えの記録" + journal + "にないファイルが「" +
               os::Utf8Name(os::NativePath(refusal.file).filename()) +
               "」にあります。そのファイルを残すため、何も変えていません。記録を削除するまで、このファイルは使えません"
               "。";
    case RecoveryRefusal::Why::NotUnderstood:
        return file + "には、この Korvel では読み取れない置き換えの記録" + journal +
               "があります。記録を書いた Korvel で開き直すまで、このファイルは使えません。";
    case RecoveryRefusal::Why::OtherOwner:
        return file + "の置き換えの記録" + journal +
               "はほかのユーザーが作ったものなので、使いません。このファイルの持ち主が開き直すまで、このファイルは使え"
               "ま"
               "せん。";
    case RecoveryRefusal::Why::ReadOnly:
        return file + "は置き換えの途中で止まっていて、一部だけが置き換わった状態です。このフォルダに書き込める"
                      "ユーザーで一度開くと、元に戻ります。";
    case RecoveryRefusal::Why::CommitRunning:
        return "ほかの Korvel の変換が" + file + "を置き換えている途中です。終わってからもう一度開いてください。";
    case RecoveryRefusal::Why::PlaybackFailed:
        return ErrorText(refusal.error, refusal.file) + "置き換えの途中で止まった" + file +
               "を元に戻せないため、このファイルは使えません。";
    }
    return {};
}

} // namespace korvel
