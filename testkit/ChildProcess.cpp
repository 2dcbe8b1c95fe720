/*
 * Forks so that a body can be killed, limited or stripped of root without touching the test
 * process. What happened comes back through the wait status and, for RunInChild, through a report
 * file that the child writes and the parent reads after the child has ended. The child leaves by
 * _exit, so it never runs the destructors and exit handlers it inherited from the parent.
 */
#include "ChildProcess.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "MemoryControls.h"
#include "TempDir.h"

namespace korvel::test {

namespace fs = std::filesystem;

#ifdef _WIN32

// Windows has no fork(), no file size limit and no setuid(): the tests that need a
// child skip themselves there.
std::vector<std::string> RunInChild(const ChildOptions&, const std::function<void(RunLog&)>&) {
    throw std::runtime_error("RunInChild: no child processes on Windows");
}

bool KilledAtFileStep(const std::function<void()>&, const std::function<bool(const FileStep&)>&, bool,
                      const FileStepHook&) {
    throw std::runtime_error("KilledAtFileStep: no child processes on Windows");
}

#else

bool KilledAtFileStep(const std::function<void()>& body, const std::function<bool(const FileStep&)>& stop,
                      bool hardLinks, const FileStepHook& fail) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The order matters: stop is asked before anything else, so a hard link step can be the
        // one killed at, and fail sees only the steps that neither rule has taken.
        SetFileStepHook([&](const FileStep& step) {
            // SIGKILL cannot be caught: no destructor or handler runs, and the files stay as the
            // steps so far left them.
            if (stop(step))
                raise(SIGKILL);
            if (!hardLinks && step.kind == FileStepKind::HardLink)
                return std::make_error_code(std::errc::operation_not_permitted);
            return fail ? fail(step) : std::error_code();
        });
        body();
        // Reached when stop picked no step; a normal exit makes the parent return false.
        _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::vector<std::string> RunInChild(const ChildOptions& options, const std::function<void(RunLog&)>& body) {
    TempDir scratch;
    const std::string report = scratch / "lines";
    if (options.unprivileged && geteuid() == 0) {
        // The child as "nobody" must still reach its files.
        fs::permissions(scratch.path(), fs::perms::all);
    }
    const pid_t pid = fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        MemoryRunLog log;
        std::string tail;
        if (options.unprivileged && geteuid() == 0) {
            // The group goes first, since after setuid the process may no longer change it.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
        }
        if (options.fileSizeLimit >= 0) {
            // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail
            // with EFBIG, which the body can then handle.
            std::signal(SIGXFSZ, SIG_IGN);
            // Only the soft limit is lowered. The hard one stays unlimited, so that even an
            // unprivileged child can raise the soft one again for the report.
            rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(4);
        }
        try {
            body(log);
        } catch (const std::system_error& e) {
            tail = "exception: " + std::to_string(e.code().value());
        }
        // The report is written with the limit lifted: it must not be cut short.
        rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &none);
        std::ofstream out(report);
        for (const std::string& line : log.lines)
            out << line << '\n';
        if (!tail.empty())
            out << tail << '\n';
        // Closed by hand because _exit would not flush the stream, and so that a failed write
        // shows in the exit code.
        out.close();
        _exit(out ? 0 : 5);
    }
    int status = 0;
    if (options.timeoutSeconds > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
        // With WNOHANG, 0 means the child is still running.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid, SIGKILL);
                // Collects the killed child, which would otherwise remain as a zombie.
                waitpid(pid, &status, 0);
                return {"timed out"};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else {
        waitpid(pid, &status, 0);
    }
    // Covers death by a signal as well as the exit codes 3, 4 and 5 above. The number is the raw
    // wait status: on Linux, exit code 3 shows as 768.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("child failed with status " + std::to_string(status));
    std::vector<std::string> lines;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

#endif

} // namespace korvel::test
