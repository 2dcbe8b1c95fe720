#include "platform/Platform.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>

#include "platform/Interrupt.h"

namespace korvel::cli {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void PrepareProcess() {
    // Base names are cut by the user's multibyte encoding, as in the window.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

namespace {

// Once interrupted, how long a line may wait for its reader.
constexpr int kGraceMs = 1000;

} // namespace

bool WriteText(std::FILE* stream, const std::string& text) {
    std::fflush(stream); // anything stdio still holds goes first
    const int fd = fileno(stream);
    std::size_t done = 0;
    while (done < text.size()) {
        // After Ctrl-C, a reader that does not take the line within the grace
        // time does not get it: the command is ending, and must not wait for ever.
        if (Interrupted()) {
            pollfd ready{fd, POLLOUT, 0};
            if (poll(&ready, 1, kGraceMs) != 1 || (ready.revents & POLLOUT) == 0)
                return false;
        }
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue; // a signal: looked at above
        return false; // EPIPE (the reader went away) or another failure
    }
    return true;
}

} // namespace korvel::cli
