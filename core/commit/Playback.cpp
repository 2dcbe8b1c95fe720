#include "commit/Playback.h"

#include "commit/FileSteps.h"
#include "os/FileSystem.h"

namespace korvel {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    const auto first = os::IdentityOf(a);
    return first && first == os::IdentityOf(b);
}

// Where one entry's files are.
struct EntryState {
    bool earlierThere; // the earlier file, under its final or its backup name (Create: nothing to keep)
    bool newThere;     // the new file, under its working or its final name (Remove: nothing to bring)
    bool notReached;   // surely not carried out yet
};

// `afterAStop`: an entry before this one was never carried out, so neither was
// this one (the entries are carried out in order).
EntryState StateOf(const WorkingNames& names, const Journal::Entry& entry, bool afterAStop) {
    const std::string final = names.finalFile(entry.extension);
    const std::string backup = names.backupFile(entry.extension);
    const bool atFinal = os::NameTaken(final);
    const bool atBackup = os::NameTaken(backup);
    const bool atNew = entry.bringsNew() && os::NameTaken(names.newFile(entry.extension));
    // The final name holds the new file once the working name is gone (the move is
    // one step), unless the backup is that same file, not yet replaced, or the
    // entry was never reached and its working file has gone some other way.
    const bool movedIn = entry.bringsNew() && !atNew && atFinal && !(atBackup && SameFile(backup, final)) &&
                         !(afterAStop && entry.keepsEarlier() && !atBackup);
    EntryState state{true, true, false};
    state.notReached = entry.bringsNew() ? atNew : atFinal && !atBackup;
    if (entry.keepsEarlier())
        state.earlierThere = atBackup || (atFinal && !movedIn);
    if (entry.bringsNew())
        state.newThere = atNew || movedIn;
    return state;
}

class Steps {
public:
    void note(std::error_code ec, const std::string& file) {
        if (ec && !error) {
            error = ec;
            this->file = file;
        }
    }
    std::error_code error;
    std::string file;
};

// Every step leaves the files so that the next one to look (after a kill) reads
// the same plan from them: a new file that moved in gets its working name back
// before its earlier file returns, and nothing a look depends on is removed
// while the journal is there. Otherwise a final name holding the earlier file,
// with backup and working file gone, would read as the new file moved in.
void RollBack(const WorkingNames& names, const Journal& journal, Steps& steps) {
    for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
        const std::string final = names.finalFile(entry->extension);
        const std::string backup = names.backupFile(entry->extension);
        const std::string fresh = names.newFile(entry->extension);
        if (entry->keepsEarlier()) {
            if (!os::NameTaken(backup))
                continue; // never moved: the final name still holds the earlier file
            // Two names of one file: the final one already is the earlier file.
            if (SameFile(backup, final)) {
                steps.note(steps::Remove(backup), final);
                continue;
            }
            if (entry->bringsNew() && os::NameTaken(final) && !os::NameTaken(fresh)) {
                // The new file moved in: its working name first (a second name,
                // or, without hard links, a move that empties the final name until
                // the earlier file is back).
                std::error_code ec = steps::HardLink(final, fresh);
                if (ec)
                    ec = steps::Replace(final, fresh);
                steps.note(ec, final);
                if (ec)
                    continue;
            }
            steps.note(steps::Replace(backup, final), final); // a failure keeps the backup
        } else if (!os::NameTaken(fresh) && os::NameTaken(final)) {
            // The new file was moved in where there was none before. Gone, it reads
            // as an entry never carried out, which is what the rollback makes of it.
            steps.note(steps::Remove(final), final);
        }
    }
}

void RollForward(const WorkingNames& names, const Journal& journal, Steps& steps) {
    for (const Journal::Entry& entry : journal.entries) {
        const std::string final = names.finalFile(entry.extension);
        if (entry.bringsNew()) {
            if (os::NameTaken(names.newFile(entry.extension)))
                steps.note(steps::Replace(names.newFile(entry.extension), final), final);
        } else if (os::NameTaken(final)) {
            // The earlier file that would describe the old data. Its backup, if it
            // has one, goes with the others.
            steps.note(steps::Remove(final), final);
        }
    }
}

// Counts one entry in: whether each set is still whole, and what it misses.
void Count(PlaybackResult& result, const std::string& final, bool earlierThere, bool newThere, bool& earlierWhole,
           bool& newWhole) {
    earlierWhole = earlierWhole && earlierThere;
    newWhole = newWhole && newThere;
    if (!earlierThere)
        result.missing.emplace_back(final, true);
    if (!newThere)
        result.missing.emplace_back(final, false);
}

// Whether neither set can be made whole; the missing files are kept only then.
bool HalfReplaced(PlaybackResult& result, bool earlierWhole, bool newWhole) {
    if (!earlierWhole && !newWhole) {
        result.outcome = PlaybackResult::Outcome::HalfReplaced;
        return true;
    }
    result.missing.clear();
    return false;
}

// After the steps: the folder synced, then, with the set whole, the journal has
// done its work. Only without it do the new files that did not move in, and the
// backups, go: while it is there, they are what tells the next look which set
// the final names hold. A journal that cannot be removed keeps them; the next
// touch finds the set whole and tries again.
PlaybackResult Finish(const WorkingNames& names, Steps& steps, bool earlierWhole, PlaybackResult result) {
    if (!steps.error)
        steps.note(steps::SyncFolder(names.folder()), names.folder());
    if (steps.error) {
        result.outcome = PlaybackResult::Outcome::Failed;
        result.error = steps.error;
        result.file = steps.file;
        return result;
    }
    result.outcome = earlierWhole ? PlaybackResult::Outcome::RolledBack : PlaybackResult::Outcome::RolledForward;
    if (steps::Remove(names.journalFile()))
        return result;
    steps::SyncFolder(names.folder());
    SweepLeftovers(names);
    return result;
}

// What a name of an entry holds, told by the journal's records.
enum class Holds { Nothing, Earlier, New, Other };

class Records {
public:
    explicit Records(const WorkingNames& names) : byNumber_(os::FileNumbersLast(names.folder())) {}

    // The file numbers of one folder are compared where they last (the folder is
    // on one volume: its device number, which a disk plugged in elsewhere
    // changes, says nothing more); the size and the time of the last write always.
    bool matches(const std::optional<os::FileRecord>& found, const std::optional<os::FileRecord>& recorded) const {
        return found && recorded && found->size == recorded->size && found->modified == recorded->modified &&
               (!byNumber_ || found->identity.index == recorded->identity.index);
    }

    // `alike`: what a file that matches both records is taken for.
    Holds holds(const std::string& path, const Journal::Entry& entry, Holds alike) const {
        const auto found = os::RecordOf(path);
        if (!found)
            return Holds::Nothing;
        const bool earlier = matches(found, entry.earlier), fresh = matches(found, entry.fresh);
        if (earlier && fresh)
            return alike;
        return earlier ? Holds::Earlier : fresh ? Holds::New : Holds::Other;
    }

    // Where one entry's files are.
    struct State {
        Holds final;
        bool earlierAtBackup;
        bool newAtWorking;
        bool earlierThere() const { return final == Holds::Earlier || earlierAtBackup; }
        bool newThere() const { return final == Holds::New || newAtWorking; }
    };
    State stateOf(const WorkingNames& names, const Journal::Entry& entry) const {
        State state{Holds::Nothing, false, false};
        if (entry.keepsEarlier())
            state.earlierAtBackup = holds(names.backupFile(entry.extension), entry, Holds::Earlier) == Holds::Earlier;
        if (entry.bringsNew())
            state.newAtWorking = holds(names.newFile(entry.extension), entry, Holds::New) == Holds::New;
        // Without lasting numbers, the earlier and the new file can look alike (one
        // size, written within the volume's tick). There are no second names on
        // such volumes: the final name holds the new file if the backup holds the
        // earlier one.
        state.final =
            holds(names.finalFile(entry.extension), entry, state.earlierAtBackup ? Holds::New : Holds::Earlier);
        return state;
    }

private:
    bool byNumber_;
};

// Playback by the files' records (see Playback.h).
PlaybackResult PlayBackRecorded(const WorkingNames& names, const Journal& journal, bool committed) {
    const Records records(names);
    std::vector<Records::State> states;
    bool earlierWhole = true, newWhole = true;
    PlaybackResult result;
    for (const Journal::Entry& entry : journal.entries) {
        const Records::State state = records.stateOf(names, entry);
        if (state.final == Holds::Other) {
            result.outcome = PlaybackResult::Outcome::Foreign;
            result.file = names.finalFile(entry.extension);
            return result;
        }
        states.push_back(state);
        Count(result, names.finalFile(entry.extension), !entry.keepsEarlier() || state.earlierThere(),
              !entry.bringsNew() || state.newThere(), earlierWhole, newWhole);
    }
    // Past its commit point the earlier set is only what the backups keep until they go.
    if (committed)
        earlierWhole = false;
    if (HalfReplaced(result, earlierWhole, newWhole))
        return result;

    Steps steps;
    for (std::size_t i = 0; i < journal.entries.size(); ++i) {
        const Journal::Entry& entry = journal.entries[i];
        const Records::State& state = states[i];
        const std::string final = names.finalFile(entry.extension);
        if (earlierWhole) {
            if (entry.keepsEarlier() && state.final != Holds::Earlier)
                steps.note(steps::Replace(names.backupFile(entry.extension), final), final);
            else if (!entry.keepsEarlier() && state.final == Holds::New)
                steps.note(steps::Remove(final), final);
        } else {
            if (entry.bringsNew() && state.final != Holds::New)
                steps.note(steps::Replace(names.newFile(entry.extension), final), final);
            else if (!entry.bringsNew() && state.final == Holds::Earlier)
                steps.note(steps::Remove(final), final);
        }
    }
    return Finish(names, steps, earlierWhole, result);
}

} // namespace

PlaybackResult PlayBack(const WorkingNames& names, const Journal& journal, bool committed) {
    if (journal.recorded())
        return PlayBackRecorded(names, journal, committed);
    bool earlierWhole = true, newWhole = true, stopped = false;
    PlaybackResult result;
    for (const Journal::Entry& entry : journal.entries) {
        const EntryState state = StateOf(names, entry, stopped);
        stopped = stopped || state.notReached;
        Count(result, names.finalFile(entry.extension), state.earlierThere, state.newThere, earlierWhole, newWhole);
    }
    if (HalfReplaced(result, earlierWhole, newWhole))
        return result;

    Steps steps;
    if (earlierWhole)
        RollBack(names, journal, steps);
    else
        RollForward(names, journal, steps);
    return Finish(names, steps, earlierWhole, result);
}

std::optional<std::string> SweepLeftovers(const WorkingNames& names, OtherCaseBackups otherCase) {
    bool removed = false;
    std::optional<std::string> inTheWay;
    // Only a dead run's regular files are swept: anything else under a working name
    // (a symbolic link, a folder) was not made by Korvel and stays in the way.
    for (const std::string& leftover : names.leftovers(otherCase == OtherCaseBackups::Swept)) {
        const os::FileKind kind = os::KindOfName(leftover);
        if (kind == os::FileKind::Missing)
            continue;
        const bool gone = kind == os::FileKind::Regular && !steps::Remove(leftover);
        removed = removed || gone;
        if (!gone && !inTheWay)
            inTheWay = leftover;
    }
    if (removed)
        steps::SyncFolder(names.folder());
    return inTheWay;
}

} // namespace korvel
