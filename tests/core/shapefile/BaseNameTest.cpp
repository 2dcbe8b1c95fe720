#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "Fixtures.h"
#include "shapefile/PathExtension.h"

using namespace korvel;
using korvel::test::RestoreLocale;

namespace {

struct Case {
    std::string path;
    PathStyle style;
    std::string base;
};

// 表 in Shift-JIS: its trail byte is 0x5C, the code of "\".
const std::string kHyouSjis = "\x95\x5C";

} // namespace

TEST(BaseName, OnlyOneSetExtensionIsEverCut) {
    const Case cases[] = {
        {"C:\\data\\roads.shp", PathStyle::Windows, "C:\\data\\roads"},
        {"/data/roads.shp", PathStyle::Posix, "/data/roads"},
        {"/data/roads.SHX", PathStyle::Posix, "/data/roads"},
        {"/data/roads.Dbf", PathStyle::Posix, "/data/roads"},
        // A dot in the stem belongs to the name: "roads.v2" is a set of its own.
        {"/data/roads.v2.shp", PathStyle::Posix, "/data/roads.v2"},
        {"/data/roads.v2", PathStyle::Posix, "/data/roads.v2"},
        {"/data/a.b.c.SHP", PathStyle::Posix, "/data/a.b.c"},
        {"/data/.hidden.shp", PathStyle::Posix, "/data/.hidden"},
        {"/data/x..shp", PathStyle::Posix, "/data/x."},
        {"/data/roads_v1.2", PathStyle::Posix, "/data/roads_v1.2"},
        // Other files of a set, and other extensions, are not set names.
        {"/data/roads.prj", PathStyle::Posix, "/data/roads.prj"},
        {"/data/roads.shp.xml", PathStyle::Posix, "/data/roads.shp.xml"},
        {"/data/roads.shpx", PathStyle::Posix, "/data/roads.shpx"},
        // Cut once: the rest is the name.
        {"/data/x.shp.shp", PathStyle::Posix, "/data/x.shp"},
        {"/data.v1/roads", PathStyle::Posix, "/data.v1/roads"},
        {"/data.shp/roads", PathStyle::Posix, "/data.shp/roads"},
        {"D:\\gis.shp\\rivers", PathStyle::Windows, "D:\\gis.shp\\rivers"},
        {"D:rivers.shp", PathStyle::Windows, "D:rivers"},
        // "\" and ":" are ordinary characters of a POSIX file name.
        {"D:\\gis\\rivers.shp", PathStyle::Posix, "D:\\gis\\rivers"},
        {"a.shp:c", PathStyle::Posix, "a.shp:c"},
        {"a.shp:c", PathStyle::Windows, "a.shp:c"},
        {"rivers.", PathStyle::Posix, "rivers."},
        {"/data/", PathStyle::Posix, "/data/"},
        {"", PathStyle::Posix, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SetBaseName(c.path, c.style), c.base);
    }
}

// What a name box or a batch row keeps for a chosen file is cut again by whoever
// opens the set: it must still name the chosen set then.
TEST(BaseName, AChosenNameNamesTheSameSetWhenCutAgain) {
    const Case cases[] = {
        {"/data/roads.shp", PathStyle::Posix, "/data/roads"},
        {"/data/roads.v2.shp", PathStyle::Posix, "/data/roads.v2"},
        {"/data/roads.v2", PathStyle::Posix, "/data/roads.v2"},
        {"/data/x.shp.shp", PathStyle::Posix, "/data/x.shp.shp"},
        {"/data/x.dbf.SHX", PathStyle::Posix, "/data/x.dbf.SHX"},
        {"/data/x.shp", PathStyle::Posix, "/data/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string chosen = ChosenBaseName(c.path, c.style);
        EXPECT_EQ(chosen, c.base);
        EXPECT_EQ(SetBaseName(chosen, c.style), SetBaseName(c.path, c.style));
    }
}

// The locale is made by the test set-up (localedef) and found through LOCPATH.
TEST(BaseName, TrailByteOfAShiftJisCharacterIsNeverASeparator) {
    RestoreLocale restore;
#ifdef _WIN32
    // Windows' Japanese code page.
    ASSERT_NE(std::setlocale(LC_CTYPE, ".932"), nullptr);
#else
    ASSERT_NE(std::setlocale(LC_CTYPE, "ja_JP.SJIS"), nullptr) << "the ja_JP.SJIS locale was not generated";
#endif
    const Case cases[] = {
        // Byte by byte, the 0x5C of 表 would end the folder just before ".shp".
        {"D:\\gis\\" + kHyouSjis + ".shp", PathStyle::Windows, "D:\\gis\\" + kHyouSjis},
        {"D:\\" + kHyouSjis + "\\rivers.shp", PathStyle::Windows, "D:\\" + kHyouSjis + "\\rivers"},
        {"D:\\gis\\a." + kHyouSjis + ".shp", PathStyle::Windows, "D:\\gis\\a." + kHyouSjis},
        {"D:\\gis\\a." + kHyouSjis, PathStyle::Windows, "D:\\gis\\a." + kHyouSjis},
        {"C:\\" + kHyouSjis + ".shp\\x", PathStyle::Windows, "C:\\" + kHyouSjis + ".shp\\x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SetBaseName(c.path, c.style), c.base);
    }
}

TEST(BaseName, Utf8NamesKeepTheirBytes) {
    RestoreLocale restore;
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_EQ(SetBaseName("/データ/河川.shp", PathStyle::Posix), "/データ/河川");
    EXPECT_EQ(SetBaseName("/データ/道路.2024.shp", PathStyle::Posix), "/データ/道路.2024");
    EXPECT_EQ(SetBaseName("/データ.v1/河川", PathStyle::Posix), "/データ.v1/河川");
}
