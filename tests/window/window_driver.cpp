#include "window_driver.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/widgets.hpp"
#include "platform/gui/window.hpp"
#include "x_close.hpp"

namespace wintest {

namespace {

// The program's application with the test's hooks around its frames.
class Hooked : public platform::Application {
public:
    Hooked(std::unique_ptr<App> app, const Driven::Hooks& hooks, std::atomic<bool>& shown)
        : app_(std::move(app)), hooks_(hooks), shown_(shown) {}
    void logic(platform::Frame& frame) override { app_->logic(frame); }
    void ui(platform::Frame& frame) override {
        if (!started_) {
            started_ = true;
            if (hooks_.setup) hooks_.setup(*app_);
        }
        app_->ui(frame);
        if (hooks_.after) hooks_.after(*app_);
        shown_ = true;
    }
    bool on_close() override { return app_->on_close(); }

private:
    std::unique_ptr<App> app_;
    const Driven::Hooks& hooks_;
    std::atomic<bool>& shown_;
    bool started_ = false;
};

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

}  // namespace

bool xdo(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

bool Driven::point_at(float x, float y) {
    if (window_.empty()) return false;
    const std::string at = std::to_string(static_cast<int>(std::lround(x))) + " " +
                           std::to_string(static_cast<int>(std::lround(y)));
    if (!xdo("mousemove --sync --window " + window_ + " " + at)) return false;
    xdo("windowfocus --sync " + window_);
    // A moment for the window to see the pointer there.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return true;
}

void Driven::run(model::Ledger ledger, const app::Environment& env, const Hooks& hooks,
                 const std::function<void(Driven&)>& drive) {
    std::atomic<bool> shown{false};
    std::atomic<bool> closed{false};
    std::thread driver([&] {
        Driven d;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!shown && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The first window of this process (the only one).
        while (d.window_.empty() && std::chrono::steady_clock::now() < until) {
            std::string ids = output_of("xdotool search --pid " + std::to_string(getpid()) + " 2>/dev/null");
            d.window_ = ids.substr(0, ids.find('\n'));
            if (d.window_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (d.window_.empty()) ADD_FAILURE() << "the window wasn't found";
        else drive(d);
        // However long the driving took, the window gets its own time to
        // close, so that a test that failed midway never leaves it open.
        until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!closed && std::chrono::steady_clock::now() < until) {
            closed = close_own_window();
            if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    platform::WindowOptions options;
    std::optional<std::string> err = platform::run_window(options, [&](platform::GuiContext& c) {
        widgets::setup_style();
        auto app = app::make_app_with(std::move(ledger), env, std::nullopt);
        app->frame_ctx = c;
        return std::make_unique<Hooked>(std::move(app), hooks, shown);
    });
    driver.join();
    EXPECT_EQ(err, std::nullopt);
    EXPECT_TRUE(closed) << "the window wasn't closed";
}

}  // namespace wintest
