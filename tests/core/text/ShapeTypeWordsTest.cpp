// The words a type's tip gives: what the type holds, as a GIS user says it.

#include <gtest/gtest.h>

#include <string>

#include "ShapeTypes.h"
#include "text/ShapeTypeWords.h"

using namespace korvel;

// Goes from name to code to words, so a failure can come from either ShapeTypeCode or
// ShapeTypeKind; the trace gives the name being tried.
TEST(ShapeTypeWords, EachNamedTypeSaysItsKind) {
    const std::pair<const char*, const char*> cases[] = {
        {"SHPT_NULL", "図形なし"},
        {"SHPT_POINT", "ポイント"},
        {"SHPT_ARC", "ライン"},
        {"SHPT_POLYGON", "ポリゴン"},
        {"SHPT_MULTIPOINT", "マルチポイント"},
        {"SHPT_POINTZ", "ポイント（Z値）"},
        {"SHPT_ARCZ", "ライン（Z値）"},
        {"SHPT_POLYGONZ", "ポリゴン（Z値）"},
        {"SHPT_MULTIPOINTZ", "マルチポイント（Z値）"},
        {"SHPT_POINTM", "ポイント（M値）"},
        {"SHPT_ARCM", "ライン（M値）"},
        {"SHPT_POLYGONM", "ポリゴン（M値）"},
        {"SHPT_MULTIPOINTM", "マルチポイント（M値）"},
        {"SHPT_MULTIPATCH", "マルチパッチ（Z値）"},
    };
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        const auto code = ShapeTypeCode(name);
        // Must stay an ASSERT: the next line dereferences code. A name without a code ends the
        // whole test, including the loop over InitialTypeNames below.
        ASSERT_TRUE(code);
        EXPECT_EQ(ShapeTypeKind(*code), kind);
    }
    // Every name the lists can hold has words.
    for (const std::string& name : InitialTypeNames())
        EXPECT_FALSE(ShapeTypeKind(*ShapeTypeCode(name)).empty()) << name;
}

TEST(ShapeTypeWords, CodesWithoutANameHaveNone) {
    // These fall in gaps beside real shapefile codes: 2 between point (1) and arc (3), 30 and 32
    // around multipatch (31), and -1 below null (0).
    for (const int code : {2, 9, 30, 32, -1})
        EXPECT_EQ(ShapeTypeKind(code), "") << code;
}
