#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#endif

#include "Fixtures.h"
#include "os/FileSystem.h"

namespace korvel {
namespace {

using namespace korvel::test;

// A journal tells the files of a set by their records: what a commit does to a
// file (a second name, a move, new permissions) must leave its record as it was,
// and a file written or put in its place must not have it.
TEST(FileRecordTest, MovesKeepARecordAndWritesChangeIt) {
    TempDir dir;
    WriteBytes(dir / "a.dbf", "earlier");
    const auto earlier = os::RecordOf(dir / "a.dbf");
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->size, 7u);

    ASSERT_FALSE(os::HardLink(dir / "a.dbf", dir / "b.dbf"));
    EXPECT_EQ(os::RecordOf(dir / "b.dbf"), earlier);
    ASSERT_FALSE(os::Replace(dir / "b.dbf", dir / "c.dbf"));
    fs::permissions(dir.path() / "c.dbf", fs::perms::owner_read);
    EXPECT_EQ(os::RecordOf(dir / "c.dbf"), earlier);
    EXPECT_EQ(os::RecordOf(dir / "b.dbf"), std::nullopt);

    // The same size written again is told by its time or its number.
    WriteBytes(dir / "d.dbf", "earlier");
    EXPECT_NE(os::RecordOf(dir / "d.dbf"), earlier);
    ASSERT_FALSE(os::Replace(dir / "d.dbf", dir / "a.dbf"));
    EXPECT_NE(os::RecordOf(dir / "a.dbf"), earlier);

    std::FILE* open = os::OpenFile(dir / "c.dbf", "rb");
    ASSERT_TRUE(open);
    EXPECT_EQ(os::RecordOfOpen(open), earlier);
    std::fclose(open);
}

#ifndef _WIN32
TEST(FileRecordTest, ALinkHasARecordOfItsOwn) {
    TempDir dir;
    WriteBytes(dir / "a.dbf", "earlier");
    fs::create_symlink(dir.path() / "a.dbf", dir.path() / "link.dbf");
    fs::create_symlink(dir.path() / "gone.dbf", dir.path() / "dangling.dbf");
    EXPECT_NE(os::RecordOf(dir / "link.dbf"), os::RecordOf(dir / "a.dbf"));
    EXPECT_TRUE(os::RecordOf(dir / "dangling.dbf"));
    EXPECT_FALSE(os::RecordOf(dir / "gone.dbf"));
    // A local disk of the tests' temporary folder keeps its file numbers.
    EXPECT_TRUE(os::FileNumbersLast(dir.path().string()));
}
#endif

// One look at a name tells what KindOf tells and the record of the file behind
// it, with the identity IdentityOf gives: what a set found by its names is
// checked against later.
TEST(FileRecordTest, FactsAreTheKindAndTheRecordOfTheFileBehindTheName) {
    TempDir dir;
    WriteBytes(dir / "a.dbf", "seven b");
    fs::create_directory(dir.path() / "folder.dbf");
    struct Case {
        std::string name;
        os::FileKind kind;
        std::string recordOf; // whose record the facts hold; empty: none
    };
    std::vector<Case> cases{
        {"a.dbf", os::FileKind::Regular, "a.dbf"},
        {"folder.dbf", os::FileKind::Folder, "folder.dbf"},
        {"gone.dbf", os::FileKind::Missing, ""},
    };
#ifndef _WIN32
    fs::create_symlink(dir.path() / "a.dbf", dir.path() / "link.dbf");
    fs::create_symlink(dir.path() / "gone.dbf", dir.path() / "dangling.dbf");
    cases.push_back({"link.dbf", os::FileKind::Regular, "a.dbf"});
    cases.push_back({"dangling.dbf", os::FileKind::Missing, ""});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const os::FileFacts facts = os::FactsOf(dir / c.name);
        EXPECT_EQ(facts.kind, c.kind);
        EXPECT_EQ(facts.kind, os::KindOf(dir / c.name));
        EXPECT_EQ(facts.record.has_value(), !c.recordOf.empty());
        if (!facts.record || c.recordOf.empty())
            continue;
        EXPECT_EQ(facts.record, os::RecordOf(dir / c.recordOf));
        EXPECT_EQ(std::optional(facts.record->identity), os::IdentityOf(dir / c.name));
    }
    EXPECT_EQ(os::FactsOf(dir / "a.dbf").record->size, 7u);
}

// A source opened as a regular file tells its size and record as they were at
// the opening, and is an ordinary blocking file by then (the O_NONBLOCK that kept
// a pipe from holding open() is off again).
TEST(FileRecordTest, ARegularFileOpenedTellsItsRecord) {
    TempDir dir;
    WriteBytes(dir / "a.dbf", "eleven byte");
    std::uint64_t size = 0;
    std::optional<os::FileRecord> record;
    std::FILE* file = os::OpenRegularFile(dir / "a.dbf", "rb", size, record);
    ASSERT_TRUE(file);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(record, os::RecordOfOpen(file));
    EXPECT_EQ(record, os::FactsOf(dir / "a.dbf").record);
#ifndef _WIN32
    EXPECT_EQ(::fcntl(::fileno(file), F_GETFL) & O_NONBLOCK, 0);
#endif
    std::fclose(file);

    record.reset();
    errno = 0;
    EXPECT_EQ(os::OpenRegularFile(dir.path().string(), "rb", size, record), nullptr);
#ifndef _WIN32
    EXPECT_EQ(errno, EISDIR); // Windows refuses to open a folder as a file at all
#endif
    EXPECT_FALSE(record);
}

} // namespace
} // namespace korvel
