#include "commit/GroupCommit.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <system_error>
#include <thread>

#include "commit/CommitSteps.h"
#include "commit/FileSteps.h"
#include "commit/GroupRecord.h"
#include "os/FileSystem.h"
#include "shapefile/ShapeSet.h"

namespace korvel {

using namespace commit;

namespace {

struct Member {
    const WorkingNames& names;
    const std::vector<std::string>& written;
    Journal journal;
    bool live = true;        // still to be committed with the group
    bool journalled = false; // its journal was written
};

} // namespace

std::vector<std::optional<CommitFailure>> CommitGroup(const std::vector<GroupMember>& members) {
    std::vector<std::optional<CommitFailure>> results(members.size());
    if (members.empty())
        return results;
    if (members.size() == 1) {
        results[0] = CommitSet(*members[0].names, members[0].written);
        return results;
    }
    std::vector<Member> group;
    group.reserve(members.size());
    for (const GroupMember& member : members)
        group.push_back(Member{*member.names, member.written, {}});
    const os::PinnedFolder folder(group.front().names.folder());
    const std::string folderPath = group.front().names.folder();
    auto fail = [&](std::size_t i, const CommitFailure& failure) {
        results[i] = failure;
        group[i].live = false;
    };
    auto liveOnes = [&] {
        std::vector<std::size_t> live;
        for (std::size_t i = 0; i < group.size(); ++i)
            if (group[i].live)
                live.push_back(i);
        return live;
    };

    // The earlier sets' files in other letter cases, and backups in other letter
    // cases left under their working names, from one listing of the folder.
    std::vector<std::string> layers;
    for (const Member& member : group)
        for (std::string& layer : OtherCaseLayers(member.names))
            layers.push_back(std::move(layer));
    std::vector<std::vector<std::string>> otherCase = OtherCaseExtensionsOfAll(layers);
    for (std::size_t i = 0; i < group.size(); ++i) {
        const OtherCaseFiles found{std::move(otherCase[2 * i]), std::move(otherCase[2 * i + 1])};
        if (auto failure = PrepareJournal(group[i].names, group[i].written, group[i].journal, &found))
            fail(i, *failure);
    }

    // Every new file of the group, synced at once.
    {
        std::vector<std::function<std::error_code()>> syncs;
        std::vector<std::pair<std::size_t, std::string>> of;
        for (std::size_t i : liveOnes())
            for (const std::string& extension : group[i].written) {
                const std::string file = group[i].names.newFile(extension);
                syncs.push_back([file] { return steps::SyncFile(file); });
                of.emplace_back(i, extension);
            }
        const std::vector<std::error_code> synced = InParallel(syncs);
        for (std::size_t k = 0; k < synced.size(); ++k)
            if (synced[k] && group[of[k].first].live)
                fail(of[k].first, CommitFailure{synced[k], group[of[k].first].names.finalFile(of[k].second),
                                                CommitFailure::Outcome::EarlierKept});
    }

    // Where there is no group left to speak of, or its record cannot be made, each
    // set commits on its own (its files synced already: their syncs cost nothing now).
    auto oneByOne = [&] {
        for (std::size_t i : liveOnes())
            results[i] = CommitSet(group[i].names, group[i].written);
        return results;
    };
    std::vector<std::size_t> live = liveOnes();
    if (live.size() < 2)
        return oneByOne();
    if (auto ec = folder.stillInPlace()) {
        for (std::size_t i : live)
            fail(i, CommitFailure{ec, FolderName(group[i].names), CommitFailure::Outcome::EarlierKept});
        return results;
    }
    const WorkingNames& owner = group[live.front()].names;
    const std::string recordFile = owner.groupFile();
    GroupRecord record{GroupRecord::NewToken(), {}};
    for (std::size_t i : live)
        record.sets.push_back(group[i].names.name());
    if (auto ec = steps::WriteJournal(recordFile, record.encode(), SetPermissionBits(owner))) {
        if (ec != std::errc::file_exists)
            steps::Remove(recordFile);
        return oneByOne();
    }

    // A journal naming the record that could not be played back: removing the
    // record would make it read as committed. The group then commits nothing.
    bool stuck = false;

    // Each set's journal, naming the record. One file holds those of every set, under
    // the first set's journal name, and the other sets' journal names are second
    // names of it: one file written and synced for the group instead of one a set.
    // A set whose files have other permission bits than the first's (its journal
    // takes its own, so that whoever may write the set may read it), and every set
    // where the folder has no second names or the journals together would be longer
    // than a journal is read, gets a journal of its own.
    {
        const Journal::Group named{os::Utf8Name(os::NativePath(recordFile).filename()), record.token};
        std::vector<std::error_code> written(live.size());
        std::vector<bool> own(live.size(), true);
        std::vector<std::optional<std::uint32_t>> bits(live.size());
        std::string together;
        for (std::size_t k = 0; k < live.size(); ++k) {
            Member& member = group[live[k]];
            member.journal.group = named;
            bits[k] = SetPermissionBits(member.names);
            if (bits[k] == bits[0])
                together += member.journal.encode();
        }
        if (together.size() <= Journal::kLongest) {
            const std::string shared = group[live[0]].names.journalFile();
            written[0] = steps::WriteJournal(shared, together, bits[0]);
            own[0] = false;
            for (std::size_t k = 1; k < live.size() && !written[0]; ++k)
                if (bits[k] == bits[0]) {
                    const std::error_code linked = steps::HardLink(shared, group[live[k]].names.journalFile());
                    // Refused for a name in the way as a journal of its own would be.
                    if (!linked || linked == std::errc::file_exists) {
                        written[k] = linked;
                        own[k] = false;
                    }
                }
        }
        std::vector<std::function<std::error_code()>> syncs;
        std::vector<std::size_t> syncedOf;
        for (std::size_t k = 0; k < live.size(); ++k) {
            if (!own[k])
                continue;
            Member& member = group[live[k]];
            const std::string path = member.names.journalFile();
            written[k] = steps::WriteJournalUnsynced(path, member.journal.encode(), bits[k]);
            if (!written[k]) {
                syncs.push_back([path] { return steps::SyncFile(path); });
                syncedOf.push_back(k);
            }
        }
        const std::vector<std::error_code> synced = InParallel(syncs);
        for (std::size_t j = 0; j < synced.size(); ++j)
            written[syncedOf[j]] = synced[j];
        for (std::size_t k = 0; k < live.size(); ++k) {
            Member& member = group[live[k]];
            if (!written[k]) {
                member.journalled = true;
                continue;
            }
            // A name in the way is not ours to remove.
            if (written[k] == std::errc::file_exists) {
                fail(live[k],
                     CommitFailure{written[k], member.names.journalFile(), CommitFailure::Outcome::EarlierKept});
            } else {
                steps::Remove(member.names.journalFile());
                fail(live[k],
                     CommitFailure{written[k], member.names.finalFile(".shp"), CommitFailure::Outcome::EarlierKept});
                if (os::NameTaken(member.names.journalFile()))
                    stuck = member.journalled = true;
            }
        }
    }

    // A failure the group shares: every set still in it is played back, and the
    // record goes once no journal names it any more.
    auto removeRecordIfUnnamed = [&] {
        for (const Member& member : group)
            if (member.journalled && os::NameTaken(member.names.journalFile()))
                return; // the next touch of that set plays it back, and settles the record
        if (!steps::Remove(recordFile))
            steps::SyncFolder(folderPath);
    };
    auto undoAll = [&](std::error_code ec, const std::string& file) {
        for (std::size_t i : liveOnes())
            fail(i, Undo(group[i].names, group[i].journal, ec, file));
        removeRecordIfUnnamed();
        return results;
    };
    // Sets whose own step failed are no longer in the group: the record still
    // lists them, but their journals are gone.
    if (stuck)
        return undoAll(std::make_error_code(std::errc::io_error), owner.finalFile(".shp"));
    if (liveOnes().empty()) {
        removeRecordIfUnnamed();
        return results;
    }
    if (auto ec = steps::SyncFolder(folderPath))
        return undoAll(ec, owner.finalFile(".shp"));
    for (std::size_t i : liveOnes())
        for (const Journal::Entry& entry : group[i].journal.entries)
            if (auto ec = ApplyEntry(group[i].names, entry)) {
                const std::string file = group[i].names.finalFile(entry.extension);
                fail(i, Undo(group[i].names, group[i].journal, ec, file));
                if (os::NameTaken(group[i].names.journalFile()))
                    return undoAll(ec, file);
                break;
            }
    if (liveOnes().empty()) {
        removeRecordIfUnnamed();
        return results;
    }
    if (auto ec = steps::SyncFolder(folderPath))
        return undoAll(ec, owner.finalFile(".shp"));
    if (auto ec = folder.stillInPlace())
        return undoAll(ec, FolderName(owner));
    // The commit of every set still in the group.
    if (auto ec = steps::Remove(recordFile))
        return undoAll(ec, owner.finalFile(".shp"));
    if (auto ec = steps::SyncFolder(folderPath))
        for (std::size_t i : liveOnes())
            results[i] = CommitFailure{ec, group[i].names.finalFile(".shp"), CommitFailure::Outcome::NotConfirmed};

    // A journal left here names a record that is gone: the next touch finishes it.
    for (std::size_t i : liveOnes()) {
        steps::Remove(group[i].names.journalFile());
        RemoveBackups(group[i].names, group[i].journal);
    }
    return results;
}

} // namespace korvel
