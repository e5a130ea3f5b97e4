// Measures from outside how long a program takes from exec to its first
// presented frame: starts it, watches the X display for its window named
// "Quorly" and for the first pixel of its side panel's fill (painted only
// by the frame that shows the ledger, never by the white frame before it),
// prints the time in milliseconds and ends the program.
//   quorly_first_frame [--idle] TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]
// With --idle it then waits until the program's CPU time stops growing and
// prints, after the time, the program's CPU time at the first frame and
// until idle (milliseconds) and its peak resident memory until then (MB).
// With --change X Y (which waits for idle too) it then puts the pointer on
// the window's point (X, Y) and, once the window is idle again, clicks
// there twice, as a user changes something (a register row's cleared dot)
// and changes it back, and prints after the rest how long each took to show
// on the screen: from the pointer's move to the first change of the pixels
// around the point (its hover), and from each click to theirs (the first
// change after the start, then another; milliseconds, -1 when nothing
// changed within 5 s). With --type X Y TEXT before --change it first, once
// idle, clicks the window's point (X, Y) (a text field, such as the
// register's search) and types TEXT there a key at a time, then waits
// until the window is idle again before it moves the pointer for the
// change: the change is then made with that text in the field.
// Exit status: 0 with the time printed, 1 when the frame didn't come in
// time or the program ended first.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int ignore_errors(Display*, XErrorEvent*) { return 0; }

// The first window below `w` whose name is `name`.
Window find_named(Display* d, Window w, const char* name) {
    char* wn = nullptr;
    if (XFetchName(d, w, &wn) && wn) {
        bool same = std::strcmp(wn, name) == 0;
        XFree(wn);
        if (same) return w;
    }
    Window root_return, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root_return, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i) found = find_named(d, children[i], name);
    if (children) XFree(children);
    return found;
}

// The colour of one pixel of the window as #RRGGBB, or -1 when it can't be
// read (not mapped yet).
long pixel(Display* d, Window w, int x, int y) {
    XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return -1;
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return static_cast<long>(p & 0xFFFFFF);
}

// The CPU time a process has used, user and system, in milliseconds.
double cpu_ms(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The fields after the command's name, which is in parentheses.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The peak resident memory of a process in MB.
double peak_rss_mb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

// The pixels of a small box of the window around (x, y), as the X server
// has them; empty when they can't be read.
std::string box(Display* d, Window w, int x, int y) {
    constexpr int R = 6;
    XImage* img = XGetImage(d, w, x - R, y - R, 2 * R + 1, 2 * R + 1, AllPlanes, ZPixmap);
    if (!img) return {};
    std::string out;
    for (int j = 0; j <= 2 * R; ++j) {
        for (int i = 0; i <= 2 * R; ++i) out += std::to_string(XGetPixel(img, i, j) & 0xFFFFFF) + ",";
    }
    XDestroyImage(img);
    return out;
}

// Milliseconds from now until the box around (x, y) differs from `before`;
// -1 after `limit_ms`.
template <class Clock>
double until_changed(Display* d, Window w, int x, int y, const std::string& before, double limit_ms) {
    const auto start = Clock::now();
    for (;;) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (ms > limit_ms) return -1;
        if (box(d, w, x, y) != before) return ms;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// The window's point (x, y) on the screen.
void to_screen(Display* d, Window w, int x, int y, int& sx, int& sy) {
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &sx, &sy, &child);
}

}  // namespace

int main(int argc, char** argv) {
    bool idle = argc > 1 && std::strcmp(argv[1], "--idle") == 0;
    if (idle) {
        --argc;
        ++argv;
    }
    // The text typed first, and where.
    const char* type_text = nullptr;
    int type_x = 0, type_y = 0;
    if (argc > 4 && std::strcmp(argv[1], "--type") == 0) {
        type_x = std::atoi(argv[2]);
        type_y = std::atoi(argv[3]);
        type_text = argv[4];
        argc -= 4;
        argv += 4;
    }
    const bool change = argc > 3 && std::strcmp(argv[1], "--change") == 0;
    if (type_text && !change) {
        std::fprintf(stderr, "--type goes with --change\n");
        return 2;
    }
    int change_x = 0, change_y = 0;
    if (change) {
        idle = true;
        change_x = std::atoi(argv[2]);
        change_y = std::atoi(argv[3]);
        argc -= 3;
        argv += 3;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s [--idle | [--type X Y TEXT] --change X Y] TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]\n",
                     argv[0]);
        return 2;
    }
    const double timeout = std::atof(argv[1]);
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(d);

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    auto elapsed_ms = [&] { return std::chrono::duration<double, std::milli>(clock::now() - start).count(); };

    // The side panel's fill, in its left margin near the bottom: nothing
    // else is ever painted there.
    const long SIDE_FILL = 0xEEEEEE;
    Window w = 0;
    int status = 1;
    double found_ms = -1;
    while (elapsed_ms() < timeout * 1000) {
        int wstatus;
        if (waitpid(child, &wstatus, WNOHANG) == child) {
            std::fprintf(stderr, "the program ended before its first frame\n");
            child = 0;
            break;
        }
        if (!w) w = find_named(d, root, "Quorly");
        if (w) {
            XWindowAttributes at;
            if (XGetWindowAttributes(d, w, &at) && at.map_state == IsViewable && at.height > 20 &&
                pixel(d, w, 3, at.height - 12) == SIDE_FILL) {
                found_ms = elapsed_ms();
                status = 0;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (status == 0 && idle) {
        // Idle: no more than 10 ms of CPU in each of two half seconds.
        const double at_first = cpu_ms(child);
        double last = at_first, peak = peak_rss_mb(child);
        auto until_idle = [&] {
            int quiet = 0;
            while (quiet < 2 && elapsed_ms() < timeout * 1000) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                const double now = cpu_ms(child);
                peak = peak_rss_mb(child);
                quiet = now - last <= 10 ? quiet + 1 : 0;
                last = now;
            }
        };
        until_idle();
        if (type_text) {
            // A click into the field, then the text a key at a time, as a
            // user types it (letters, digits, blanks and the period).
            int sx = 0, sy = 0;
            to_screen(d, w, type_x, type_y, sx, sy);
            XTestFakeMotionEvent(d, -1, sx, sy, CurrentTime);
            XFlush(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XFlush(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (const char* c = type_text; *c; ++c) {
                const KeySym sym = *c == ' ' ? XK_space : *c == '.' ? XK_period : static_cast<KeySym>(*c);
                const KeyCode code = XKeysymToKeycode(d, sym);
                if (!code) continue;
                XTestFakeKeyEvent(d, code, True, CurrentTime);
                XTestFakeKeyEvent(d, code, False, CurrentTime);
                XFlush(d);
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
            }
            until_idle();
        }
        if (!change) {
            std::printf("%.1f %.0f %.0f %.0f\n", found_ms, at_first, last, peak);
        } else {
            // The pointer comes onto the point from outside the window (the
            // screen's far corner).
            int sx = 0, sy = 0;
            const int screen = DefaultScreen(d);
            XTestFakeMotionEvent(d, -1, DisplayWidth(d, screen) - 1, DisplayHeight(d, screen) - 1, CurrentTime);
            XFlush(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::string before = box(d, w, change_x, change_y);
            to_screen(d, w, change_x, change_y, sx, sy);
            XTestFakeMotionEvent(d, -1, sx, sy, CurrentTime);
            XFlush(d);
            const double hover_ms = until_changed<clock>(d, w, change_x, change_y, before, 5000);
            // Settled again before the click.
            auto click = [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                const std::string shown = box(d, w, change_x, change_y);
                XTestFakeButtonEvent(d, 1, True, CurrentTime);
                XTestFakeButtonEvent(d, 1, False, CurrentTime);
                XFlush(d);
                return until_changed<clock>(d, w, change_x, change_y, shown, 5000);
            };
            const double first_change_ms = click();
            const double next_change_ms = click();
            std::printf("%.1f %.0f %.0f %.0f %.1f %.1f %.1f\n", found_ms, at_first, last, peak, hover_ms,
                        first_change_ms, next_change_ms);
        }
    } else if (status == 0) {
        std::printf("%.1f\n", found_ms);
    }
    else if (child) std::fprintf(stderr, "no first frame within %.1f s\n", timeout);
    if (child) {
        kill(child, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (waitpid(child, nullptr, WNOHANG) == child) {
                child = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (child) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    XCloseDisplay(d);
    return status;
}
