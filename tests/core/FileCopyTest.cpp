#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>

#include "FileCopy.h"
#include "Fixtures.h"

using namespace korvel;
using namespace korvel::test;

// The kernel copies regular files; from a pipe, where it cannot, the block copy
// does. Either way every byte arrives, whatever the size around the block and
// megabyte steps.
TEST(FileCopy, EveryByteArrivesByEitherWay) {
    const std::size_t sizes[] = {0, 1, 2047, 2048, 2049, 2 * 1024 * 1024 + 5};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        TempDir dir;
        const std::string bytes = PseudoRandomBytes(size, static_cast<std::uint32_t>(size) + 1);
        WriteBytes(dir / "table.dbf", bytes);
        EXPECT_TRUE(CopyFileBytes(dir / "table.dbf", dir / "copy.dbf"));
        EXPECT_EQ(ReadBytes(dir / "copy.dbf"), bytes);

        if (!kHaveFifos)
            continue;
        ASSERT_TRUE(MakeFifo(dir / "pipe.dbf"));
        std::thread writer([&] { WriteBytes(dir / "pipe.dbf", bytes); });
        EXPECT_TRUE(CopyFileBytes(dir / "pipe.dbf", dir / "from-pipe.dbf"));
        writer.join();
        EXPECT_EQ(ReadBytes(dir / "from-pipe.dbf"), bytes);
    }
}

TEST(FileCopy, AnswerNoStopsAtTheNextMegabyte) {
    TempDir dir;
    WriteBytes(dir / "table.dbf", PseudoRandomBytes(3 * 1024 * 1024));
    int questions = 0;
    EXPECT_FALSE(CopyFileBytes(dir / "table.dbf", dir / "copy.dbf", {}, [&] { return ++questions < 2; }));
    EXPECT_EQ(questions, 2);
}
