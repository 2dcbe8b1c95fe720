// A signal that arrives while a set is committed: the commit finishes, and the
// set counts as written. (I36)

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Arguments.h"
#include "Console.h"
#include "ConvertCommand.h"
#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "ShapeTypes.h"
#include "commit/FileSteps.h"
#include "commit/SetRecovery.h"
#include "commit/WorkingNames.h"
#include "os/FileSystem.h"
#include "platform/Interrupt.h"

using namespace korvel;
using namespace korvel::test;

namespace {

// Converts `sources` (into `into`) in this process with SIGTERM raised just before
// the commit of the set named `signalled` moves its geometry file into place, and
// exits with korvel-convert's status. Run under EXPECT_EXIT: the signal stays
// heard for the rest of the process.
[[noreturn]] void ConvertWithSignalInCommit(const std::string& into, const std::vector<std::string>& sources,
                                            const std::string& signalled) {
    cli::Arguments args;
    args.mode = cli::Mode::Batch;
    args.into = into;
    args.sources = sources;
    cli::CatchInterrupts();
    SetFileStepHook([&](const FileStep& step) {
        if (step.kind == FileStepKind::Replace && step.to == into + "/" + signalled + ".shp")
            std::raise(SIGTERM);
        return std::error_code();
    });
    std::FILE* sink = std::tmpfile();
    cli::Console console(sink, sink, false, false);
    std::exit(cli::RunCommand(args, console));
}

} // namespace

TEST(InterruptedCommit, ExitsZeroOnlyWhenEverySetWasWritten) {
#ifdef _WIN32
    GTEST_SKIP() << "raises SIGTERM, which korvel-convert hears as a console event on Windows";
#else
    TempDir dir;
    const std::string into = (dir.path() / "out").string();
    struct Case {
        int firstRecords; // a set of more records than a group takes commits on its own
        const char* signalled;
        int status;
        bool secondWritten;
    };
    const int alone = ConversionGroup::kLargestRecordCount + 1;
    // During the last set's commit: everything was written. During the first's,
    // when it commits alone: that one is written, the second never starts. During
    // the commit of a group that holds both: both are written, nothing was stopped.
    for (const Case& c : {Case{alone, "b", cli::kExitDone, true}, Case{alone, "a", cli::kExitFailed, false},
                          Case{2, "a", cli::kExitDone, true}}) {
        SCOPED_TRACE(std::string(c.signalled) + " of a set of " + std::to_string(c.firstRecords) + " records");
        std::vector<std::string> sources;
        for (const char* name : {"a", "b"}) {
            const std::string base = (dir.path() / name).string();
            std::vector<Shape> shapes;
            for (int i = 0; i < (name[0] == 'a' ? c.firstRecords : 2); ++i)
                shapes.push_back(LineShape(SHPT_ARCZ, i + 1));
            WriteShapes(base, SHPT_ARCZ, shapes);
            WriteBytes(base + ".dbf", PseudoRandomBytes(200));
            sources.push_back(base + ".shp");
        }
        std::filesystem::remove_all(into);
        std::filesystem::create_directories(into);
        EXPECT_EXIT(ConvertWithSignalInCommit(into, sources, c.signalled), testing::ExitedWithCode(c.status), "");
        EXPECT_TRUE(ReadShapes(into + "/a").opened);
        EXPECT_EQ(ReadShapes(into + "/b").opened, c.secondWritten);
    }
#endif
}

// A reader that waits for a live run's commit (the lock held, a journal there)
// gives up the moment a signal is heard: refused as being replaced, instead of
// waiting on. Here the other run lets go soon after; a reader still waiting would
// then take the lock and find the journal it cannot read. (I34)
TEST(InterruptedCommit, ASignalEndsTheWaitForAnotherRunsCommit) {
#ifdef _WIN32
    GTEST_SKIP() << "raises SIGTERM, which korvel-convert hears as a console event on Windows";
#else
    TempDir dir;
    const std::string set = (dir.path() / "out").string();
    WriteShapes(set, SHPT_POINT, {PointShape(SHPT_POINT, 1)});
    WriteBytes(set + ".dbf", PseudoRandomBytes(100));
    const WorkingNames names(set);
    WriteBytes(names.journalFile(), "not a journal Korvel wrote\n");
    EXPECT_EXIT(
        {
            bool busy = false;
            std::error_code error;
            auto other = os::FileLock::TryAcquire(names.lockFile(), std::nullopt, busy, error);
            if (!other)
                std::exit(2);
            // The other run's lock is another open file than the reader's.
            std::thread lettingGo([&other] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                other.reset();
            });
            cli::CatchInterrupts();
            std::raise(SIGTERM);
            const auto refusal = RecoverSet(set);
            lettingGo.join();
            std::exit(refusal && refusal->why == RecoveryRefusal::Why::CommitRunning ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
#endif
}
