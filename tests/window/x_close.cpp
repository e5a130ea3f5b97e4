/*
 * Works on this process's own window from outside its toolkit, as a separate X client: window_of
 * finds the window by process id, and the closing, pixel and covering functions act on what it
 * returns. They look the window up afresh on a connection opened for that call and closed before
 * returning, so no window id outlives its use. Only keep_display_open leaves its connection open.
 * The closing calls merely send a request; whether the window's loop has ended is known from the
 * flag given to close_own_window_until.
 */
#include "x_close.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace wintest {

namespace {

// The shown top-level window of a process, found by its _NET_WM_PID. Once
// the file chooser's toolkit has started, the process also owns that
// toolkit's hidden leader window, which closing would not reach the
// program's window.
std::optional<Window> window_of(Display* display, pid_t pid) {
    // True asks for the atom only if it already exists; None means no client has named this
    // property yet, so no window can carry it.
    Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
    if (pid_atom == None) return std::nullopt;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // A window without the property also returns Success, so the format and item count are
        // checked below before the value is trusted. Xlib hands out 32-bit items as longs, 8 bytes
        // each on 64-bit Linux, hence the unsigned long comparison.
        if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            data) {
            const unsigned long wanted = static_cast<unsigned long>(pid);
            XWindowAttributes at{};
            if (format == 32 && items == 1 && *reinterpret_cast<unsigned long*>(data) == wanted &&
                XGetWindowAttributes(display, children[i], &at) && at.map_state == IsViewable)
                found = children[i];
            XFree(data);
        }
    }
    if (children) XFree(children);
    return found;
}

// What the window manager sends when the user closes a window.
bool ask_to_close(Display* display, Window window) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. A nonzero result means only that the request was sent, not that the window obeyed.
    bool sent = XSendEvent(display, window, False, NoEventMask, &ev) != 0;
    XFlush(display);
    return sent;
}

}  // namespace

bool close_window_of(pid_t pid) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    std::optional<Window> w = window_of(display, pid);
    bool sent = w && ask_to_close(display, *w);
    XCloseDisplay(display);
    return sent;
}

bool close_own_window() { return close_window_of(getpid()); }

bool close_own_window_until(const std::atomic<bool>& ended, std::chrono::seconds bound) {
    const auto start = std::chrono::steady_clock::now();
    // Ten seconds back, beyond the one-second interval, so the first pass asks at once.
    auto last_ask = start - std::chrono::seconds(10);
    bool asked = false;
    while (!ended) {
        const auto now = std::chrono::steady_clock::now();
        if (now - start > bound) {
            std::fprintf(stderr, "the window didn't close within %lld s: the test program ends\n",
                         static_cast<long long>(bound.count()));
            std::fflush(stdout);
            std::fflush(stderr);
            // _Exit runs no destructors or exit handlers and needn't flush stdio, hence the two
            // flushes before it.
            std::_Exit(1);
        }
        // Asked again now and then: a request that came while the window
        // was still appearing, or that it declined, is not the last.
        if (now - last_ask > std::chrono::seconds(1)) {
            // The call stands first: with `asked` in front, the short circuit would stop further
            // requests after the first success.
            asked = close_own_window() || asked;
            last_ask = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return asked;
}

long own_window_pixel(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return -1;
    long colour = -1;
    if (std::optional<Window> w = window_of(display, getpid())) {
        if (XImage* img = XGetImage(display, *w, x, y, 1, 1, AllPlanes, ZPixmap)) {
            // Keeps the low 24 bits, so a colour is never negative and can't be mistaken for -1.
            colour = static_cast<long>(XGetPixel(img, 0, 0) & 0xFFFFFF);
            XDestroyImage(img);
        }
    }
    XCloseDisplay(display);
    return colour;
}

bool cover_and_uncover_own_window() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    std::optional<Window> w = window_of(display, getpid());
    XWindowAttributes at{};
    if (!w || !XGetWindowAttributes(display, *w, &at)) {
        XCloseDisplay(display);
        return false;
    }
    int x = 0, y = 0;
    Window child = 0;
    // The window's corner in root coordinates, because the cover is created as a child of the
    // root.
    XTranslateCoordinates(display, *w, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XSetWindowAttributes set{};
    // Keeps the window manager from decorating or placing the cover, which must lie exactly over
    // the window.
    set.override_redirect = True;
    set.background_pixel = BlackPixel(display, DefaultScreen(display));
    Window cover = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(at.width),
                                 static_cast<unsigned>(at.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &set);
    XMapRaised(display, cover);
    // Without this the map request could wait in Xlib's buffer through the pause, and the cover
    // would vanish as soon as it appeared.
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XDestroyWindow(display, cover);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

void keep_display_open() {
    // A static local opens once, on the first call; later calls change nothing.
    static Display* kept = XOpenDisplay(nullptr);
    (void)kept;
}

}  // namespace wintest
