#include "x_close.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <optional>

namespace wintest {

namespace {

// The top-level window of a process, found by its _NET_WM_PID.
std::optional<Window> window_of(Display* display, pid_t pid) {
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
        if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            data) {
            const unsigned long wanted = static_cast<unsigned long>(pid);
            if (format == 32 && items == 1 && *reinterpret_cast<unsigned long*>(data) == wanted)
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

void keep_display_open() {
    static Display* kept = XOpenDisplay(nullptr);
    (void)kept;
}

}  // namespace wintest
