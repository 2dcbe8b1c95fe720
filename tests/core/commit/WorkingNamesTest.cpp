#include <gtest/gtest.h>

#include <string>

#include "commit/WorkingNames.h"
#include "os/FileSystem.h"

namespace korvel {
namespace {

// The working names are part of the files on disk: a later version, and Korvel
// on the other system, must find a dead run's journal under the same name.
TEST(WorkingNamesTest, NamesComeFromTheSetNameInUpperCase) {
    const struct {
        const char* layer;
        const char* prefix;
    } cases[] = {
        {"d/Lakes", "d/~korvel-2cff970325225657"}, {"d/LAKES", "d/~korvel-2cff970325225657"},
        {"d/lakes", "d/~korvel-2cff970325225657"}, {"d/ｌａｋｅｓ", "d/~korvel-ca6abe966f22af92"},
        {"d/café", "d/~korvel-c8ea2894a3479a09"},  {"d/CAFÉ", "d/~korvel-c8ea2894a3479a09"},
        {"d/東京", "d/~korvel-2f3c04f1ff1b2daf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        const WorkingNames names(c.layer);
        EXPECT_EQ(names.journalFile(), std::string(c.prefix) + ".journal");
        EXPECT_EQ(names.lockFile(), std::string(c.prefix) + ".lock");
        EXPECT_EQ(names.newFile(".shp"), std::string(c.prefix) + "-new.shp");
    }
    // Korvel 0.1's names where the file system compares names byte for byte.
    const auto spelled = WorkingNames("d/Lakes").spelledNames();
    if (os::kWindowsPaths) {
        EXPECT_FALSE(spelled);
    } else {
        ASSERT_TRUE(spelled);
        EXPECT_EQ(spelled->journalFile(), "d/~korvel-180dd5f7c10e5357.journal");
        EXPECT_FALSE(WorkingNames("d/LAKES").spelledNames());
        EXPECT_FALSE(WorkingNames("d/東京").spelledNames());
    }
}

} // namespace
} // namespace korvel
