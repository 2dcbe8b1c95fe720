// korvel on Linux: starts the window program (korvel-window) with large pages.
//
// The window restarts itself once to have glibc ask for large pages (see
// LargePages.h), and every start of it loads Qt and its libraries: the restart
// cost a tenth of its time to the first frame. This launcher loads none of them,
// so starting the window from here costs almost nothing, and the window then goes
// on without a restart. Arguments, standard streams and the exit status are the
// window's own.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "LargePages.h"

namespace {

// The folder this launcher was started from, with its final "/".
std::string OwnFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/') + 1);
}

} // namespace

int main(int, char** argv) {
    const std::string folder = OwnFolder();
    // Beside the launcher in the build tree; in its libexec folder once installed.
    for (const char* relative : {"korvel-window", KORVEL_WINDOW_FROM_BINDIR}) {
        const std::string program = folder + relative;
        if (access(program.c_str(), X_OK) == 0) {
            korvel::StartWithLargePages(program.c_str(), argv);
            std::fprintf(stderr, "korvel: %s: %s\n", program.c_str(), std::strerror(errno));
            return 127;
        }
    }
    std::fprintf(stderr, "korvel: korvel-window is not installed beside %s\n", folder.c_str());
    return 127;
}
