// The program's application in a real window of this process, driven from
// a thread of its own through the X server's fake input (xdotool), as a
// user's keyboard and mouse would drive it.
#pragma once

#include <functional>
#include <string>

#include "app/app.hpp"
#include "app/startup.hpp"
#include "model/ledger.hpp"

namespace wintest {

// Runs xdotool with these arguments; true when it succeeded.
bool xdo(const std::string& args);

class Driven {
public:
    struct Hooks {
        // On the window's thread: before the first frame, and after each.
        std::function<void(App&)> setup;
        std::function<void(App&)> after;
    };

    // Opens the window on the ledger and runs its loop on this thread;
    // `drive` runs beside it once the window shows, then the window is
    // closed as the user closes it.
    static void run(model::Ledger ledger, const app::Environment& env, const Hooks& hooks,
                    const std::function<void(Driven&)>& drive);

    // Puts the pointer at a point of the window (its own coordinates), the
    // window taking the keyboard.
    bool point_at(float x, float y);
    const std::string& window() const { return window_; }

private:
    std::string window_;
};

}  // namespace wintest
