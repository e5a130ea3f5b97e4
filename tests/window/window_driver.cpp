/*
 * Runs the real application in a real window while a second thread drives it from outside with
 * xdotool. The calling thread stays in the window loop, where a wrapper around the application
 * runs the test's hooks and records pointer, focus and frame times after each UI pass. The driving
 * thread waits for the first frame, finds the window's id, hands control to the test's callback
 * and then gets the window closed, which lets the loop return. The two sides meet only through the
 * shared frame record and a few flags, so the driver judges the effect of its input by what later
 * frames report.
 */
#include "window_driver.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/widgets.hpp"
#include "platform/gui/desktop_gui.hpp"
#include "platform/gui/file_dialogs.hpp"
#include "platform/gui/window.hpp"
#include "x_close.hpp"

namespace wintest {

namespace {

double seconds_now() {
    // The steady clock never steps backwards, so differences between two readings are valid
    // durations; the absolute value means nothing by itself.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The program's application with the test's hooks around its frames.
class Hooked : public platform::Application {
public:
    // Hooks, flag and record are held by reference, so they must outlive the window loop; run()
    // keeps them in its own frame or its caller's.
    Hooked(std::unique_ptr<App> app, const Driven::Hooks& hooks, std::atomic<bool>& shown, Driven::Seen& seen)
        : app_(std::move(app)), hooks_(hooks), shown_(shown), seen_(seen) {}
    void logic(platform::Frame& frame) override { app_->logic(frame); }
    void ui(platform::Frame& frame) override {
        // Setup waits for the first UI pass, so it runs once, inside a live frame and before the
        // application draws anything.
        if (!started_) {
            started_ = true;
            if (hooks_.setup) hooks_.setup(*app_);
        }
        app_->ui(frame);
        if (hooks_.after) hooks_.after(*app_);
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        seen_.mouse_x = mouse.x;
        seen_.mouse_y = mouse.y;
        seen_.focused = glfwGetWindowAttrib(glfwGetCurrentContext(), GLFW_FOCUSED) != 0;
        // The time is stored before the count goes up, because settled() takes a non-zero count to
        // mean that a frame time exists.
        seen_.last_frame_at = seconds_now();
        seen_.frames.fetch_add(1);
        // Set last, so the driving thread starts only after one whole frame has been recorded.
        shown_ = true;
    }
    bool on_close() override { return app_->on_close(); }

private:
    std::unique_ptr<App> app_;
    const Driven::Hooks& hooks_;
    std::atomic<bool>& shown_;
    Driven::Seen& seen_;
    bool started_ = false;
};

}  // namespace

// Returns a command's standard output without trailing newlines and spaces. A failed popen and a
// silent command both give an empty string, and the exit status is dropped.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The arguments pass through a shell, and true means that xdotool exited with status 0.
bool xdo(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

bool Driven::point_at(float x, float y) {
    if (window_.empty()) return false;
    const std::string at = std::to_string(static_cast<int>(std::lround(x))) + " " +
                           std::to_string(static_cast<int>(std::lround(y)));
    // Not xdotool's own wait for the pointer to move: it waits in vain
    // when the pointer is there already. The window's frames tell instead.
    if (!xdo("mousemove --window " + window_ + " " + at)) return false;
    // The result is ignored because the loop below waits for a frame that reports focus.
    xdo("windowfocus " + window_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        // Compares with the rounded target, since whole pixels were sent: for x = 10.6 the pointer
        // goes to 11, and a reading of 10.6 to 11.4 passes.
        if (seen_->focused && std::fabs(seen_->mouse_x - std::lround(x)) < 0.5f &&
            std::fabs(seen_->mouse_y - std::lround(y)) < 0.5f)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

long Driven::frames() const { return seen_->frames; }

// True once no frame has been drawn for longer than the quiet time: with 200 ms, the last frame
// must be over 0.2 s old. A window that keeps drawing gives false after ten seconds.
bool Driven::settled(std::chrono::milliseconds quiet) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const double quiet_s = std::chrono::duration<double>(quiet).count();
    while (std::chrono::steady_clock::now() < until) {
        if (seen_->frames > 0 && seconds_now() - seen_->last_frame_at > quiet_s) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void Driven::run(model::Ledger ledger, const app::Environment& env, const Hooks& hooks,
                 const std::function<void(Driven&)>& drive) {
    // Before the driving thread starts, as the program does first thing.
    if (hooks.file_dialogs) platform::quiet_gtk_settings();
    platform::Desktop desktop = platform::quiet_desktop();
    if (hooks.file_dialogs) {
        const platform::Desktop real = platform::gui_desktop();
        desktop.save_file_dialog = real.save_file_dialog;
        desktop.open_file_dialog = real.open_file_dialog;
        desktop.file_dialogs_unavailable = real.file_dialogs_unavailable;
    }
    std::atomic<bool> shown{false};
    std::atomic<bool> ended{false};
    bool closed = false;
    Seen seen;
    std::thread driver([&] {
        Driven d;
        d.seen_ = &seen;
        // One deadline covers both waits, so a slow first frame leaves less time to find the
        // window.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!shown && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The program's window: the only one shown (once the file chooser's
        // toolkit has started, the process also owns its hidden leader
        // window, which takes no input).
        while (d.window_.empty() && std::chrono::steady_clock::now() < until) {
            std::string ids =
                output_of("xdotool search --onlyvisible --pid " + std::to_string(getpid()) + " 2>/dev/null");
            // Keeps the first id when several lines come back: "12\n34" gives "12". Without a
            // newline, find returns npos and the whole string is kept.
            d.window_ = ids.substr(0, ids.find('\n'));
            if (d.window_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (d.window_.empty()) ADD_FAILURE() << "the window wasn't found";
        else drive(d);
        // However the driving went, the window is closed, or the test
        // program ends: a window left open never hangs the run.
        closed = close_own_window_until(ended);
    });
    platform::WindowOptions options;
    std::optional<std::string> err = platform::run_window(options, [&](platform::GuiContext& c) {
        widgets::setup_style();
        // The ledger and desktop are moved out here, so this factory can supply them only once.
        auto app = app::make_app_with(std::move(ledger), env, std::nullopt, std::move(desktop));
        app->frame_ctx = c;
        return std::make_unique<Hooked>(std::move(app), hooks, shown, seen);
    });
    // Set before the join, to tell the closing step in the driver that the loop is over. The join
    // must come before closed is read and before the locals the thread refers to go away.
    ended = true;
    driver.join();
    EXPECT_EQ(err, std::nullopt);
    EXPECT_TRUE(closed) << "the window wasn't asked to close";
}

}  // namespace wintest
