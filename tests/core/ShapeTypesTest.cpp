/*
 * Pins down the lookups between shape type codes, their names, their display texts and the types
 * each may be converted to. One table of named codes drives the round trip from code to name and
 * back, and a list of unnamed codes checks that the same lookups come back empty. The remaining
 * tests fix the order of the initial list and which source and target pairs fit.
 */
#include <gtest/gtest.h>

#include <climits>

#include "ShapeTypes.h"

using namespace korvel;

namespace {

// kNamed copies these lists while the file's globals are initialised in order of definition, so
// they must stay above it.
const std::vector<std::string> kPointList{"SHPT_POINT", "SHPT_POINTZ", "SHPT_POINTM"};
const std::vector<std::string> kArcList{"SHPT_ARC", "SHPT_ARCZ", "SHPT_ARCM"};
const std::vector<std::string> kMultiPointList{"SHPT_MULTIPOINT", "SHPT_MULTIPOINTZ", "SHPT_MULTIPOINTM"};
const std::vector<std::string> kArcAndPolygonList{"SHPT_ARC",     "SHPT_ARCZ",     "SHPT_ARCM",
                                                  "SHPT_POLYGON", "SHPT_POLYGONZ", "SHPT_POLYGONM"};

struct NamedCase {
    std::int32_t code;
    const char* name;
    std::vector<std::string> targets;
    // Empty for the null type alone, although its target list still holds its own name.
    std::optional<std::int32_t> targetCode;
    const char* kind; // as the batch box shows it beside the name
};

const NamedCase kNamed[] = {
    {0, "SHPT_NULL", {"SHPT_NULL"}, std::nullopt, "図形なし"},
    {1, "SHPT_POINT", kPointList, 1, "ポイント"},
    {3, "SHPT_ARC", kArcList, 3, "ライン"},
    {5, "SHPT_POLYGON", kArcAndPolygonList, 3, "ポリゴン"},
    {8, "SHPT_MULTIPOINT", kMultiPointList, 8, "マルチポイント"},
    {11, "SHPT_POINTZ", kPointList, 1, "ポイント・Z値"},
    {13, "SHPT_ARCZ", kArcList, 3, "ライン・Z値"},
    {15, "SHPT_POLYGONZ", kArcAndPolygonList, 3, "ポリゴン・Z値"},
    {18, "SHPT_MULTIPOINTZ", kMultiPointList, 8, "マルチポイント・Z値"},
    {21, "SHPT_POINTM", kPointList, 1, "ポイント・M値"},
    {23, "SHPT_ARCM", kArcList, 3, "ライン・M値"},
    {25, "SHPT_POLYGONM", kArcAndPolygonList, 3, "ポリゴン・M値"},
    {28, "SHPT_MULTIPOINTM", kMultiPointList, 8, "マルチポイント・M値"},
    {31, "SHPT_MULTIPATCH", kArcAndPolygonList, 3, "マルチパッチ"},
};

} // namespace

TEST(ShapeTypes, TargetShapeTypeIsZeroAtStartUp) { EXPECT_EQ(TargetShapeType, 0); }

TEST(ShapeTypes, EveryNamedCodeHasItsNameTargetListAndTargetCode) {
    for (const NamedCase& c : kNamed) {
        // A failed EXPECT lets the loop go on, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShapeTypeName(c.code), c.name);
        EXPECT_EQ(ShapeTypeCode(c.name), c.code);
        EXPECT_EQ(TargetTypeNames(c.code), c.targets);
        EXPECT_EQ(TargetTypeCode(c.code), c.targetCode);
        EXPECT_EQ(ShapeKindText(c.code), c.kind);
        // The brackets are full-width: SHPT_ARCZ has to give SHPT_ARCZ（ライン・Z値）.
        EXPECT_EQ(ShapeTypeLabel(c.name), std::string(c.name) + "（" + c.kind + "）");
        // Code 15 has target code 3, whose name SHPT_ARC must head its list; the null row has no
        // code to dereference.
        if (c.targetCode) {
            // The target code is the first entry and never carries Z or M.
            EXPECT_EQ(ShapeTypeName(*c.targetCode), c.targets.front());
        }
    }
}

TEST(ShapeTypes, UnnamedCodesHaveNoNameNoTargetsAndNoTargetCode) {
    // Holds every gap between 0 and 31, then values outside that range; -1 and -3 would pass for
    // named codes if the sign were dropped.
    const std::int32_t unnamed[] = {2,  4,  6,  7,  9,  10, 12, 14, 16, 17, 19,      20,     22,
                                    24, 26, 27, 29, 30, 32, -1, -3, 33, 99, INT_MAX, INT_MIN};
    for (std::int32_t code : unnamed) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ShapeTypeName(code), std::nullopt);
        EXPECT_TRUE(TargetTypeNames(code).empty());
        EXPECT_EQ(TargetTypeCode(code), std::nullopt);
        EXPECT_EQ(ShapeKindText(code), "");
    }
    // A text that names no type is shown as it is.
    EXPECT_EQ(ShapeTypeLabel("SHPT_POINTMZ"), "SHPT_POINTMZ");
    EXPECT_EQ(ShapeTypeLabel(""), "");
    EXPECT_EQ(ShapeTypeCode("SHPT_POINTMZ"), std::nullopt);
    // Names match only in their exact letter case.
    EXPECT_EQ(ShapeTypeCode("shpt_point"), std::nullopt);
    EXPECT_EQ(ShapeTypeCode(""), std::nullopt);
}

TEST(ShapeTypes, InitialListHoldsTheThirteenNamesInCodeOrderWithoutNull) {
    const std::vector<std::string> expected{"SHPT_POINT",     "SHPT_ARC",  "SHPT_POLYGON",  "SHPT_MULTIPOINT",
                                            "SHPT_POINTZ",    "SHPT_ARCZ", "SHPT_POLYGONZ", "SHPT_MULTIPOINTZ",
                                            "SHPT_POINTM",    "SHPT_ARCM", "SHPT_POLYGONM", "SHPT_MULTIPOINTM",
                                            "SHPT_MULTIPATCH"};
    EXPECT_EQ(InitialTypeNames(), expected);
}

TEST(ShapeTypes, TargetFitsSourceOnlyWithinItsFamilyList) {
    struct Case {
        std::int32_t source, target;
        bool fits;
    };
    // Fitting is not symmetric: 15 may become 3, but 13 may not become 5. Multipatch (31) is only
    // a source, and 0 does not fit even itself, though its list names it.
    const Case cases[] = {
        {13, 3, true},  {13, 13, true}, {13, 23, true},  {13, 1, false}, {13, 5, false}, {15, 3, true},  {15, 25, true},
        {15, 8, false}, {31, 5, true},  {31, 31, false}, {21, 1, true},  {21, 11, true}, {21, 3, false}, {28, 8, true},
        {28, 1, false}, {0, 0, false},  {5, 0, false},   {2, 3, false},  {3, 2, false},  {1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " -> " + std::to_string(c.target));
        EXPECT_EQ(IsTargetTypeOf(c.source, c.target), c.fits);
    }
}
