#pragma once

#include <optional>
#include <string>
#include <vector>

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
        std::string extension;
        Action action;
        // Whether the earlier file of that name is kept as a backup first, and
        // whether a new file moves in.
        bool keepsEarlier() const { return action != Action::Create; }
        bool bringsNew() const { return action != Action::Remove; }
        bool operator==(const Entry&) const = default;
    };

    // The set's file name without folder and extension.
    std::string name;
    std::vector<Entry> entries;

    bool operator==(const Journal&) const = default;

    // The journal as text. It ends in a line of its own, so that a journal cut
    // short by a crash is told from a whole one.
    std::string encode() const;
    // A whole journal, or nothing for a text cut short or not understood.
    static std::optional<Journal> Decode(const std::string& text);
    // Whether `text` is a whole journal's beginning without its last line: what a
    // run leaves that dies while it writes the journal, before any file is
    // touched. A text that is neither this nor a whole journal (another version,
    // an extension that is not a set's, a damaged disk) is not understood.
    static bool IsCutShort(const std::string& text);
};

} // namespace korvel
