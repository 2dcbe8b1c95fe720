/*
 * Checks that a group record survives encoding and decoding, and that unreadable text is told
 * apart: a beginning of a valid record is cut short, while text holding a wrong line is neither
 * taken nor cut short.
 */
#include <gtest/gtest.h>

#include <string>

#include "commit/GroupRecord.h"

namespace korvel {
namespace {

// The largest 64-bit token, and names whose newline would break a line-based text if written raw.
const GroupRecord kRecord{18446744073709551615u, {"roads", "line\nbreak \xE6\xB2\xB3\xE5\xB7\x9D", "a.b"}};

// A record cut short was never named by a journal (the journals come after it is
// synced): every beginning of one is told as such, the whole one is taken.
TEST(GroupRecordTest, EveryBeginningIsCutShortAndOnlyTheWholeIsTaken) {
    const std::string text = kRecord.encode();
    EXPECT_EQ(GroupRecord::Decode(text), kRecord);
    EXPECT_FALSE(GroupRecord::IsCutShort(text));
    // Starts at the empty text, which counts as cut short too.
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        EXPECT_EQ(GroupRecord::Decode(text.substr(0, cut)), std::nullopt) << cut;
        EXPECT_TRUE(GroupRecord::IsCutShort(text.substr(0, cut))) << cut;
    }
}

TEST(GroupRecordTest, OnlyTheLinesKorvelWritesAreUnderstood) {
    const std::string head = "korvel group 1\ntoken 7\n";
    // Names are the hex of their bytes: 61 is "a", 2e2e is "..", 612f62 is "a/b".
    const struct {
        const char* why;
        std::string text;
    } cases[] = {
        {"another version", "korvel group 2\ntoken 7\nset 61\nend\n"},
        {"no token", "korvel group 1\nset 61\nend\n"},
        {"a token with a leading zero", "korvel group 1\ntoken 07\nset 61\nend\n"},
        {"no set", head + "end\n"},
        {"one set twice", head + "set 61\nset 61\nend\n"},
        {"a set up a folder", head + "set 2e2e\nend\n"},
        {"a set in another folder", head + "set 612f62\nend\n"},
        {"a set with NUL", head + "set 610062\nend\n"},
        {"an odd digit", head + "set 616\nend\n"},
        {"a line Korvel never writes", head + "set 61\nmore 62\nend\n"},
        {"a line after the last", head + "set 61\nend\nset 62\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(GroupRecord::Decode(c.text), std::nullopt) << c.text;
        // Decode gives nullopt for a mere beginning too, so only this check separates the two.
        EXPECT_FALSE(GroupRecord::IsCutShort(c.text)) << c.text;
    }
}

// A journal names its group by record name and token, and a later record can reuse the name.
TEST(GroupRecordTest, TokensDiffer) { EXPECT_NE(GroupRecord::NewToken(), GroupRecord::NewToken()); }

} // namespace
} // namespace korvel
