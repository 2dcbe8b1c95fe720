// libFuzzer target: the bytes of a journal file, as a later run finds it beside a
// set, go through Journal::Decode and Journal::IsCutShort.
//
// What must hold whatever the bytes:
// - a text is a whole journal, or cut short, or neither, never both;
// - a whole journal is exactly what Korvel writes for it: encoding the decoded
//   journal gives the same bytes back, so no other spelling of a line (another
//   number form, upper-case digits, extra spaces) is understood;
// - a whole journal names a plain file of the folder (no separator, NUL, "." or
//   ".."), each extension once, with an action Korvel takes for it (removing an
//   earlier file in another letter case only in a journal with records), the
//   removals last, and the records an action needs;
// - every beginning of a whole or cut-short journal is cut short.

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
    const bool cutShort = Journal::IsCutShort(text);
    if (journal && cutShort)
        Violated("whole and cut short at once");
    if (journal)
        CheckWhole(*journal, text);
    if (journal || cutShort)
        for (std::size_t cut = 0; cut < size; ++cut)
            if (!Journal::IsCutShort(text.substr(0, cut)) || Journal::Decode(text.substr(0, cut)))
                Violated("a beginning of " + std::to_string(cut) + " bytes is not cut short");
    return 0;
}
