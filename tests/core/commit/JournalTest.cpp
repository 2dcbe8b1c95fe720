#include <gtest/gtest.h>

#include <string>

#include "commit/Journal.h"

namespace korvel {
namespace {

TEST(JournalTest, OnlyAWholeJournalIsTaken) {
    const Journal journal{
        "line\nbreak \xE6\xB2\xB3\xE5\xB7\x9D",
        {{".prj", Journal::Action::Remove}, {".dbf", Journal::Action::Replace}, {".shp", Journal::Action::Create}}};
    const std::string text = journal.encode();
    EXPECT_EQ(Journal::Decode(text), journal);
    EXPECT_FALSE(Journal::IsCutShort(text));
    for (std::size_t cut = 0; cut + 1 < text.size(); ++cut) {
        EXPECT_EQ(Journal::Decode(text.substr(0, cut)), std::nullopt) << cut;
        EXPECT_TRUE(Journal::IsCutShort(text.substr(0, cut))) << cut;
    }
    for (const std::string& bad :
         {text + "more\n", std::string("korvel journal 2") + text.substr(16),
          text.substr(0, text.find("remove")) + "rename .prj\n" + text.substr(text.find("replace"))})
        EXPECT_EQ(Journal::Decode(bad), std::nullopt) << bad;
    // Whole but not understood, cut short or not: never taken for cut short.
    for (const std::string& unknown :
         {std::string("korvel journal 2\n"), text.substr(0, text.find("remove")) + "remove .qml\n",
          text.substr(0, text.find("remove")) + "create .sh\n", text + "more\n"})
        EXPECT_FALSE(Journal::IsCutShort(unknown)) << unknown;
}

} // namespace
} // namespace korvel
