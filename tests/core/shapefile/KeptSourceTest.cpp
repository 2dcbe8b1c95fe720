// A source kept open by its look for the conversion right after it: read as it was
// opened while its files are the same, opened afresh once they are not.

#include <gtest/gtest.h>

#include <shapefil.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "InspectSource.h"
#include "shapefile/KeptSource.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::TempDir;

std::vector<test::Shape> Points(int count, double seed) {
    std::vector<test::Shape> points;
    for (int i = 0; i < count; ++i)
        points.push_back(test::PointShape(SHPT_POINTZ, seed + i));
    return points;
}

Lines ConvertKept(const std::string& source, const std::string& target, const std::shared_ptr<KeptSource>& kept) {
    test::TargetShapeTypeGuard type(SHPT_POINT);
    test::MemoryRunLog log;
    ConvertShapeFile(source, target, log, nullptr, kept);
    return log.lines;
}

// The index the look read is the one converted: rewritten in place afterwards with
// the same size and time (nothing a look at the names can tell), the set still
// converts from what was opened, and the kept reader is used up.
TEST(KeptSource, TheConversionReadsTheIndexTheLookRead) {
#ifdef _WIN32
    GTEST_SKIP() << "std::filesystem of MinGW sets a file's time to the second only: the rewritten index cannot "
                    "keep its time";
#endif
    TempDir dir;
    const std::vector<test::Shape> points = Points(5, 1);
    test::WriteShapes(dir / "src", SHPT_POINTZ, points);
    test::WriteBytes(dir / "src.dbf", test::PseudoRandomBytes(40));
    const SourceLook look = LookAtSource(dir / "src", true);
    ASSERT_TRUE(look.opened);
    ASSERT_TRUE(look.kept && look.kept->reader);

    const fs::path index = dir.path() / "src.shx";
    const auto written = fs::last_write_time(index);
    const std::string bytes = test::ReadBytes(index.string());
    test::WriteBytes(index.string(), bytes.substr(0, 100) + std::string(bytes.size() - 100, '\xff'));
    fs::last_write_time(index, written);

    EXPECT_EQ(ConvertKept(dir / "src", dir / "out", look.kept), (Lines{"処理中..5件", kDoneLine}));
    EXPECT_EQ(look.kept->reader, nullptr);
    const test::ReadBack out = test::ReadShapes(dir / "out");
    ASSERT_EQ(out.shapes.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(out.shapes[i].type, SHPT_POINT) << i;
        EXPECT_EQ(out.shapes[i].x, points[i].x) << i;
    }
}

// Another set put under the name after the look (new files, as a commit leaves
// them) is opened and converted instead of the one the look kept. On Windows a
// file held open is not replaced: the set the look kept stays, and is converted.
TEST(KeptSource, ASetReplacedAfterTheLookIsOpenedAgain) {
    TempDir dir;
    test::WriteShapes(dir / "src", SHPT_POINTZ, Points(3, 1));
    test::WriteBytes(dir / "src.dbf", test::PseudoRandomBytes(40));
    const SourceLook look = LookAtSource(dir / "src", true);
    ASSERT_TRUE(look.kept && look.kept->reader);

    test::WriteShapes(dir / "next", SHPT_POINTZ, Points(7, 50));
    std::error_code replaced;
    fs::rename(dir.path() / "next.shp", dir.path() / "src.shp", replaced);
    if (!replaced)
        fs::rename(dir.path() / "next.shx", dir.path() / "src.shx", replaced);
#ifdef _WIN32
    ASSERT_TRUE(replaced);
    const std::size_t converted = 3;
#else
    ASSERT_FALSE(replaced) << replaced.message();
    const std::size_t converted = 7;
#endif

    EXPECT_EQ(ConvertKept(dir / "src", dir / "out", look.kept),
              (Lines{"処理中.." + std::to_string(converted) + "件", kDoneLine}));
    EXPECT_EQ(test::ReadShapes(dir / "out").shapes.size(), converted);
    EXPECT_EQ(look.kept->reader, nullptr);
}

// A look that is not asked to keep the set closes it, as 参照 does.
TEST(KeptSource, OnlyALookAskedToKeepTheSetKeepsIt) {
    TempDir dir;
    test::WriteShapes(dir / "src", SHPT_POINTZ, Points(2, 1));
    EXPECT_EQ(LookAtSource(dir / "src").kept, nullptr);
    EXPECT_NE(LookAtSource(dir / "src", true).kept, nullptr);
    EXPECT_EQ(LookAtSource(dir / "missing", true).kept, nullptr);
}

} // namespace
} // namespace korvel
