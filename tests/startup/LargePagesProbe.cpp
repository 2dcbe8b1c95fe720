// Restarts itself with large pages, then prints what it started with and what a
// program it starts would see. Every image of it says "image" first, so that the
// output counts the starts. With --launch it is a launcher first: it says
// "launcher" and starts itself (without --launch) as korvel's launcher starts the
// window.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "LargePages.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--launch") {
        std::printf("launcher\n");
        std::fflush(stdout);
        argv[1] = nullptr;
        korvel::StartWithLargePages("/proc/self/exe", argv);
        return 127;
    }
    std::printf("image\n");
    std::fflush(stdout);
    korvel::RestartWithLargePages(argv);
    // The environment this process image was started with (what glibc read).
    std::ifstream in("/proc/self/environ", std::ios::binary);
    const std::string initial{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string started;
    bool restarted = false;
    for (std::size_t at = 0; at < initial.size();) {
        const std::size_t end = initial.find('\0', at);
        const std::string entry = initial.substr(at, end - at);
        if (entry.rfind("GLIBC_TUNABLES=", 0) == 0)
            started = entry.substr(15);
        // Set only for the restart: this image is the restarted one.
        if (entry.rfind("KORVEL_GLIBC_TUNABLES_BEFORE_RESTART=", 0) == 0)
            restarted = true;
        at = end == std::string::npos ? initial.size() : end + 1;
    }
    const char* now = std::getenv("GLIBC_TUNABLES");
    // glibc may rewrite its copy of GLIBC_TUNABLES in place when it holds several
    // settings, so "started" is only telling for a single one.
    std::printf("restarted=%s\nstarted=%s\nnow=%s\n", restarted ? "yes" : "no", started.c_str(), now ? now : "(unset)");
    std::fflush(stdout);
    return std::system("printf 'child=%s\\n' \"${GLIBC_TUNABLES-(unset)}\"") == 0 ? 0 : 1;
}
