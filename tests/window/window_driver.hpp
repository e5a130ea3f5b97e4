// The program's application in a real window of this process, driven from
// a thread of its own through the X server's fake input (xdotool), as a
// user's keyboard and mouse would drive it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "app/app.hpp"
#include "app/startup.hpp"
#include "model/ledger.hpp"

namespace wintest {

// Runs xdotool with these arguments; true when it succeeded.
bool xdo(const std::string& args);
// What a shell command wrote, without its last line end.
std::string output_of(const std::string& command);

class Driven {
public:
    struct Hooks {
        // On the window's thread: before the first frame, and after each.
        std::function<void(App&)> setup;
        std::function<void(App&)> after;
        // The desktop's own file dialogs, not ones that are always cancelled.
        bool file_dialogs = false;
    };

    // Opens the window on the ledger and runs its loop on this thread;
    // `drive` runs beside it once the window shows, then the window is
    // closed as the user closes it.
    static void run(model::Ledger ledger, const app::Environment& env, const Hooks& hooks,
                    const std::function<void(Driven&)>& drive);

    // Puts the pointer at a point of the window (its own coordinates), the
    // window taking the keyboard; true once a frame has shown both.
    bool point_at(float x, float y);
    const std::string& window() const { return window_; }
    // Waits until the window has drawn no frame for `quiet`: what it shows
    // then has settled (the first frames still lay the page out with the
    // bars' heights the frame before measured). False after 10 s.
    bool settled(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));
    // The frames drawn so far.
    long frames() const;

    // What the window's frames last saw of the pointer and the focus.
    struct Seen {
        std::atomic<float> mouse_x{0};
        std::atomic<float> mouse_y{0};
        std::atomic<bool> focused{false};
        std::atomic<long> frames{0};
        std::atomic<double> last_frame_at{0};
    };

private:
    std::string window_;
    const Seen* seen_ = nullptr;
};

}  // namespace wintest
