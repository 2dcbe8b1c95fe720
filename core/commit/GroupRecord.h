#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

// The record of a group commit: several target sets of one folder whose files are
// replaced together, the way a database commits one transaction over several
// files with a super-journal. It is written and synced before the journal of any
// set of the group; each of those journals names it (Journal::group). Removing it
// is the commit of every set of the group at once: a journal whose group record is
// still there belongs to a commit that did not happen, one whose record is gone
// (or holds another group's token) to one that did.
//
// Its file is named after the group's first set (WorkingNames::groupFile): only
// the run holding that set's lock makes or removes it.
struct GroupRecord {
    // Tells this group from a later one given the same file name.
    std::uint64_t token = 0;
    // The sets' file names without folder and extension, the first one the owner.
    std::vector<std::string> sets;

    bool operator==(const GroupRecord&) const = default;

    std::string encode() const;
    // A whole record, or nothing for a text cut short or not understood.
    static std::optional<GroupRecord> Decode(const std::string& text);
    // Whether `text` is a whole record's beginning: what a run leaves that dies
    // while it writes the record, before any set's journal was written.
    static bool IsCutShort(const std::string& text);

    // A token no other group of this folder is likely to have had.
    static std::uint64_t NewToken();
};

} // namespace korvel
