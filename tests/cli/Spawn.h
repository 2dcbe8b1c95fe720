#pragma once

// Runs korvel-convert as a child process with its output captured.

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvel::test {

struct SpawnOptions {
    // Standard error goes to a pseudo-terminal (read back like a pipe), so that
    // the program takes it for a terminal.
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
    int exitCode = -1;  // -1 when ended by a signal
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
    explicit Child(const std::vector<std::string>& args, SpawnOptions options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // Bytes the program wrote to a stalled standard output that wait for a reader.
    int stdoutPending() const;
    // Reads both streams to their end and waits for the child.
    Finished wait();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    SpawnOptions options_;
};

inline Finished RunConvert(const std::vector<std::string>& args, SpawnOptions options = {}) {
    return Child(args, options).wait();
}

} // namespace korvel::test
