/*
 * Tests how InspectSource turns a shapefile's type into the two type lists and the global
 * TargetShapeType. The fixture writes small sources into a temporary folder and gives the
 * inspection in-memory lists and a log, whose contents the tests then compare. Since
 * TargetShapeType outlives each test, the fixture sets it before and clears it after. The tests
 * cover the mapping by type, repeated inspections, sources that cannot be opened, and the order of
 * file and list access.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "InspectSource.h"
#include "ShapeTypes.h"

using namespace korvel;
using namespace korvel::test;

namespace {

constexpr std::int32_t kUntouched = 77; // a value no inspection writes

struct Case {
    int code;
    std::vector<std::string> sourceItems;
    std::vector<std::string> targetItems;
    std::int32_t targetShapeType;
};

// Shared by the polygon and multipatch cases, which can become arcs or polygons; the first item is
// what the target list shows as selected.
const std::vector<std::string> kArcAndPolygon{"SHPT_ARC",     "SHPT_ARCZ",     "SHPT_ARCM",
                                              "SHPT_POLYGON", "SHPT_POLYGONZ", "SHPT_POLYGONM"};

class InspectSourceTest : public ::testing::Test {
protected:
    // With 77 in place beforehand, a test can tell a code that was left alone from one that was
    // written.
    void SetUp() override { TargetShapeType = kUntouched; }
    void TearDown() override { TargetShapeType = 0; }

    std::string makeSource(int code, const std::string& name = "src") {
        const std::string base = dir / name;
        // No shapes are written, so the type can come from the file header alone.
        WriteShapes(base, code, {});
        return base;
    }

    TempDir dir;
    MemoryTypeList sources, targets;
    MemoryRunLog log;
};

} // namespace

TEST_F(InspectSourceTest, FillsBothListsAndTheTargetCodeByFamily) {
    const Case cases[] = {
        {SHPT_POINT, {"SHPT_POINT"}, {"SHPT_POINT", "SHPT_POINTZ", "SHPT_POINTM"}, 1},
        {SHPT_POINTM, {"SHPT_POINTM"}, {"SHPT_POINT", "SHPT_POINTZ", "SHPT_POINTM"}, 1},
        {SHPT_ARCZ, {"SHPT_ARCZ"}, {"SHPT_ARC", "SHPT_ARCZ", "SHPT_ARCM"}, 3},
        {SHPT_POLYGONZ, {"SHPT_POLYGONZ"}, kArcAndPolygon, 3},
        {SHPT_MULTIPOINTZ, {"SHPT_MULTIPOINTZ"}, {"SHPT_MULTIPOINT", "SHPT_MULTIPOINTZ", "SHPT_MULTIPOINTM"}, 8},
        {SHPT_MULTIPATCH, {"SHPT_MULTIPATCH"}, kArcAndPolygon, 3},
        // No target code: TargetShapeType keeps what it held.
        {SHPT_NULL, {"SHPT_NULL"}, {"SHPT_NULL"}, kUntouched},
        {2, {}, {}, kUntouched},
        {99, {}, {}, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Reset for each case: a type without a code leaves the value alone, so the code of the
        // case before would show through.
        TargetShapeType = kUntouched;
        // Something from an earlier inspection that must not survive.
        sources.items = {"SHPT_ARC"};
        targets.items = {"SHPT_ARC", "SHPT_ARCZ"};
        sources.typed = targets.typed = "typed by hand";

        InspectSource(makeSource(c.code, "src" + std::to_string(c.code)), sources, targets, log);

        EXPECT_EQ(sources.items, c.sourceItems);
        EXPECT_EQ(targets.items, c.targetItems);
        EXPECT_EQ(sources.text(), c.sourceItems.empty() ? "" : c.sourceItems.front());
        EXPECT_EQ(targets.text(), c.targetItems.empty() ? "" : c.targetItems.front());
        EXPECT_EQ(TargetShapeType, c.targetShapeType);
    }
    // Unnamed types such as 2 and 99 empty both lists without logging a line.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(InspectSourceTest, LaterInspectionReplacesEverythingOfTheEarlierOne) {
    InspectSource(makeSource(SHPT_ARC, "arc"), sources, targets, log);
    ASSERT_EQ(TargetShapeType, 3);
    InspectSource(makeSource(SHPT_MULTIPOINTZ, "mpz"), sources, targets, log);
    EXPECT_EQ(TargetShapeType, 8);
    EXPECT_EQ(sources.items, std::vector<std::string>{"SHPT_MULTIPOINTZ"});
    EXPECT_EQ(targets.items, (std::vector<std::string>{"SHPT_MULTIPOINT", "SHPT_MULTIPOINTZ", "SHPT_MULTIPOINTM"}));
    // A null source afterwards keeps the code of the last family that had one.
    InspectSource(makeSource(SHPT_NULL, "null"), sources, targets, log);
    EXPECT_EQ(TargetShapeType, 8);
}

TEST_F(InspectSourceTest, SourceThatCannotBeOpenedOnlyLogsAndKeepsEverything) {
    InspectSource(makeSource(SHPT_POLYGONZ), sources, targets, log);
    const MemoryTypeList sourcesBefore = sources, targetsBefore = targets;

    const std::string missing = dir / "missing";
    std::filesystem::create_directory(dir / "folder");
    // A missing file, an empty name and a folder fail alike, since what is looked for is the base
    // plus ".shp"; the empty name gives just ".shp".
    for (const std::string& base : {missing, std::string(), dir / "folder"}) {
        SCOPED_TRACE(base);
        log.lines.clear();
        InspectSource(base, sources, targets, log);
        // The cannot-open line as it always was, then why: no "<base>.shp" was found.
        EXPECT_EQ(log.lines,
                  (std::vector<std::string>{"..cannot open " + base, "「" + base + ".shp」が見つかりません。"}));
    }
    EXPECT_EQ(sources.items, sourcesBefore.items);
    EXPECT_EQ(sources.text(), "SHPT_POLYGONZ");
    EXPECT_EQ(targets.items, targetsBefore.items);
    // Left by the polygon source: the first of the arc and polygon items, matching code 3.
    EXPECT_EQ(targets.text(), "SHPT_ARC");
    EXPECT_EQ(TargetShapeType, 3);
}

TEST_F(InspectSourceTest, FileIsClosedBeforeAnyListIsTouchedAndSourceListIsDoneFirst) {
    const std::string base = makeSource(SHPT_ARCM);
    std::vector<std::string> journal;
    // Counts this process's open descriptors whose link under /proc/self/fd leads into the test
    // folder.
    auto openFiles = [&] {
        int count = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            // A descriptor may be gone by the time its link is read; the error code lets such an
            // entry be skipped instead of throwing.
            std::error_code ec;
            const auto target = std::filesystem::read_symlink(fd.path(), ec);
            if (!ec && target.string().rfind(dir.path().string(), 0) == 0)
                ++count;
        }
        return count;
    };
    // The hooks run during the list calls, so the count is the state at that moment, not after the
    // inspection.
    sources.onCall = [&](const std::string& call) {
        journal.push_back("source " + call + " open=" + std::to_string(openFiles()));
    };
    targets.onCall = [&](const std::string& call) {
        journal.push_back("target " + call + " open=" + std::to_string(openFiles()));
    };

    InspectSource(base, sources, targets, log);

    const std::vector<std::string> expected{"source clear open=0",         "source add SHPT_ARCM open=0",
                                            "source selectFirst open=0",   "target clear open=0",
                                            "target add SHPT_ARC open=0",  "target add SHPT_ARCZ open=0",
                                            "target add SHPT_ARCM open=0", "target selectFirst open=0"};
    EXPECT_EQ(journal, expected);
}
