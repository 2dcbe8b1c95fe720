/*
 * Runs whole conversions of a one-record line set and checks which files stand beside the target
 * afterwards. The fixture writes a fresh source for each test; a test then adds sidecars to the
 * source or leftovers to the target, converts, and compares the run log, the directory listing and
 * the sidecars' bytes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "ShapeTypes.h"
#include "conversion/AttributeCopy.h"

using namespace korvel;
using namespace korvel::test;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const std::string kPrj = "GEOGCS[\"GCS_JGD_2011\",DATUM[\"D_JGD_2011\",SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],"
                         "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

class SidecarTest : public ::testing::Test {
protected:
    // The table is 100 arbitrary bytes, not a valid dBASE file, which is enough because the
    // conversion copies it without reading it as a table.
    void SetUp() override {
        WriteShapes(dir / "src", SHPT_ARCZ, {LineShape(SHPT_ARCZ, 1)});
        WriteBytes(dir / "src.dbf", PseudoRandomBytes(100));
    }
    // 3 is shapelib's SHPT_ARC, so the ARCZ source is written out without its Z values.
    Lines convert(const std::string& target) { return ConvertAs(3, dir / "src", target); }

    TempDir dir;
};

} // namespace

TEST_F(SidecarTest, ProjectionAndCodePageTravelWithTheData) {
    struct Case {
        Lines sourceFiles; // sidecars beside src
        Lines targetFiles; // sidecars expected beside out
    };
    // The second row has upper-case extensions at the source and still expects lower-case ones at
    // the target.
    const Case cases[] = {
        {{"src.prj", "src.cpg"}, {"out.cpg", "out.prj"}},
        {{"src.PRJ", "src.CPG"}, {"out.cpg", "out.prj"}},
        {{"src.prj"}, {"out.prj"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceFiles.size());
        // A new target directory for each case, so the listing holds this case's files alone. The
        // source directory is shared by the cases, which is why the sidecars are removed from it
        // at the end of each round.
        TempDir out;
        for (const std::string& name : c.sourceFiles)
            WriteBytes(dir / name, name.find("prj") != std::string::npos || name.find("PRJ") != std::string::npos
                                       ? kPrj
                                       : "SHIFT_JIS\n");
        // Spatial indexes of the source never travel: the offsets change.
        WriteBytes(dir / "src.sbn", "index");
        WriteBytes(dir / "src.qix", "index");

        EXPECT_EQ(convert(out / "out"), (Lines{"処理中..1件", "正常終了"}));

        Lines expected{"out.dbf", "out.shp", "out.shx"};
        expected.insert(expected.end(), c.targetFiles.begin(), c.targetFiles.end());
        // Sorted to match the listing: the first case gives out.cpg, out.dbf, out.prj, out.shp,
        // out.shx.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(out.list(), expected);
        if (fs::exists(out / "out.prj")) {
            EXPECT_EQ(ReadBytes(out / "out.prj"), kPrj);
        }
        if (fs::exists(out / "out.cpg")) {
            EXPECT_EQ(ReadBytes(out / "out.cpg"), "SHIFT_JIS\n");
        }
        for (const std::string& name : c.sourceFiles)
            fs::remove(dir / name);
    }
}

TEST_F(SidecarTest, FilesOfAnEarlierTargetThatWouldLieAreRemoved) {
    fs::create_directory(dir / "t");
    for (const char* name :
         {"out.shp", "out.shx", "out.dbf", "out.prj", "out.cpg", "out.sbn", "out.sbx", "out.qix", "out.shp.xml"})
        WriteBytes(dir / (std::string("t/") + name), "earlier");
    // The source gets a .cpg but no .prj, so one run covers both a replaced sidecar and one that
    // has to go.
    WriteBytes(dir / "src.cpg", "UTF-8");

    EXPECT_EQ(convert(dir / "t/out"), (Lines{"処理中..1件", "正常終了"}));

    // The new .cpg replaces the old; the old .prj and spatial indexes would describe
    // the earlier data. Files Korvel does not know (metadata) stay.
    EXPECT_EQ(fs::directory_iterator(dir / "t") == fs::directory_iterator(), false);
    Lines names;
    for (const auto& e : fs::directory_iterator(dir / "t"))
        names.push_back(e.path().filename().string());
    // A directory iterator gives names in no specified order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Lines{"out.cpg", "out.dbf", "out.shp", "out.shp.xml", "out.shx"}));
    EXPECT_EQ(ReadBytes(dir / "t/out.cpg"), "UTF-8");
}

TEST_F(SidecarTest, SidecarSharedWithTheSourceIsRefused) {
    WriteBytes(dir / "src.prj", kPrj);
    fs::create_directory(dir / "t");
    // Two different paths to one file: comparing names would not show it, and writing the target's
    // .prj would overwrite the source's.
    fs::create_hard_link(dir / "src.prj", dir / "t/out.prj");
    // The refusal is the whole log, with no line for processed records before it.
    EXPECT_EQ(convert(dir / "t/out"), Lines{"出力ファイルが入力ファイルと同じです: " + (dir / "t/out.prj")});
    EXPECT_EQ(ReadBytes(dir / "src.prj"), kPrj);
}
