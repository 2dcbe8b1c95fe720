// A new pair written through ShapeWriter: the index readied beforehand for a
// number of records changes nothing of what is written, whether fewer records
// come than were expected, as many, or more.

#include <gtest/gtest.h>

#include <shapefil.h>

#include <string>
#include <vector>

#include "Fixtures.h"
#include "shapefile/ShapeWriter.h"

namespace korvel {
namespace {

using test::ReadBytes;
using test::TempDir;

std::vector<test::Shape> Records(int count) {
    std::vector<test::Shape> records;
    for (int i = 0; i < count; ++i)
        records.push_back(i % 7 == 3 ? test::NullShape() : test::LineShape(SHPT_ARCZ, i * 1.5, 1 + i % 3, 2 + i % 4));
    return records;
}

TEST(ShapeWriterTest, ExpectedRecordsWriteWhatShapelibAloneWrites) {
    struct Case {
        const char* name;
        int before; // records appended before the count is given
        int expected;
        int records;
    };
    const Case cases[] = {
        {"no count given", 0, 0, 5},
        {"a count below zero", 0, -1, 4},
        {"as many as expected", 0, 300, 300},
        {"fewer than expected", 0, 200000, 5},
        {"more than expected", 0, 3, 250},
        {"the count given after some records", 120, 1000, 180},
        {"no records", 0, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<test::Shape> records = Records(c.records);
        test::WriteShapes(dir / "plain", SHPT_ARCZ, records);
        {
            ShapeWriter writer(dir / "told", SHPT_ARCZ);
            ASSERT_TRUE(writer.isOpen());
            for (int i = 0; i < c.records; ++i) {
                if (i == c.before)
                    writer.expectRecords(c.expected);
                ASSERT_TRUE(writer.append(*test::MakeObject(records[i]))) << "record " << i;
            }
            if (c.records == 0)
                writer.expectRecords(c.expected);
            EXPECT_TRUE(writer.close());
        }
        for (const char* ext : {".shp", ".shx"}) {
            const std::string want = ReadBytes(dir / (std::string("plain") + ext));
            EXPECT_GE(want.size(), 100u) << ext;
            EXPECT_TRUE(ReadBytes(dir / (std::string("told") + ext)) == want) << ext;
        }
    }
}

} // namespace
} // namespace korvel
