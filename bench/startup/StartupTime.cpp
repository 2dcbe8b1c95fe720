// korvel-startup-time: how long a window program takes from its start to its first
// painted frame, beside another program, on the X display in $DISPLAY.
//
//   korvel-startup-time [--rounds N] PROGRAM [ARG ...] -- OTHER [ARG ...]
//
// Each run starts the program and waits for the first damage the X server reports
// on the screen (the root window and everything on it): the first time the program
// put pixels on the screen. Qt's windows have no background that the server paints
// itself, so that is the program's own first frame. The program is then ended and
// the next started, the two in turns A B B A ..., after one untimed run of each.
// Prints min / median / max of each and the ratio of the medians (first / other).
// Meant for a display of its own (xvfb-run), with no window manager and nothing
// else drawing.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "korvel-startup-time: %s\n", message.c_str());
    std::exit(2);
}

class Screen {
public:
    Screen() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            Die("cannot connect to the display in DISPLAY");
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_damage_id);
        if (!extension || !extension->present)
            Die("the display has no DAMAGE extension");
        damageEvent_ = extension->first_event + XCB_DAMAGE_NOTIFY;
        xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(
            connection_, xcb_damage_query_version(connection_, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr);
        std::free(version);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        damage_ = xcb_generate_id(connection_);
        xcb_damage_create(connection_, damage_, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(connection_);
    }
    ~Screen() { xcb_disconnect(connection_); }

    // Forgets what was drawn so far, so that the next drawing is reported again.
    void forget() {
        xcb_damage_subtract(connection_, damage_, XCB_NONE, XCB_NONE);
        xcb_flush(connection_);
        xcb_aux_sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
            std::free(event);
    }

    // Waits for the next drawing on the screen; false after `limit`.
    bool waitForDrawing(Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool drawn = (event->response_type & 0x7f) == damageEvent_;
                std::free(event);
                if (drawn)
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()));
            if (xcb_connection_has_error(connection_))
                Die("lost the display");
        }
    }

private:
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_damage_damage_t damage_ = 0;
    std::uint8_t damageEvent_ = 0;
};

// Seconds from the start of `args` to its first frame.
double TimeToFirstFrame(Screen& screen, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    screen.forget();
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        Die("cannot start " + args.front());
    const bool drawn = screen.waitForDrawing(std::chrono::seconds(20));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!drawn)
        Die(args.front() + " drew nothing within 20 s");
    return seconds;
}

struct Spread {
    double min, median, max;
};

Spread Summarize(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return {values.front(), n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.back()};
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 11;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--rounds") == 0) {
        rounds = std::atoi(argv[2]);
        first = 3;
    }
    std::vector<std::string> a, b;
    std::vector<std::string>* into = &a;
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0 && into == &a)
            into = &b;
        else
            into->push_back(argv[i]);
    }
    if (a.empty() || b.empty() || rounds < 1) {
        std::fputs("usage: korvel-startup-time [--rounds N] PROGRAM [ARG ...] -- OTHER [ARG ...]\n", stderr);
        return 2;
    }
    Screen screen;
    TimeToFirstFrame(screen, a); // untimed: the page cache and the X server warmed
    TimeToFirstFrame(screen, b);
    std::vector<double> timesA, timesB;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            timesA.push_back(TimeToFirstFrame(screen, a));
            timesB.push_back(TimeToFirstFrame(screen, b));
        } else {
            timesB.push_back(TimeToFirstFrame(screen, b));
            timesA.push_back(TimeToFirstFrame(screen, a));
        }
    }
    const Spread sa = Summarize(timesA);
    const Spread sb = Summarize(timesB);
    std::printf("start to first frame, %d rounds A B B A ...; milliseconds min / median / max\n", rounds);
    std::printf("  A %-40s %6.1f / %6.1f / %6.1f\n", a.front().c_str(), sa.min * 1e3, sa.median * 1e3, sa.max * 1e3);
    std::printf("  B %-40s %6.1f / %6.1f / %6.1f\n", b.front().c_str(), sb.min * 1e3, sb.median * 1e3, sb.max * 1e3);
    std::printf("  A/B %.2f\n", sa.median / sb.median);
    return 0;
}
