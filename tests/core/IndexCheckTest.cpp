/*
 * Checks that an index is accepted only if it holds its 100-byte header and the length claimed
 * there. The files are all zeros but for the claim at byte 24, and ShapeSet::Source turns a base
 * name into the index to check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Fixtures.h"
#include "IndexCheck.h"
#include "ShapeSet.h"

using namespace korvel;
using namespace korvel::test;

TEST(IndexCheck, IndexMustHoldWhatItsHeaderClaims) {
    struct Case {
        const char* name;
        std::size_t size;        // bytes of the .shx
        std::int32_t claimWords; // the header's file length, 16-bit words
        bool fits;
    };
    // Three records take 100 + 3 * 8 = 124 bytes, or 62 words; a claim of 66 words needs 132. The
    // last claim equals its file's 60 bytes, so only the incomplete header can refuse it.
    const Case cases[] = {
        {"empty layer", 100, 50, true},
        {"three records", 124, 62, true},
        {"claims fewer than it holds", 124, 50, true},
        {"claims one record more", 124, 66, false},
        {"claims 256 M records", 108, 50 + 4 * 256000000, false},
        {"negative claim", 124, -8, false},
        {"cut inside the header", 60, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string bytes(c.size, '\0');
        bytes.replace(24, 4, BigEndian32(c.claimWords).substr(0, std::min<std::size_t>(4, c.size - 24)));
        WriteBytes(dir / "layer.shx", bytes.substr(0, c.size));
        EXPECT_EQ(IndexClaimFitsFile(ShapeSet::Source(dir / "layer").indexFile), c.fits);
        EXPECT_EQ(IndexClaimFitsFile(ShapeSet::Source(dir / "layer.shp").indexFile), c.fits);
    }
}

TEST(IndexCheck, UpperCaseIndexIsFoundAndMissingIndexIsLeftToShapelib) {
    TempDir dir;
    std::string bytes(124, '\0');
    bytes.replace(24, 4, BigEndian32(1000));
    WriteBytes(dir / "ROADS.SHX", bytes);
    // A claim of 2000 bytes against 124 must fail, which proves the file was found: a missing
    // index gives true.
    EXPECT_FALSE(IndexClaimFitsFile(ShapeSet::Source(dir / "ROADS").indexFile));
    EXPECT_TRUE(IndexClaimFitsFile(ShapeSet::Source(dir / "missing").indexFile));
}
