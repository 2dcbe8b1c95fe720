// What a preview reads of a set: its facts (type, counts, extent, coordinate
// system, code page, file sizes), every record once, and the set as a reader of
// it must see it (a dead run's commit played back first). It writes nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include "Fixtures.h"
#include "commit/Journal.h"
#include "commit/WorkingNames.h"
#include "preview/BatchedRead.h"
#include "preview/PreviewRead.h"

namespace korvel {
namespace {

using namespace korvel::test;

// The records as the reader hands them on: index and vertex count, by pass.
struct Collect : PreviewSink {
    bool sawOpened = false;
    SetFacts openedFacts;
    std::vector<std::pair<int, int>> full;
    std::vector<int> samples;
    int stopAfter = -1;
    void opened(const SetFacts& facts) override {
        sawOpened = true;
        openedFacts = facts;
    }
    bool record(int index, const SHPObject& record, bool sample) override {
        if (sample) {
            samples.push_back(index);
            return true;
        }
        full.emplace_back(index, record.nVertices);
        return stopAfter < 0 || static_cast<int>(full.size()) < stopAfter;
    }
};

Shape Square(double x, double y, double side) {
    Shape s;
    s.type = SHPT_POLYGONZ;
    s.partStarts = {0};
    s.x = {x, x, x + side, x + side, x};
    s.y = {y, y + side, y + side, y, y};
    s.z = {1, 2, 3, 4, 1};
    s.m = {0, 0, 0, 0, 0};
    return s;
}

Shape Empty(int type) {
    Shape s;
    s.type = type;
    return s;
}

const char* const kJgd2011Zone9 =
    "PROJCS[\"JGD2011 / Japan Plane Rectangular CS IX\",GEOGCS[\"JGD2011\",DATUM[\"Japanese_Geodetic_Datum_2011\","
    "SPHEROID[\"GRS 1980\",6378137,298.257222101]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
    "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",36],PARAMETER[\"central_meridian\","
    "139.833333333333],PARAMETER[\"scale_factor\",0.9999],PARAMETER[\"false_easting\",0],PARAMETER[\"false_northing\","
    "0],UNIT[\"metre\",1]]";
const char* const kJgd2011Geographic =
    "GEOGCS[\"GCS_JGD_2011\",DATUM[\"D_JGD_2011\",SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

TEST(PreviewReadTest, FactsOfAJapaneseSurveySet) {
    TempDir dir;
    const std::string base = dir / "区画";
    // Two squares, two null records, one record without a vertex.
    WriteShapes(base, SHPT_POLYGONZ,
                {Square(-5000, 12000, 100), NullShape(), Square(-4800, 12400, 50), Empty(SHPT_POLYGONZ), NullShape()});
    WriteBytes(base + ".dbf", std::string(200, ' '));
    WriteBytes(base + ".prj", kJgd2011Zone9);
    WriteBytes(base + ".cpg", "932\r\n");
    Collect sink;
    const PreviewReadResult read = ReadForPreview(base, sink);
    ASSERT_TRUE(read.opened);
    const SetFacts& facts = read.facts;
    EXPECT_EQ(facts.shapeType, SHPT_POLYGONZ);
    EXPECT_EQ(facts.recordCount, 5);
    EXPECT_TRUE(facts.recordsCounted);
    EXPECT_EQ(facts.nullRecords, 2);
    EXPECT_EQ(facts.emptyRecords, 1);
    EXPECT_EQ(facts.unreadableRecords, 0);
    EXPECT_DOUBLE_EQ(facts.lower[0], -5000);
    EXPECT_DOUBLE_EQ(facts.upper[0], -4750);
    EXPECT_DOUBLE_EQ(facts.lower[1], 12000);
    EXPECT_DOUBLE_EQ(facts.upper[1], 12450);
    EXPECT_DOUBLE_EQ(facts.lower[2], 1);
    EXPECT_DOUBLE_EQ(facts.upper[2], 4);
    EXPECT_TRUE(facts.hasCoordinateSystem);
    EXPECT_EQ(facts.coordinateSystemName, "JGD2011 / Japan Plane Rectangular CS IX");
    EXPECT_FALSE(facts.geographic);
    EXPECT_EQ(facts.coordinateSystemText, kJgd2011Zone9);
    EXPECT_TRUE(facts.hasCodePage);
    EXPECT_EQ(facts.codePage, "932");
    EXPECT_TRUE(facts.hasAttributes);
    ASSERT_EQ(facts.files.size(), 5u);
    for (const SetFacts::File& file : facts.files) {
        SCOPED_TRACE(file.extension);
        EXPECT_TRUE(file.exists);
        EXPECT_EQ(file.path, base + file.extension);
        EXPECT_EQ(file.size, ReadBytes(file.path).size());
    }
    // Before any record: the header's part, not yet the counts.
    ASSERT_TRUE(sink.sawOpened);
    EXPECT_FALSE(sink.openedFacts.recordsCounted);
    EXPECT_EQ(sink.openedFacts.recordCount, 5);
    EXPECT_EQ(sink.openedFacts.coordinateSystemName, facts.coordinateSystemName);
    // Every record once, in order (the null ones too); too few for a sparse pass.
    EXPECT_EQ(sink.full, (std::vector<std::pair<int, int>>{{0, 5}, {1, 0}, {2, 5}, {3, 0}, {4, 0}}));
    EXPECT_TRUE(sink.samples.empty());
}

TEST(PreviewReadTest, ASetWithoutTableOrSidecarsSaysSo) {
    TempDir dir;
    const std::string base = dir / "points";
    WriteShapes(base, SHPT_POINT, {PointShape(SHPT_POINT, 1), PointShape(SHPT_POINT, 2)});
    Collect sink;
    const PreviewReadResult read = ReadForPreview(base, sink);
    ASSERT_TRUE(read.opened);
    EXPECT_FALSE(read.facts.hasAttributes);
    EXPECT_FALSE(read.facts.hasCoordinateSystem);
    EXPECT_FALSE(read.facts.hasCodePage);
    ASSERT_EQ(read.facts.files.size(), 5u);
    EXPECT_TRUE(read.facts.files[0].exists);
    EXPECT_TRUE(read.facts.files[1].exists);
    EXPECT_FALSE(read.facts.files[2].exists);
    EXPECT_FALSE(read.facts.files[3].exists);
    EXPECT_FALSE(read.facts.files[4].exists);
    EXPECT_EQ(read.facts.nullRecords + read.facts.emptyRecords, 0);
}

TEST(PreviewReadTest, AMissingSetIsRefusedAsBrowseRefusesIt) {
    TempDir dir;
    Collect sink;
    const PreviewReadResult read = ReadForPreview(dir / "gone", sink);
    EXPECT_FALSE(read.opened);
    ASSERT_FALSE(read.failure.empty());
    EXPECT_EQ(read.failure[0], "..cannot open " + (dir / "gone"));
    EXPECT_FALSE(sink.sawOpened);
}

TEST(PreviewReadTest, ALargeSetIsSampledFirstThenReadWhole) {
    TempDir dir;
    const std::string base = dir / "many";
    {
        ShapeFileBuilder builder(base, SHPT_POINT);
        for (int i = 0; i < 1000; ++i)
            builder.add(PointShape(SHPT_POINT, i));
    }
    Collect sink;
    PreviewReadOptions options;
    options.samples = 100;
    const PreviewReadResult read = ReadForPreview(base, sink, options);
    ASSERT_TRUE(read.opened);
    // Spread over the whole set, before any record of the full pass.
    ASSERT_EQ(sink.samples.size(), 100u);
    EXPECT_EQ(sink.samples.front(), 0);
    EXPECT_GE(sink.samples.back(), 980);
    ASSERT_EQ(sink.full.size(), 1000u);
    EXPECT_EQ(sink.full.back().first, 999);
    EXPECT_TRUE(read.facts.recordsCounted);

    // A sink that stops the reading: no counts claimed.
    Collect stopping;
    stopping.stopAfter = 10;
    const PreviewReadResult stopped = ReadForPreview(base, stopping, options);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopping.full.size(), 10u);
    EXPECT_FALSE(stopped.facts.recordsCounted);
}

// A run that died in the middle of its commit left its journal: the preview puts
// the earlier set back before it reads, as 参照 does, and then shows that set.
TEST(PreviewReadTest, ADeadRunsCommitIsPlayedBackBeforeTheSetIsRead) {
    TempDir dir;
    const std::string base = dir / "set";
    WriteShapes(base, SHPT_ARC, {LineShape(SHPT_ARC, 1), LineShape(SHPT_ARC, 2)});
    const std::string earlierTable = PseudoRandomBytes(300, 7);
    WriteBytes(base + ".dbf", earlierTable);
    const WorkingNames names(base);
    std::filesystem::rename(base + ".dbf", names.backupFile(".dbf"));
    WriteBytes(base + ".dbf", "the dead run's new table");
    WriteBytes(names.journalFile(), Journal{"set", {{".dbf", Journal::Action::Replace}}, std::nullopt}.encode());
    WriteBytes(names.lockFile(), "");
    Collect sink;
    const PreviewReadResult read = ReadForPreview(base, sink);
    ASSERT_TRUE(read.opened) << (read.failure.empty() ? "" : read.failure.back());
    EXPECT_EQ(ReadBytes(base + ".dbf"), earlierTable);
    EXPECT_FALSE(std::filesystem::exists(names.journalFile()));
    EXPECT_EQ(read.facts.files[2].size, earlierTable.size());
    EXPECT_EQ(sink.full.size(), 2u);
}

TEST(PreviewReadTest, CoordinateSystemNames) {
    struct Case {
        const char* wkt;
        bool found;
        const char* name;
        bool geographic;
    };
    const Case cases[] = {
        {kJgd2011Zone9, true, "JGD2011 / Japan Plane Rectangular CS IX", false},
        {kJgd2011Geographic, true, "GCS_JGD_2011", true},
        // Written by other tools: a byte order mark, a line break, lower case.
        {"\xEF\xBB\xBFgeogcs[\"Tokyo\",DATUM[\"D_Tokyo\"]]\r\n", true, "Tokyo", true},
        {"GEOGCRS[\"JGD2011\",DATUM[\"Japanese Geodetic Datum 2011\"]]", true, "JGD2011", true},
        {"PROJCRS[\"JGD2011 / UTM zone 54N\",BASEGEOGCRS[\"JGD2011\"]]", true, "JGD2011 / UTM zone 54N", false},
        // Not a coordinate system we can name.
        {"", false, "", false},
        {"LOCAL_CS[\"site grid\"]", false, "", false},
        {"PROJCSX[\"not a keyword\"]", false, "", false},
        {"GEOGCS[no name]", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wkt);
        const std::optional<CoordinateSystem> system = ParseCoordinateSystem(c.wkt);
        ASSERT_EQ(system.has_value(), c.found);
        if (!system)
            continue;
        EXPECT_EQ(system->name, c.name);
        EXPECT_EQ(system->geographic, c.geographic);
    }
}

} // namespace
} // namespace korvel

namespace korvel {
namespace {

// The same reading on a thread of its own: every record once, in order, with
// its vertices, each batch of one pass; given up half way, it ends at once.
TEST(PreviewReadTest, ABatchedReadHandsOverWhatTheReadingReads) {
    TempDir dir;
    const std::string base = dir / "lines";
    {
        ShapeFileBuilder builder(base, SHPT_ARCZ);
        for (int i = 0; i < 3000; ++i)
            builder.add(i % 10 == 3 ? NullShape() : LineShape(SHPT_ARCZ, i, 2, 3 + i % 5));
    }
    Collect direct;
    ASSERT_TRUE(ReadForPreview(base, direct).opened);
    PreviewReadOptions options;
    options.samples = 500;
    std::vector<std::pair<int, int>> full;
    int samples = 0;
    bool opened = false;
    double lastX = 0;
    {
        BatchedRead read(base, options);
        for (;;) {
            BatchedRead::Item item = read.next();
            if (item.kind == BatchedRead::Item::Kind::End) {
                EXPECT_TRUE(item.result.opened);
                EXPECT_EQ(item.result.facts.nullRecords, 300);
                break;
            }
            if (item.kind == BatchedRead::Item::Kind::Opened) {
                opened = true;
                EXPECT_EQ(item.facts.recordCount, 3000);
                continue;
            }
            const RecordBatch& batch = *item.batch;
            ASSERT_GT(batch.size(), 0u);
            for (std::size_t n = 0; n < batch.size(); ++n) {
                ASSERT_EQ(batch.entry(n).sample, batch.entry(0).sample) << "a batch of two passes";
                const SHPObject record = batch.object(n);
                if (batch.entry(n).sample) {
                    ++samples;
                    continue;
                }
                full.emplace_back(record.nShapeId, record.nVertices);
                if (record.nVertices > 0)
                    lastX = record.padfX[record.nVertices - 1];
            }
            read.giveBack(std::move(item.batch));
        }
        EXPECT_EQ(read.next().kind, BatchedRead::Item::Kind::End);
    }
    EXPECT_TRUE(opened);
    EXPECT_EQ(samples, 500);
    EXPECT_EQ(full, direct.full);
    EXPECT_EQ(lastX, LineShape(SHPT_ARCZ, 2999, 2, 3 + 2999 % 5).x.back());

    // Given up after its first batch: the reading stops, nothing waits.
    BatchedRead abandoned(base, options);
    EXPECT_EQ(abandoned.next().kind, BatchedRead::Item::Kind::Opened);
}

} // namespace
} // namespace korvel
