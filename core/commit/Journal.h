#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/FileSystem.h"

namespace korvel {

// What a commit is about to do to the files of a target set, written and synced
// beside the set before the first file is touched. Whoever finds it later, with
// its run gone, can put the earlier set back from it.
struct Journal {
    enum class Action {
        Create,  // a new file goes where there was none
        Replace, // a new file replaces the earlier one, which is kept as a backup first
        Remove,  // an earlier file that would describe the old data goes, kept as a backup first
    };
    struct Entry {
        Entry(std::string extension, Action action, std::optional<os::FileRecord> earlier = std::nullopt,
              std::optional<os::FileRecord> fresh = std::nullopt)
            : extension(std::move(extension)), action(action), earlier(earlier), fresh(fresh) {}

        std::string extension;
        Action action;
        // What the files are: the earlier file's record before the commit began
        // (Replace, Remove), the new file's once it was synced (Create, Replace).
        // A journal of Korvel 0.2 and before has none: it names the files only.
        std::optional<os::FileRecord> earlier;
        std::optional<os::FileRecord> fresh;
        // Whether the earlier file of that name is kept as a backup first, and
        // whether a new file moves in.
        bool keepsEarlier() const { return action != Action::Create; }
        bool bringsNew() const { return action != Action::Remove; }
        bool operator==(const Entry&) const = default;
    };

    // The record of the group whose commit this one is part of (GroupRecord.h):
    // its file beside the set, and the number that tells it from a later group
    // that was given the same name.
    struct Group {
        std::string file;
        std::uint64_t token = 0;
        bool operator==(const Group&) const = default;
    };

    // The set's file name without folder and extension.
    std::string name;
    std::vector<Entry> entries;
    // Where the set is committed with others: while the group's record is there,
    // the commit has not happened; once it is gone (or another group's is there),
    // it has.
    std::optional<Group> group;

    bool operator==(const Journal&) const = default;

    // Whether every entry has the records of its files, as a journal written now
    // does: played back by what the files under each name are, not by which names
    // are taken.
    bool recorded() const;

    // The journal as text: with records, a journal of this version (of the version
    // before it without a group), else one of names only, as Korvel 0.2 wrote it. It ends in a line of its own, so
    // that a journal cut short by a crash is told from a whole one.
    std::string encode() const;
    // A whole journal, or nothing for a text cut short or not understood. Only the
    // lines Korvel writes are understood: a set name that is a plain file name
    // (no folder separator, NUL, "." or ".."), each extension once, with an action
    // Korvel takes for it (a set's own file and a sidecar are created or replaced;
    // a sidecar, a spatial index and any of them in another letter case removed),
    // the removals last.
    static std::optional<Journal> Decode(const std::string& text);
    // The sets of a group commit may share one journal file, under one set's
    // journal name and second names of it under the others' (GroupCommit): its
    // text is their journals one after another, grouped journals of one group, of
    // sets whose names differ in any letter case. The journals of such a text, or
    // of one journal's; nothing for a text cut short or not understood.
    static std::optional<std::vector<Journal>> DecodeAll(const std::string& text);
    // Whether `text` is the beginning of a whole journal, or of such a file, that
    // ends inside a journal: what a run leaves that dies while it writes the
    // journal, before any file is touched. A text that is neither this nor whole
    // (another version, an extension that is not a set's, a damaged disk) is not
    // understood.
    static bool IsCutShort(const std::string& text);

    // The longest journal read: far more than any Korvel writes (a few hundred
    // bytes). A longer one is not understood, never judged on a part of it.
    static constexpr std::size_t kLongest = 64 * 1024;
};

} // namespace korvel
