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

TEST(BaseName, ExtensionIsCutAtTheLastDotAfterEverySeparator) {
    const Case cases[] = {
        {"C:\\data\\roads.shp", PathStyle::Windows, "C:\\data\\roads"},
        {"/data/roads.shp", PathStyle::Posix, "/data/roads"},
        {"/data/roads.v2.shp", PathStyle::Posix, "/data/roads.v2"},
        {"/data/roads.v2", PathStyle::Posix, "/data/roads"},
        {"/data.v1/roads", PathStyle::Posix, "/data.v1/roads"},
        {"D:\\gis.v1\\rivers", PathStyle::Windows, "D:\\gis.v1\\rivers"},
        {"D:rivers.shp", PathStyle::Windows, "D:rivers"},
        {"D:.\\rivers", PathStyle::Windows, "D:.\\rivers"},
        // "\" and ":" are ordinary characters of a POSIX file name.
        {"D:\\gis.v1\\rivers", PathStyle::Posix, "D:\\gis"},
        {"a.b:c", PathStyle::Posix, "a"},
        {"a.b:c", PathStyle::Windows, "a.b:c"},
        {"rivers.", PathStyle::Posix, "rivers"},
        {"/data/", PathStyle::Posix, "/data/"},
        {"", PathStyle::Posix, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RemoveExtension(c.path, c.style), c.base);
    }
}

// The locale is made by the test set-up (localedef) and found through LOCPATH.
TEST(BaseName, TrailByteOfAShiftJisCharacterIsNeverASeparator) {
    RestoreLocale restore;
    const std::string path = "D:\\gis\\a." + kHyouSjis;

    // Byte by byte, the 0x5C of 表 looks like a separator and hides the extension.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    EXPECT_EQ(RemoveExtension(path, PathStyle::Windows), path);

#ifdef _WIN32
    // Windows' Japanese code page.
    ASSERT_NE(std::setlocale(LC_CTYPE, ".932"), nullptr);
#else
    ASSERT_NE(std::setlocale(LC_CTYPE, "ja_JP.SJIS"), nullptr) << "the ja_JP.SJIS locale was not generated";
#endif
    const Case cases[] = {
        {path, PathStyle::Windows, "D:\\gis\\a"},
        {"D:\\" + kHyouSjis + "\\rivers.shp", PathStyle::Windows, "D:\\" + kHyouSjis + "\\rivers"},
        {"D:\\data.v1\\" + kHyouSjis, PathStyle::Windows, "D:\\data.v1\\" + kHyouSjis},
        {"C:\\" + kHyouSjis + "." + kHyouSjis + "\\x", PathStyle::Windows,
         "C:\\" + kHyouSjis + "." + kHyouSjis + "\\x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RemoveExtension(c.path, c.style), c.base);
    }
}

TEST(BaseName, Utf8NamesKeepTheirBytes) {
    RestoreLocale restore;
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_EQ(RemoveExtension("/データ/河川.shp", PathStyle::Posix), "/データ/河川");
    EXPECT_EQ(RemoveExtension("/データ.v1/河川", PathStyle::Posix), "/データ.v1/河川");
}
