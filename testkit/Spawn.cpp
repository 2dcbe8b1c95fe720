/*
 * Starts a program with its output and error streams redirected, and collects both, along with how
 * it ended. The constructor sets up the streams and starts the child, wait() drains them and reaps
 * it, and the destructor kills a child that was never waited for. The parent gives up its copies
 * of the write ends right after the start, because a reader sees the end of a pipe only when no
 * writer is left. Windows reads with two threads, other systems with one poll loop.
 */
#include "Spawn.h"

#ifdef _WIN32
#include <windows.h>

#include <thread>
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; the child is started with this process's
// environment.
extern char** environ;
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "os/FileSystem.h"

namespace korvel::test {

namespace {

#ifdef _WIN32
// Reads the last error itself, so no other system call may come between the failure and this one.
[[noreturn]] void Fail(const char* what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}
#else
// Takes the error from errno, which must still be that of the failed call.
[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }
#endif

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // Text after the last newline counts as a line, so "a\nb" and "a\nb\n" both give two. Blank
    // lines in between are kept.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

} // namespace

std::vector<std::string> Finished::outLines() const { return SplitLines(out); }
std::vector<std::string> Finished::errLines() const { return SplitLines(err); }

#ifdef _WIN32

namespace {

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& argument) {
    // An empty argument needs quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    // Backslashes are held back until the next character shows what they mean: before a quote, one
    // becomes three, while before a letter it stays one.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows, so trailing backslashes are doubled or they would escape it.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

void ReadAll(HANDLE pipe, std::string& sink) {
    char buffer[4096];
    DWORD n = 0;
    // Once the last write end is closed ReadFile fails, which is the normal way out of this loop.
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
        sink.append(buffer, n);
}

} // namespace

Child::Child(const std::string& program, const std::vector<std::string>& args, SpawnOptions options) {
    if (options.stderrTerminal || options.stdoutStalled)
        throw std::logic_error("no terminal or stalled pipe for a child on Windows");
    options_ = options;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outWrite = nullptr;
    HANDLE errWrite = nullptr;
    if (!CreatePipe(&outRead_, &outWrite, &inherit, 0) || !CreatePipe(&errRead_, &errWrite, &inherit, 0))
        Fail("CreatePipe");
    // Only the child's ends are inherited.
    SetHandleInformation(outRead_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead_, HANDLE_FLAG_INHERIT, 0);
    // A reader gone before the child starts: its very first write finds no reader,
    // however soon the child runs.
    if (options.stdoutClosed) {
        CloseHandle(outRead_);
        outRead_ = nullptr;
    }
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

    const std::wstring native = korvel::os::NativePath(program).native();
    std::wstring commandLine = Quoted(native);
    for (const std::string& arg : args)
        commandLine += L" " + Quoted(korvel::os::NativePath(arg).native());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(native.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &process);
    // Saved at once, since the CloseHandle calls below may overwrite it.
    const DWORD failure = GetLastError();
    // If these stayed open here, the reads in wait() would never end.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    if (!started) {
        SetLastError(failure);
        Fail("CreateProcessW");
    }
    CloseHandle(process.hThread);
    process_ = process.hProcess;
}

Child::~Child() {
    // wait() clears the handle, so only a child that was not waited for is killed here.
    if (process_) {
        TerminateProcess(process_, 9);
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
    }
    for (HANDLE pipe : {outRead_, errRead_})
        if (pipe)
            CloseHandle(pipe);
}

Finished Child::wait() {
    Finished result;
    // Both pipes at once, so that a child that fills one is never stuck on it.
    std::thread output([&] {
        if (outRead_)
            ReadAll(outRead_, result.out);
    });
    std::thread errors([&] {
        if (errRead_)
            ReadAll(errRead_, result.err);
    });
    // A child still running at the time-out is killed, which ends its pipes too.
    if (options_.timeoutSeconds > 0 &&
        WaitForSingleObject(process_, static_cast<DWORD>(options_.timeoutSeconds) * 1000) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 9);
        result.timedOut = true;
    }
    // The readers finish only at the end of their pipes, so both strings are complete from here
    // on.
    output.join();
    errors.join();
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process_, &code))
        Fail("GetExitCodeProcess");
    CloseHandle(process_);
    process_ = nullptr;
    result.exitCode = static_cast<int>(code);
    return result;
}

#else

Child::Child(const std::string& program, const std::vector<std::string>& args, SpawnOptions options)
    : options_(options) {
    int out[2];
    // With a terminal there is no write end to close later, and -1 marks that.
    int err[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of the child; the copies made on 1 and 2 do not
    // carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0)
        Fail("pipe2");
    // A reader gone before the child starts: its very first write finds no reader,
    // however soon the child runs (closed after the start, a child that ran first
    // could write its first line into the pipe and convert a set before it noticed).
    if (options.stdoutClosed) {
        close(out[0]);
        out[0] = -1;
    }
    // A small pipe that nobody reads fills quickly, so the child soon blocks in a write.
    if (options.stdoutStalled && fcntl(out[1], F_SETPIPE_SZ, 4096) < 0)
        Fail("F_SETPIPE_SZ");
    std::string terminal;
    if (options.stderrTerminal) {
        err[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (err[0] < 0 || grantpt(err[0]) != 0 || unlockpt(err[0]) != 0)
            Fail("posix_openpt");
        // ptsname returns a shared buffer, so the name is copied at once.
        terminal = ptsname(err[0]);
    } else if (pipe2(err, O_CLOEXEC) != 0) {
        Fail("pipe2");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its standard input meets the end at once instead of waiting on the test's
    // own.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (options.stderrTerminal)
        posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // These point into the strings of `argv`, which must not change or go away before the spawn.
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    // The child starts with default signal handling, whatever this process ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Ignored signals stay ignored across an exec, so they have to be reset by name.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (err[1] >= 0)
        close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    if (failed != 0) {
        // posix_spawn returns its error instead of setting errno, where Fail looks for it.
        errno = failed;
        Fail("posix_spawn");
    }
}

Child::~Child() {
    // Set to -1 by wait(). Otherwise the child is killed, then reaped so that no zombie is left.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {outFd_, errFd_})
        if (fd >= 0)
            close(fd);
}

// Counts the bytes written but not yet read, without taking them; -1 when there is no read end or
// the query fails.
int Child::stdoutPending() const {
    int pending = 0;
    if (outFd_ < 0 || ioctl(outFd_, FIONREAD, &pending) != 0)
        return -1;
    return pending;
}

Finished Child::wait() {
    Finished result;
    // A stalled output is left unread on purpose. poll skips an entry with a negative descriptor,
    // so the array keeps its two places.
    const int readOut = options_.stdoutStalled ? -1 : outFd_;
    pollfd fds[2] = {{readOut, POLLIN, 0}, {errFd_, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = (readOut >= 0) + (errFd_ >= 0);
    // The time runs from this call, not from the start of the child.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options_.timeoutSeconds);
    while (open > 0) {
        // -1 waits without limit, which also holds after the kill, when only the ends of the pipes
        // are awaited.
        int waitMs = -1;
        if (options_.timeoutSeconds > 0 && !result.timedOut) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Clamped at 0 because poll takes a negative time as no limit; a deadline already
            // passed is then noticed at once.
            waitMs = static_cast<int>(std::max<long long>(0, left.count()));
        }
        const int ready = poll(fds, 2, waitMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            Fail("poll");
        }
        if (ready == 0) { // out of time: the child's end closes its pipes
            kill(pid_, SIGKILL);
            result.timedOut = true;
            // Goes round again to collect what the child wrote before it was killed.
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up is reported even though only input was asked for, so any event leads to a
            // read, which tells data from the end.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // End of a pipe, or EIO once a terminal's last writer has gone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    if (options_.stdoutStalled && options_.timeoutSeconds > 0) {
        // Standard error may be closed before the end; the deadline still holds.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline && !result.timedOut) {
                kill(pid_, SIGKILL);
                result.timedOut = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else if (waitpid(pid_, &status, 0) != pid_) {
        Fail("waitpid");
    }
    // The system may give a reaped pid to another process, so the destructor must not signal it.
    pid_ = -1;
    // Only one of the two fields is set. A child killed at the time-out shows SIGKILL as its
    // signal and no exit code.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.termSignal = WTERMSIG(status);
    return result;
}

#endif

} // namespace korvel::test
