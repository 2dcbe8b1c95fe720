#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Fixtures.h"
#include "io/FileCopy.h"
#include "io/FileError.h"

using namespace korvel;
using namespace korvel::test;
namespace fs = std::filesystem;

namespace {

// A folder on another file system than the test folder (tmpfs), where the kernel
// does not copy between the two and the block copy does the work; nothing when
// there is none.
std::optional<fs::path> OtherFileSystem(const TempDir& dir) {
#ifdef _WIN32
    (void)dir;
    return std::nullopt; // no tmpfs
#else
    struct stat here {
    }, there{};
    if (stat(dir.path().c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        return std::nullopt;
    return fs::path("/dev/shm");
#endif
}

// Copies to `dir` and, where there is one, to another file system: both ways.
std::vector<std::string> Targets(const TempDir& dir, const std::string& name) {
    std::vector<std::string> targets{dir / name};
    if (const auto other = OtherFileSystem(dir))
        targets.push_back((*other / ("korvel-test-" + std::to_string(::getpid()) + "-" + name)).string());
    return targets;
}

} // namespace

// The kernel copies within a file system; across, the block copy does. Either way
// every byte arrives, whatever the size around the block and megabyte steps.
TEST(FileCopy, EveryByteArrivesByEitherWay) {
    const std::size_t sizes[] = {0, 1, 2047, 2048, 2049, 2 * 1024 * 1024 + 5};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        TempDir dir;
        const std::string bytes = PseudoRandomBytes(size, static_cast<std::uint32_t>(size) + 1);
        WriteBytes(dir / "table.dbf", bytes);
        for (const std::string& target : Targets(dir, "copy.dbf")) {
            SCOPED_TRACE(target);
            EXPECT_TRUE(CopyFileBytes(dir / "table.dbf", target));
            EXPECT_EQ(ReadBytes(target), bytes);
            fs::remove(target);
        }
    }
}

TEST(FileCopy, AnswerNoStopsAtTheNextMegabyte) {
    TempDir dir;
    WriteBytes(dir / "table.dbf", PseudoRandomBytes(3 * 1024 * 1024));
    int questions = 0;
    EXPECT_FALSE(CopyFileBytes(dir / "table.dbf", dir / "copy.dbf", {}, [&] { return ++questions < 2; }));
    EXPECT_EQ(questions, 2);
}

// A table that grows while it is copied (somebody appends to it) is copied as it
// was when opened: the copy ends.
TEST(FileCopy, AGrowingFileIsCopiedToTheSizeItHadWhenOpened) {
    TempDir dir;
    const std::string bytes = PseudoRandomBytes(3 * 1024 * 1024 + 5);
    for (const std::string& target : Targets(dir, "copy.dbf")) {
        SCOPED_TRACE(target);
        WriteBytes(dir / "table.dbf", bytes);
        int appended = 0;
        const auto appendAMegabyte = [&] {
            if (appended++ < 8)
                std::ofstream(dir / "table.dbf", std::ios::binary | std::ios::app) << std::string(1 << 20, 'g');
            return true;
        };
        EXPECT_TRUE(CopyFileBytes(dir / "table.dbf", target, {}, appendAMegabyte));
        EXPECT_GT(appended, 0);
        EXPECT_TRUE(ReadBytes(target) == bytes) << fs::file_size(target);
        fs::remove(target);
    }
}

// A table that another program cuts short or rewrites while it is copied is no
// table of one state: the copy throws, naming the source, whether the kernel or
// the block copy does the work.
TEST(FileCopy, AFileCutShortOrRewrittenWhileItIsCopiedThrows) {
    TempDir dir;
    const std::string bytes = PseudoRandomBytes(3 * 1024 * 1024 + 5);
    const auto cut = [&] { fs::resize_file(dir / "table.dbf", 1024 * 1024 + 7); };
    const auto rewrite = [&] {
        std::fstream(dir / "table.dbf", std::ios::binary | std::ios::in | std::ios::out) << "rewritten";
    };
    for (const auto& change : {std::function<void()>(cut), std::function<void()>(rewrite)})
        for (const std::string& target : Targets(dir, "copy.dbf")) {
            SCOPED_TRACE(target);
            WriteBytes(dir / "table.dbf", bytes);
            bool changed = false;
            const auto changeOnce = [&] {
                if (!std::exchange(changed, true))
                    change();
                return true;
            };
            try {
                CopyFileBytes(dir / "table.dbf", target, {}, changeOnce);
                ADD_FAILURE() << "copied " << fs::file_size(target) << " bytes";
            } catch (const SourceChanged& e) {
                EXPECT_EQ(e.path, dir / "table.dbf");
            }
            EXPECT_TRUE(changed);
            fs::remove(target);
        }
}

// A pipe, a device or a folder as the source fails at once, before anything is
// read: a pipe nobody writes to would hold the copy, a device feed it for ever.
// In a child process: the fault would be to wait.
TEST(FileCopy, OnlyARegularFileIsCopied) {
#ifdef _WIN32
    GTEST_SKIP() << "a FIFO and devices in a child process (fork): POSIX only";
#endif
    TempDir dir;
    ASSERT_TRUE(MakeFifo(dir / "pipe.dbf"));
    fs::create_directory(dir / "folder.dbf");
    struct Case {
        std::string from;
        int error;
    };
    const Case cases[] = {
        {dir / "pipe.dbf", ESPIPE}, {"/dev/zero", ESPIPE}, {"/dev/null", ESPIPE}, {dir / "folder.dbf", EISDIR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::string> lines = RunInChild({.timeoutSeconds = 5}, [&](RunLog& log) {
            try {
                CopyFileBytes(c.from, dir / "copy.dbf");
                log.append("copied");
            } catch (const FileError& e) {
                log.append(e.path() + ": " + std::to_string(e.code().value()));
            }
        });
        EXPECT_EQ(lines, std::vector<std::string>{c.from + ": " + std::to_string(c.error)});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_FALSE(fs::exists(dir / "copy.dbf"));
    }
}
