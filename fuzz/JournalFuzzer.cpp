// libFuzzer target: the bytes of a journal file, as a later run finds it beside a
// set, go through Journal::Decode, Journal::DecodeAll and Journal::IsCutShort.
//
// What must hold whatever the bytes:
// - a text is whole (one journal, or a group's journals one after another), or cut
//   short, or neither, never two of these; one journal is whole for Decode exactly
//   when it is for DecodeAll;
// - whole journals are exactly what Korvel writes for them: encoding the decoded
//   journals gives the same bytes back, so no other spelling of a line (another
//   number form, upper-case digits, extra spaces) is understood; several are
//   grouped journals of one group, of sets whose names differ in any letter case;
// - a whole journal names a plain file of the folder (no separator, NUL, "." or
//   ".."), each extension once, with an action Korvel takes for it (removing an
//   earlier file in another letter case only in a journal with records), the
//   removals last, and the records an action needs;
// - every beginning of a whole or cut-short text is cut short, but one that ends
//   with a journal's last line, which holds the journals before it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "Violation.h"
#include "commit/Journal.h"
#include "os/FileSystem.h"
#include "shapefile/SetExtensions.h"

using korvel::Journal;
using korvel::fuzz::Violated;

namespace {

bool In(const std::vector<std::string>& table, const std::string& extension) {
    return std::find(table.begin(), table.end(), extension) != table.end();
}

void CheckWhole(const Journal& journal, const std::string& text) {
    if (journal.encode() != text)
        Violated("a whole journal that Korvel would write otherwise:\n" + journal.encode());
    const std::string& name = journal.name;
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos ||
        korvel::os::FileNameStart(name) != 0)
        Violated("a whole journal names no plain file: " + name);
    std::set<std::string> seen;
    bool removing = false;
    for (const Journal::Entry& entry : journal.entries) {
        if (!seen.insert(entry.extension).second)
            Violated("one extension twice: " + entry.extension);
        const bool removal = entry.action == Journal::Action::Remove;
        if (removing && !removal)
            Violated("a file brought in after a removal: " + entry.extension);
        removing = removing || removal;
        // An earlier file in another letter case (".PRJ" beside the ".prj" Korvel
        // writes) goes too, in a journal with records.
        const std::string lower = korvel::LowerCaseExtension(entry.extension);
        const bool otherCase = journal.recorded() && lower != entry.extension && korvel::IsSetExtension(lower);
        const bool taken =
            removal ? In(korvel::kSidecarExtensions, entry.extension) ||
                          In(korvel::kSpatialIndexExtensions, entry.extension) || otherCase
                    : In(korvel::kSetExtensions, entry.extension) || In(korvel::kSidecarExtensions, entry.extension);
        if (!taken)
            Violated("an action Korvel never takes for " + entry.extension);
    }
    if (journal.entries.empty())
        Violated("a whole journal without an entry");
    const bool recorded = text.rfind("korvel journal 2\n", 0) == 0 || text.rfind("korvel journal 3\n", 0) == 0;
    if (journal.group.has_value() != (text.rfind("korvel journal 3\n", 0) == 0))
        Violated("a group without its version line, or the version line without a group");
    if (recorded != journal.recorded())
        Violated("the records do not match the version line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto journal = Journal::Decode(text);
    const auto journals = Journal::DecodeAll(text);
    const bool cutShort = Journal::IsCutShort(text);
    if (journals && cutShort)
        Violated("whole and cut short at once");
    if (journal.has_value() != (journals && journals->size() == 1) || (journal && *journal != journals->front()))
        Violated("one journal read otherwise alone than among others");
    // Where each journal of the text ends.
    std::set<std::size_t> ends;
    if (journals) {
        std::size_t at = 0;
        for (const Journal& each : *journals) {
            const std::string own = each.encode();
            CheckWhole(each, text.substr(at, own.size()));
            at += own.size();
            ends.insert(at);
            if (journals->size() > 1) {
                if (!each.group || each.group != journals->front().group)
                    Violated("journals of several groups, or of none, in one text");
                for (const Journal& other : *journals)
                    if (&other != &each && korvel::os::FoldedName(other.name) == korvel::os::FoldedName(each.name))
                        Violated("one set's journal twice in one text: " + each.name);
            }
        }
        if (at != text.size())
            Violated("more than the journals read");
    }
    if (journals || cutShort)
        for (std::size_t cut = 0; cut < size; ++cut) {
            const std::string beginning = text.substr(0, cut);
            const bool whole = Journal::DecodeAll(beginning).has_value();
            const std::string at = "a beginning of " + std::to_string(cut) + " bytes ";
            if (whole == Journal::IsCutShort(beginning))
                Violated(at + (whole ? "is whole and cut short" : "is neither whole nor cut short"));
            // Whole only where a journal of the text ends.
            if (whole != (ends.count(cut) != 0) && (journals || !whole))
                Violated(at + (whole ? "is whole where no journal ends" : "is not whole where a journal ends"));
            if (whole && beginning.size() < 4)
                Violated(at + "is whole");
            if (whole && beginning.compare(beginning.size() - 4, 4, "end\n") != 0)
                Violated(at + "is whole without a last line");
        }
    return 0;
}
