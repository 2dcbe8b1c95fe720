#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commit/Journal.h"

namespace korvel {
namespace {

using Action = Journal::Action;

const os::FileRecord kEarlierDbf{{2049, 131077}, 1200, 1767225600123456789u};
const os::FileRecord kNewDbf{{2049, 131090}, 0, 18446744073709551615u};
const os::FileRecord kNewShp{{0, 7}, 100, 0};
const os::FileRecord kEarlierPrj{{2049, 12}, 3, 5};

const Journal kRecorded{"line\nbreak \xE6\xB2\xB3\xE5\xB7\x9D",
                        {{".dbf", Action::Replace, kEarlierDbf, kNewDbf},
                         {".shp", Action::Create, std::nullopt, kNewShp},
                         {".prj", Action::Remove, kEarlierPrj, std::nullopt},
                         // An earlier file in another letter case goes under its own spelling.
                         {".SHP", Action::Remove, kEarlierPrj, std::nullopt}},
                        std::nullopt};
// Committed with other sets: it names the group's record.
const Journal kGrouped{
    "set",
    {{".dbf", Action::Replace, kEarlierDbf, kNewDbf}, {".shp", Action::Create, std::nullopt, kNewShp}},
    Journal::Group{"~korvel-0123456789abcdef.group", 18446744073709551615u}};
// A code page created, and the earlier one in another letter case removed: a
// beginning that ends in ".c" of ".cPg" is cut short too.
const Journal kOtherCaseAfterItsOwn{
    "set",
    {{".cpg", Action::Create, std::nullopt, kNewShp}, {".cPg", Action::Remove, kEarlierPrj, std::nullopt}},
    std::nullopt};
// As Korvel 0.2 wrote it: names only.
const Journal kNamesOnly{
    "set", {{".prj", Action::Create}, {".dbf", Action::Replace}, {".qix", Action::Remove}}, std::nullopt};

// I12 (only a journal cut short while it was written means that no file was
// touched): every beginning of a whole journal is cut short, the whole one is
// not, and nothing else is either.
TEST(JournalTest, EveryBeginningIsCutShortAndOnlyTheWholeIsTaken) {
    for (const Journal& journal : {kRecorded, kGrouped, kOtherCaseAfterItsOwn, kNamesOnly}) {
        const std::string text = journal.encode();
        SCOPED_TRACE(text);
        EXPECT_EQ(Journal::Decode(text), journal);
        EXPECT_FALSE(Journal::IsCutShort(text));
        for (std::size_t cut = 0; cut < text.size(); ++cut) {
            EXPECT_EQ(Journal::Decode(text.substr(0, cut)), std::nullopt) << cut;
            EXPECT_TRUE(Journal::IsCutShort(text.substr(0, cut))) << cut;
        }
    }
    EXPECT_EQ(kRecorded.encode().substr(0, 17), "korvel journal 2\n");
    EXPECT_EQ(kNamesOnly.encode().substr(0, 17), "korvel journal 1\n");
    EXPECT_EQ(kGrouped.encode().substr(0, 17), "korvel journal 3\n");
}

// The sets of a group may share one journal file (I44): every set's journal is read
// from it. A beginning that ends inside a journal is cut short; one that ends with a
// journal's last line holds the journals before it (a file only the first set's
// name has until it is synced whole). Journals of more than one group, or one
// that is not a group's, or one set's twice in any letter case, are not understood.
TEST(JournalTest, AGroupsSharedFileHoldsEverySetsJournal) {
    Journal second = kGrouped;
    second.name = "set2";
    second.entries = {{".shp", Action::Create, std::nullopt, kNewShp}};
    const std::string first = kGrouped.encode();
    const std::string text = first + second.encode();
    EXPECT_EQ(Journal::DecodeAll(text), (std::vector<Journal>{kGrouped, second}));
    EXPECT_FALSE(Journal::IsCutShort(text));
    EXPECT_EQ(Journal::Decode(text), std::nullopt) << "read as one journal";
    EXPECT_EQ(Journal::DecodeAll(first), std::vector<Journal>{kGrouped});
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        if (cut == first.size())
            continue;
        EXPECT_EQ(Journal::DecodeAll(text.substr(0, cut)), std::nullopt) << cut;
        EXPECT_TRUE(Journal::IsCutShort(text.substr(0, cut))) << cut;
    }
    Journal laterGroup = second;
    laterGroup.group->token = 7;
    Journal otherCase = second;
    otherCase.name = "SET";
    const struct {
        const char* why;
        std::string text;
    } cases[] = {
        {"journals of two groups", first + laterGroup.encode()},
        {"a journal of no group first", kRecorded.encode() + first},
        {"a journal of no group after", first + kRecorded.encode()},
        {"one set's twice", first + first},
        {"one set's twice, in another letter case", first + otherCase.encode()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Journal::DecodeAll(c.text), std::nullopt) << c.text;
        EXPECT_FALSE(Journal::IsCutShort(c.text)) << c.text;
    }
}

// I30 (only the lines Korvel writes are understood; any other keeps every file
// the journal may name, I12): a line Korvel never writes, whole or begun, makes the whole
// journal one that is neither taken nor cut short.
TEST(JournalTest, OnlyTheLinesKorvelWritesAreUnderstood) {
    const std::string head = "korvel journal 1\nname 736574\n";
    const std::string recordedHead = "korvel journal 2\nname 736574\n";
    const std::string shp = "create .shp\n";
    const std::string recordedShp = "create .shp new 1 2 3 4\n";
    const std::string groupedHead = "korvel journal 3\nname 736574\n";
    const std::string group = "group 61 7\n";
    const struct {
        const char* why;
        std::string text;
    } cases[] = {
        {"another version", "korvel journal 4\nname 736574\n" + shp + "end\n"},
        {"a grouped journal without its group", groupedHead + recordedShp + "end\n"},
        {"a group of names only", groupedHead + group + shp + "end\n"},
        {"a group record up a folder", groupedHead + "group 2e2e 7\n" + recordedShp + "end\n"},
        {"a group record in another folder", groupedHead + "group 612f62 7\n" + recordedShp + "end\n"},
        {"a group without its token", groupedHead + "group 61\n" + recordedShp + "end\n"},
        {"a group line in a journal of the version before", recordedHead + group + recordedShp + "end\n"},
        {"a spatial index is only removed", head + "replace .qix\n" + shp + "end\n"},
        {"a set's own file is never removed", head + "remove .shp\nend\n"},
        {"not an extension of a set", head + "remove .qml\nend\n"},
        {"an extension in upper case is never written", head + "create .SHP\nend\n"},
        {"Korvel 0.2 removed no file in another letter case", head + shp + "remove .PRJ\nend\n"},
        {"nor replaced", head + "replace .Dbf\nend\n"},
        {"not an extension of a set, in upper case", head + "remove .QML\nend\n"},
        {"an action Korvel has not", head + "rename .prj\n" + shp + "end\n"},
        {"one extension twice", head + shp + shp + "end\n"},
        {"a file created after a removal", head + "remove .cpg\n" + shp + "end\n"},
        {"no entry", head + "end\n"},
        {"a line after the last", head + shp + "end\nmore\n"},
        {"two spaces", head + "create  .shp\nend\n"},
        {"a name up a folder", "korvel journal 1\nname 2e2e\n" + shp + "end\n"},
        {"the folder itself", "korvel journal 1\nname 2e\n" + shp + "end\n"},
        {"a name with a folder", "korvel journal 1\nname 2e2e2f78\n" + shp + "end\n"},
        {"a name with NUL", "korvel journal 1\nname 610062\n" + shp + "end\n"},
        {"no name", "korvel journal 1\nname \n" + shp + "end\n"},
        {"an odd digit", "korvel journal 1\nname 7365740\n" + shp + "end\n"},
        {"upper-case digits", "korvel journal 1\nname 7A\n" + shp + "end\n"},
        {"records in a journal of names", head + recordedShp + "end\n"},
        {"no records in a recorded journal", recordedHead + shp + "end\n"},
        {"the earlier file's record for a new file", recordedHead + "create .shp was 1 2 3 4\nend\n"},
        {"a record short of a number", recordedHead + "create .shp new 1 2 3\nend\n"},
        {"a number with a leading zero", recordedHead + "create .shp new 1 02 3 4\nend\n"},
        {"a number beyond 64 bits", recordedHead + "create .shp new 1 18446744073709551616 3 4\nend\n"},
        {"a negative number", recordedHead + "create .shp new 1 -2 3 4\nend\n"},
        {"the records swapped", recordedHead + "replace .dbf new 1 2 3 4 was 1 2 3 4\nend\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Journal::Decode(c.text), std::nullopt) << c.text;
        EXPECT_FALSE(Journal::IsCutShort(c.text)) << c.text;
        // Nor is any beginning of it cut short once it holds the line at fault.
        EXPECT_FALSE(Journal::IsCutShort(c.text.substr(0, c.text.size() - 1))) << c.text;
    }
    // A name Korvel may write on this system: any byte but its separators and NUL.
    const std::string colon = "korvel journal 1\nname 613a62\n" + shp + "end\n";
    EXPECT_EQ(Journal::Decode(colon).has_value(), !os::kWindowsPaths);
}

} // namespace
} // namespace korvel
