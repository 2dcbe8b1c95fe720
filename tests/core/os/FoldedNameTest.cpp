#include <gtest/gtest.h>

#include <string>

#include "os/FileSystem.h"

namespace korvel {
namespace {

// Names read from the disk (a journal's set name) are compared with the set's
// own through their folding: a byte sequence that is no UTF-8, or not UTF-8's
// shortest form, must never fold into another character, least of all a dot, a
// separator or NUL, or a planted name could stand for "../x" there.
TEST(FoldedNameTest, OnlyShortestFormUtf8IsFolded) {
    using namespace std::string_literals;
    const struct {
        std::string name;
        std::string folded;
        bool utf8;
    } cases[] = {
        {"lakes", "LAKES", true},
        {"café", "CAFÉ", true},
        {"ｌａｋｅ", "ＬＡＫＥ", true},
        {"東京", "東京", true},
        {"\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80X", true}, // four bytes, U+1F600
        // Overlong forms of ".", "/" and NUL: kept byte for byte.
        {"\xC0\xAE\xC0\xAE", "\xC0\xAE\xC0\xAE", false},
        {"a\xC0\xAF"
         "b",
         "A\xC0\xAF"
         "B",
         false},
        {"a\xC0\x80", "A\xC0\x80", false},
        {"\xE0\x80\xAE", "\xE0\x80\xAE", false},
        {"\xF0\x80\x80\xAE", "\xF0\x80\x80\xAE", false},
        // An overlong "é" (U+00E9 in three bytes) is not "É".
        {"\xE0\x83\xA9", "\xE0\x83\xA9", false},
        // A surrogate, beyond U+10FFFF, a cut sequence, a Shift-JIS name.
        {"\xED\xA0\x80", "\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80", false},
        {"a\xC3", "A\xC3", false},
        {"\x93\x8C\x8B\x9E"
         "a",
         "\x93\x8C\x8B\x9E"
         "A",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folded = os::FoldedName(c.name);
        // Windows names are UTF-16: what is no UTF-8 becomes U+FFFD on the way.
        if (os::kWindowsPaths && !c.utf8)
            EXPECT_EQ(folded.find_first_of(".\\/"s + '\0'), std::string::npos);
        else
            EXPECT_EQ(folded, c.folded);
    }
    EXPECT_NE(os::FoldedName("\xC0\xAE\xC0\xAE/x"), os::FoldedName("../x"));
    EXPECT_NE(os::FoldedName("a\xC0\x80"), os::FoldedName("a\0"s));
}

} // namespace
} // namespace korvel
