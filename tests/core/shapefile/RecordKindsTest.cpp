// What each kind of record becomes in each target: M sections the format requires,
// and records of another kind inside a file.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "ShapeTypes.h"
#include "shapefile/RecordConverter.h"

using namespace korvel;
using namespace korvel::test;

namespace {

using Lines = std::vector<std::string>;

// Content length in bytes of a record of `type`, as the shapefile format lays it out.
std::size_t FormatLength(int type, std::size_t parts, std::size_t vertices, bool withM) {
    // An M section is two doubles for its range, 16 bytes, and one double per vertex. It is 0 when
    // absent, so the sums below need no branch for it.
    const std::size_t m = withM ? 16 + 8 * vertices : 0;
    const std::size_t z = 16 + 8 * vertices;
    switch (type) {
    case SHPT_NULL:
        return 4;
    case SHPT_POINT:
        return 20;
    case SHPT_POINTM:
        return 28;
    case SHPT_POINTZ:
        // A single point stores its measure as one bare double without a range, so 8 bytes are
        // added here and not m.
        return 28 + (withM ? 8 : 0);
    case SHPT_MULTIPOINT:
    case SHPT_MULTIPOINTM:
    case SHPT_MULTIPOINTZ:
        // The 40 bytes are the type (4), the bounding box (32) and the vertex count (4). Three
        // vertices in a SHPT_MULTIPOINTM give 40 + 48 + 40 = 128.
        return 40 + 16 * vertices + (type == SHPT_MULTIPOINTZ ? z : 0) + m;
    default: // arcs and polygons
        // The part count adds 4 to those 40 bytes, and each part adds a 4-byte start index. The
        // part types a multipatch also stores are not counted, so this sum does not fit
        // SHPT_MULTIPATCH.
        return 44 + 4 * parts + 16 * vertices + (FormatHasZ(type) ? z : 0) + m;
    }
}

// The length is in bytes and leaves out the 8-byte record header, as FormatLength does, so the two
// can be compared directly.
struct RawRecord {
    std::int32_t type;
    std::size_t length;
};

// Every record of a .shp as the bytes say: its type and its content length.
std::vector<RawRecord> RawRecords(const std::string& shp) {
    const std::string bytes = ReadBytes(shp);
    std::vector<RawRecord> records;
    // Records start after the 100-byte file header. A step needs 12 bytes, the record header and
    // the type, so a cut-off tail ends the loop instead of being read past the end.
    for (std::size_t at = 100; at + 12 <= bytes.size();) {
        // The cast through unsigned char keeps bytes from 0x80 up from being sign-extended and
        // spoiling the combined number.
        const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
        // The length follows the 4-byte record number, big-endian and in 16-bit words, while the
        // type after it is little-endian. A null record stores 2 here for its 4 bytes.
        const std::size_t words = (b(at + 4) << 24) | (b(at + 5) << 16) | (b(at + 6) << 8) | b(at + 7);
        const auto type =
            static_cast<std::int32_t>(b(at + 8) | (b(at + 9) << 8) | (b(at + 10) << 16) | (b(at + 11) << 24));
        records.push_back({type, words * 2});
        // The stored length does not include the record header, hence the extra 8: a SHPT_POINT
        // record of 10 words moves on by 28 bytes.
        at += 8 + words * 2;
    }
    return records;
}

Shape WithoutMeasures(Shape s) {
    s.m.clear();
    return s;
}

} // namespace

// Each source is converted to every other type offered for it. The output is checked twice, as raw
// bytes for types and lengths and through the reader for coordinates and measures.
TEST(RecordKinds, EveryRecordOfAnMTypeCarriesItsMeasures) {
    struct Source {
        const char* name;
        int type;
        std::vector<Shape> shapes;
    };
    const Source sources[] = {
        {"point", SHPT_POINT, {PointShape(SHPT_POINT, 1), PointShape(SHPT_POINT, 2)}},
        {"arc", SHPT_ARC, {LineShape(SHPT_ARC, 1), LineShape(SHPT_ARC, 2, 1, 4)}},
        {"polygon", SHPT_POLYGON, {LineShape(SHPT_POLYGON, 1)}},
        {"multipoint", SHPT_MULTIPOINT, {MultiPointShape(SHPT_MULTIPOINT, 1), MultiPointShape(SHPT_MULTIPOINT, 2, 1)}},
        {"multipatch", SHPT_MULTIPATCH, {WithoutMeasures(LineShape(SHPT_MULTIPATCH, 1))}},
        {"pointz without m", SHPT_POINTZ, {WithoutMeasures(PointShape(SHPT_POINTZ, 1))}},
        {"arcz without m", SHPT_ARCZ, {WithoutMeasures(LineShape(SHPT_ARCZ, 1)), NullShape()}},
        // Measures the source has come through as they are.
        {"pointz with m", SHPT_POINTZ, {PointShape(SHPT_POINTZ, 3)}},
        {"polygonm", SHPT_POLYGONM, {LineShape(SHPT_POLYGONM, 4)}},
        {"arcz with and without m", SHPT_ARCZ, {LineShape(SHPT_ARCZ, 5), WithoutMeasures(LineShape(SHPT_ARCZ, 6))}},
    };
    for (const Source& source : sources) {
        for (const std::string& targetName : TargetTypeNames(source.type)) {
            const std::int32_t target = *ShapeTypeCode(targetName);
            if (target == source.type)
                continue;
            SCOPED_TRACE(std::string(source.name) + " to " + targetName);
            TempDir dir;
            WriteShapes(dir / "src", source.type, source.shapes);
            // The table is plain text and not a real DBF; the run must still end normally with it.
            WriteBytes(dir / "src.dbf", "table");
            const Lines log = ConvertAs(target, dir / "src", dir / "out");
            // An ASSERT leaves the whole test, not just this target, because nothing after it
            // makes sense without a finished output.
            ASSERT_EQ(log.back(), "正常終了");

            // Expected values come from the source as read back, not from the shapes in the table
            // above, because the checks below need its measured flag.
            const ReadBack in = ReadShapes(dir / "src");
            const ReadBack out = ReadShapes(dir / "out");
            const std::vector<RawRecord> raw = RawRecords(dir / "out.shp");
            ASSERT_EQ(out.headerType, target);
            ASSERT_EQ(raw.size(), in.shapes.size());
            for (std::size_t i = 0; i < raw.size(); ++i) {
                SCOPED_TRACE("record " + std::to_string(i));
                const Shape& was = in.shapes[i];
                const Shape& is = out.shapes[i];
                // A null record stays null in every target, even an M type, and has no geometry
                // left to compare.
                if (was.type == SHPT_NULL) {
                    EXPECT_EQ(raw[i].type, SHPT_NULL);
                    continue;
                }
                EXPECT_EQ(raw[i].type, target);
                // An M type always has its M section; a Z type has it when the source had measures.
                const bool withM = FormatHasM(target) || (FormatHasZ(target) && was.measured);
                // An SHPT_ARCZ record of one part and two vertices, for example, must be 44 + 4 +
                // 32 + 32 = 112 bytes without measures and 144 with them.
                EXPECT_EQ(raw[i].length, FormatLength(target, is.partStarts.size(), is.x.size(), withM));
                EXPECT_EQ(is.x, was.x);
                EXPECT_EQ(is.y, was.y);
                if (FormatHasZ(target)) {
                    // A source without Z must come out with zeros: a vector made from a size alone
                    // is filled with 0.0.
                    EXPECT_EQ(is.z, FormatHasZ(was.type) ? was.z : std::vector<double>(was.x.size()));
                }
                if (FormatHasM(target)) {
                    ASSERT_TRUE(is.measured);
                    // Where the source had no measures, each vertex must carry the no-data value,
                    // not zero, which would read as a real measure.
                    EXPECT_EQ(is.m, was.measured ? was.m : std::vector<double>(was.x.size(), kNoDataMeasure));
                }
            }
        }
    }
}

// Set the measure after the vertices are in place: the count is taken from x, so m always gets one
// value per vertex.
Shape WithMeasure(Shape s, double m) {
    s.m.assign(s.x.size(), m);
    return s;
}

TEST(RecordKinds, GeometryATargetCanHoldIsKeptAndEveryOtherRecordIsCounted) {
    struct Case {
        const char* name;
        int fileType;
        std::vector<Shape> shapes;
        std::int32_t target;
        std::vector<int> writtenTypes;
        Lines log;
    };
    // This closing line stands in place of 正常終了 as soon as one record was replaced.
    const std::string replaced1 = "終了: 変換できないレコード 1 件を空のレコードにしました";
    // writtenTypes holds the type code expected for each output record: 0 for a null record,
    // otherwise the code of the target, such as 28 for SHPT_MULTIPOINTM.
    const Case cases[] = {
        {"point in a multipoint file",
         SHPT_MULTIPOINT,
         {MultiPointShape(SHPT_MULTIPOINT, 1), PointShape(SHPT_POINT, 2)},
         SHPT_MULTIPOINTM,
         {28, 28},
         {"処理中..2件", "正常終了"}},
        {"pointz in a multipointz file",
         SHPT_MULTIPOINTZ,
         {PointShape(SHPT_POINTZ, 2)},
         SHPT_MULTIPOINT,
         {8},
         {"処理中..1件", "正常終了"}},
        // Rebuilt records keep the measures they had.
        {"pointm in a multipointm file",
         SHPT_MULTIPOINTM,
         {PointShape(SHPT_POINTM, 2)},
         SHPT_MULTIPOINTM,
         {28},
         {"処理中..1件", "正常終了"}},
        {"multipointz of one measured vertex in a point file",
         SHPT_POINT,
         {WithMeasure(MultiPointShape(SHPT_MULTIPOINTZ, 3, 1), 42.5)},
         SHPT_POINTM,
         {21},
         {"処理中..1件", "正常終了"}},
        {"multipoint of one vertex in a point file",
         SHPT_POINT,
         {PointShape(SHPT_POINT, 1), MultiPointShape(SHPT_MULTIPOINTZ, 3, 1)},
         SHPT_POINTZ,
         {11, 11},
         {"処理中..2件", "正常終了"}},
        {"multipoint of three vertices in a point file",
         SHPT_POINT,
         {MultiPointShape(SHPT_MULTIPOINT, 3, 3), PointShape(SHPT_POINT, 1)},
         SHPT_POINT,
         {0, 1},
         {"処理中..2件",
          "レコード 0 の SHPT_MULTIPOINT は頂点が 3 個あり SHPT_POINT にできません（空のレコードを書き込みました）",
          replaced1}},
        // A point cannot be empty.
        {"multipoint without a vertex in a point file",
         SHPT_POINT,
         {PointShape(SHPT_POINT, 1), MultiPointShape(SHPT_MULTIPOINT, 3, 0)},
         SHPT_POINTZ,
         {11, 0},
         {"処理中..2件", "レコード 1 には頂点がありません（空のレコードを書き込みました）", replaced1}},
        {"polygon in an arc file",
         SHPT_ARC,
         {LineShape(SHPT_POLYGON, 1)},
         SHPT_ARCM,
         {23},
         {"処理中..1件", "正常終了"}},
        {"multipatch in a polygon file",
         SHPT_POLYGONZ,
         {LineShape(SHPT_MULTIPATCH, 1)},
         SHPT_ARC,
         {3},
         {"処理中..1件", "正常終了"}},
        {"arc in a point file, next to an unreadable record",
         SHPT_POINT,
         {LineShape(SHPT_ARC, 1), PointShape(SHPT_POINT, 1)},
         SHPT_POINT,
         {0, 1},
         {"処理中..2件", "レコード 0 のタイプ SHPT_ARC は SHPT_POINT にできません（空のレコードを書き込みました）",
          replaced1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The header gets fileType while each record keeps its own type, which is how a record of
        // another kind gets into the file.
        WriteMixedShapes(dir / "src", c.fileType, c.shapes);
        WriteBytes(dir / "src.dbf", "table");
        // The whole log is compared, so the order of the lines counts, and so does the absence of
        // any extra one.
        EXPECT_EQ(ConvertAs(c.target, dir / "src", dir / "out"), c.log);
        const ReadBack in = ReadShapes(dir / "src");
        const ReadBack out = ReadShapes(dir / "out");
        // A replaced record still takes its place. Table rows belong to shapes by position, so
        // dropping one would shift all rows after it.
        ASSERT_EQ(out.shapes.size(), c.writtenTypes.size());
        for (std::size_t i = 0; i < out.shapes.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            EXPECT_EQ(out.shapes[i].type, c.writtenTypes[i]);
            if (c.writtenTypes[i] == SHPT_NULL)
                continue;
            EXPECT_EQ(out.shapes[i].x, c.shapes[i].x);
            EXPECT_EQ(out.shapes[i].y, c.shapes[i].y);
            if (FormatHasM(c.target)) {
                const Shape& was = in.shapes[i];
                EXPECT_TRUE(out.shapes[i].measured);
                // The measured multipoint in a point file must give 42.5 here; a record without
                // measures gives the no-data value.
                EXPECT_EQ(out.shapes[i].m, was.measured ? was.m : std::vector<double>(was.x.size(), kNoDataMeasure));
            }
        }
        // A shapefile may hold only null records and records of its header's type. The raw bytes
        // are checked so that nothing the reader does can hide a stray type.
        for (const RawRecord& r : RawRecords(dir / "out.shp"))
            EXPECT_TRUE(r.type == SHPT_NULL || r.type == c.target);
    }
}

TEST(RecordKinds, UnreadableAndUnconvertibleRecordsShareTheLastLine) {
    TempDir dir;
    WriteMixedShapes(dir / "src", SHPT_ARC,
                     {LineShape(SHPT_ARC, 1), PointShape(SHPT_POINT, 2), LineShape(SHPT_ARC, 3)});
    WriteBytes(dir / "src.dbf", "table");
    // The last record's vertex count made absurd: shapelib cannot read it.
    const std::string shp = ReadBytes(dir / "src.shp");
    // Walk over the first two records by their stored lengths, so that the offset ends at the
    // header of the third.
    std::size_t at = 100;
    for (int i = 0; i < 2; ++i) {
        const auto b = [&](std::size_t k) { return static_cast<std::size_t>(static_cast<unsigned char>(shp[k])); };
        at += 8 + 2 * ((b(at + 4) << 24) | (b(at + 5) << 16) | (b(at + 6) << 8) | b(at + 7));
    }
    // Past the 8-byte record header come the type (4), the box (32) and the part count (4), so the
    // vertex count lies at 40. The bytes are little-endian for 2147483647.
    PatchBytes(dir / "src.shp", at + 8 + 40, std::string("\xff\xff\xff\x7f", 4));
    // Each problem is named in record order with an index from 0, and the last line counts the two
    // kinds separately.
    EXPECT_EQ(
        ConvertAs(SHPT_ARC, dir / "src", dir / "out"),
        (Lines{"処理中..3件", "レコード 1 のタイプ SHPT_POINT は SHPT_ARC にできません（空のレコードを書き込みました）",
               "レコード 2 を読み込めません（空のレコードを書き込みました）",
               "終了: 読み込めないレコード 1 件と変換できないレコード 1 件を空のレコードにしました"}));
}

// Ten records of a kind are named; from the eleventh on one line says that the
// rest are not shown, and the last line still counts them all.
TEST(RecordKinds, TenReplacedRecordsAreNamedAndTheRestAreCounted) {
    // Ten is the largest count that needs no notice; twelve leaves two records unnamed.
    for (const int count : {10, 12}) {
        SCOPED_TRACE(count);
        TempDir dir;
        std::vector<Shape> shapes;
        for (int i = 0; i < count; ++i)
            shapes.push_back(PointShape(SHPT_POINT, i));
        // Points cannot become arcs, so every record in this file is replaced and count is also
        // the expected total.
        WriteMixedShapes(dir / "src", SHPT_ARC, shapes);
        WriteBytes(dir / "src.dbf", "table");

        Lines expected{"処理中.." + std::to_string(count) + "件"};
        for (int i = 0; i < 10; ++i)
            expected.push_back("レコード " + std::to_string(i) +
                               " のタイプ SHPT_POINT は SHPT_ARC にできません（空のレコードを書き込みました）");
        // The notice comes once, after the tenth name, so the log has 12 lines for 10 records and
        // 13 for 12.
        if (count > 10)
            expected.push_back("（これ以降の変換できないレコードは表示しません）");
        expected.push_back("終了: 変換できないレコード " + std::to_string(count) + " 件を空のレコードにしました");
        EXPECT_EQ(ConvertAs(SHPT_ARC, dir / "src", dir / "out"), expected);
    }
}
