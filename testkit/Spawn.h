#pragma once

// Runs a program (korvel-convert, as the test's build names it) as a child
// process with its output captured.

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <string>
#include <vector>

namespace korvel::test {

// Whether a child's standard error can be a terminal that is read back: a
// pseudo-terminal on POSIX; Windows' pseudo consoles are not used here.
#ifdef _WIN32
inline constexpr bool kTerminalForChild = false;
#else
inline constexpr bool kTerminalForChild = true;
#endif

struct SpawnOptions {
    // Standard error goes to a pseudo-terminal (read back like a pipe), so that
    // the program takes it for a terminal. POSIX only (kTerminalForChild).
    bool stderrTerminal = false;
    // Standard output is a pipe whose reader has already gone.
    bool stdoutClosed = false;
    // Standard output is a pipe of one page that nobody reads: the program waits in
    // its write once the pipe is full.
    bool stdoutStalled = false;
    // wait() kills a child still running after this many seconds (0: never).
    int timeoutSeconds = 0;
};

struct Finished {
    int exitCode = -1;  // -1 when ended by a signal (POSIX)
    int termSignal = 0; // the signal that ended it, if any
    bool timedOut = false;
    std::string out;
    std::string err;
    // Standard output / error split at "\n".
    std::vector<std::string> outLines() const;
    std::vector<std::string> errLines() const;
};

class Child {
public:
    // `args` without the program name.
    Child(const std::string& program, const std::vector<std::string>& args, SpawnOptions options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

#ifndef _WIN32
    pid_t pid() const { return pid_; }
    // Bytes the program wrote to a stalled standard output that wait for a reader.
    int stdoutPending() const;
#endif
    // Reads both streams to their end and waits for the child.
    Finished wait();

private:
#ifdef _WIN32
    void* process_ = nullptr;
    void* outRead_ = nullptr;
    void* errRead_ = nullptr;
#else
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
#endif
    SpawnOptions options_;
};

#ifdef KORVEL_CONVERT
// korvel-convert: the test program that runs it defines KORVEL_CONVERT as its path.
inline Finished RunConvert(const std::vector<std::string>& args, SpawnOptions options = {}) {
    return Child(KORVEL_CONVERT, args, options).wait();
}
#endif

} // namespace korvel::test
