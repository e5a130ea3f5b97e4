// The window's event loop with no input at all (skipped without a display):
// a change made without input is drawn through to its end (a bank job's
// message opening the connect dialog with its backdrop fully dimmed; a
// dialog whose field takes the focus, with its caret showing), the busy
// spinner turns at its own pace rather than at full speed, a window with
// nothing to change draws nothing and uses no processor time, and a window
// uncovered by another is painted again though its picture is the same.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "app/startup.hpp"
#include "app/widgets.hpp"
#include "plaid/jobs.hpp"
#include "platform/gui/window.hpp"
#include "support/headless.hpp"
#include "x_close.hpp"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// Frames drawn so far, and what the last one showed.
struct Seen {
    std::atomic<long> frames{0};
    std::atomic<double> last_frame_at{0};
    std::mutex mutex;
    bool dialog_shown = false;
    float dim = 0;
    bool busy = false;
    bool field_active = false;
    bool caret_shown = false;
};

double now_s() { return std::chrono::duration<double>(clock_type::now().time_since_epoch()).count(); }

double cpu_s() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void note_frame(Seen& seen) {
    seen.frames.fetch_add(1);
    seen.last_frame_at.store(now_s());
}

// Waits until no frame has come for `quiet`; false after `limit`.
bool settles(Seen& seen, std::chrono::milliseconds quiet = 400ms, std::chrono::seconds limit = 10s) {
    auto end = clock_type::now() + limit;
    while (clock_type::now() < end) {
        if (now_s() - seen.last_frame_at.load() > std::chrono::duration<double>(quiet).count()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

long frames_during(Seen& seen, std::chrono::milliseconds span) {
    const long before = seen.frames.load();
    std::this_thread::sleep_for(span);
    return seen.frames.load() - before;
}

// Whether the active text field's caret is in the shown half of its blink.
bool caret_visible() {
    const ImGuiContext& g = *GImGui;
    if (g.ActiveId == 0 || g.InputTextState.ID != g.ActiveId) return false;
    const float a = g.InputTextState.CursorAnim;
    return a <= 0.0f || std::fmod(a, 1.20f) <= 0.80f;
}

// Runs `create`'s application in a window while `drive` runs beside it,
// then closes the window.
void run_beside(const platform::Creator& create, const std::function<void()>& drive) {
    wintest::keep_display_open();
    std::atomic<bool> ended{false};
    bool closed = false;
    std::thread driver([&] {
        drive();
        closed = wintest::close_own_window_until(ended);
    });
    platform::WindowOptions options;
    std::optional<std::string> err = platform::run_window(options, create);
    ended = true;
    driver.join();
    EXPECT_EQ(err, std::nullopt);
    EXPECT_TRUE(closed);
}

// The program's application, a bank job started in its first frame.
class WithJob : public platform::Application {
public:
    WithJob(std::unique_ptr<App> app, Seen& seen, std::atomic<bool>& answer)
        : app_(std::move(app)), seen_(seen), answer_(answer) {}
    void logic(platform::Frame& frame) override { app_->logic(frame); }
    void ui(platform::Frame& frame) override {
        if (!started_) {
            started_ = true;
            // A job that waits for its bank, then reports a connection.
            std::atomic<bool>& answer = answer_;
            app_->plaid_job(frame.context(), "Waiting for the bank", [&answer](const plaid::Send& send) {
                while (!answer) std::this_thread::sleep_for(5ms);
                plaid::BankAccount a;
                a.account_id = "acc-1";
                a.name = "Everyday";
                a.type = "depository";
                a.subtype = "checking";
                send({plaid::Msg::Connected{"item-1", "Harbor Bank", {a}}});
            });
        }
        app_->ui(frame);
        const ImGuiWindow* w = ImGui::FindWindowByName("plaid_connect");
        {
            std::lock_guard<std::mutex> lock(seen_.mutex);
            seen_.dialog_shown = w && w->Active && !w->Hidden;
            seen_.dim = GImGui->DimBgRatio;
            seen_.busy = app_->plaid.busy.has_value();
        }
        note_frame(seen_);
    }
    bool on_close() override { return app_->on_close(); }

private:
    std::unique_ptr<App> app_;
    Seen& seen_;
    std::atomic<bool>& answer_;
    bool started_ = false;
};

TEST(EventLoop, ASpinnerTurnsAtItsPaceAJobsDialogIsDrawnWithoutInputAndIdleDrawsNothing) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    testsupport::TempHome home;
    Seen seen;
    std::atomic<bool> answer{false};
    model::Ledger l;
    l.accounts.push_back({1, "Checking", model::AccountKind::Checking, 0, {2026, 1, 1}, false});
    run_beside(
        [&](platform::GuiContext&) {
            widgets::setup_style();
            return std::make_unique<WithJob>(app::make_app_with(l, testsupport::env_of(), std::nullopt), seen,
                                             answer);
        },
        [&] {
            auto until = clock_type::now() + 30s;
            while (seen.frames.load() < 5 && clock_type::now() < until) std::this_thread::sleep_for(20ms);
            std::this_thread::sleep_for(500ms);
            // While the job waits, the spinner's frames come on their own,
            // about 30 a second, never as fast as the machine can draw.
            const long spinning = frames_during(seen, 1000ms);
            EXPECT_GE(spinning, 8) << "the spinner stands still";
            EXPECT_LE(spinning, 45) << "the spinner draws at full speed";

            // The job's message opens the connect dialog: shown whole, its
            // backdrop dimmed to the end, with no input at all.
            answer = true;
            std::this_thread::sleep_for(200ms);
            EXPECT_TRUE(settles(seen)) << "the frames never stop";
            {
                std::lock_guard<std::mutex> lock(seen.mutex);
                EXPECT_FALSE(seen.busy) << "the job has ended";
                EXPECT_TRUE(seen.dialog_shown) << "the connect dialog isn't drawn";
                EXPECT_EQ(seen.dim, 1.0f) << "the backdrop's dimming stopped part way";
            }
            // Nothing changes now: no frame, no processor time.
            const double cpu = cpu_s();
            EXPECT_EQ(frames_during(seen, 1000ms), 0);
            EXPECT_LT(cpu_s() - cpu, 0.05);
        });
}

// A small application of its own: on a request from another thread it opens
// a dialog whose field takes the focus as it appears; on another, it puts
// the field's caret into the hidden half of its blink.
class FocusApp : public platform::Application {
public:
    FocusApp(Seen& seen, std::atomic<int>& request) : seen_(seen), request_(request) {}
    void logic(platform::Frame&) override {}
    void ui(platform::Frame&) override {
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::TextUnformatted("A page");
        const int asked = request_.exchange(0);
        if (asked == 1) ImGui::OpenPopup("dialog");
        if (asked == 2 && GImGui->InputTextState.ID == GImGui->ActiveId) GImGui->InputTextState.CursorAnim = 0.85f;
        if (ImGui::BeginPopupModal("dialog", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
            ImGui::InputText("##field", text_, sizeof text_);
            const bool active = ImGui::IsItemActive();
            ImGui::EndPopup();
            std::lock_guard<std::mutex> lock(seen_.mutex);
            seen_.field_active = active;
            seen_.caret_shown = caret_visible();
            seen_.dim = GImGui->DimBgRatio;
        }
        ImGui::End();
        note_frame(seen_);
    }

private:
    Seen& seen_;
    std::atomic<int>& request_;
    char text_[64] = "";
};

TEST(EventLoop, AFocusRequestInADialogOpenedWithoutInputIsDrawnWithItsCaret) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    Seen seen;
    std::atomic<int> request{0};
    std::optional<platform::GuiContext> context;
    run_beside(
        [&](platform::GuiContext& c) {
            context = c;
            return std::make_unique<FocusApp>(seen, request);
        },
        [&] {
            auto until = clock_type::now() + 30s;
            while (seen.frames.load() < 3 && clock_type::now() < until) std::this_thread::sleep_for(20ms);
            ASSERT_TRUE(settles(seen));
            EXPECT_EQ(frames_during(seen, 500ms), 0) << "an idle window draws";
            for (int asked : {1, 2}) {
                SCOPED_TRACE(asked == 1 ? "the dialog opens" : "the caret is in its hidden half");
                request = asked;
                context->request_repaint();
                std::this_thread::sleep_for(100ms);
                ASSERT_TRUE(settles(seen));
                std::lock_guard<std::mutex> lock(seen.mutex);
                EXPECT_TRUE(seen.field_active) << "the focus request wasn't carried out";
                EXPECT_TRUE(seen.caret_shown) << "no caret";
                EXPECT_EQ(seen.dim, 1.0f);
            }
            EXPECT_EQ(frames_during(seen, 500ms), 0);
        });
}

// Paints its whole window in one colour, and counts its frames.
class OneColour : public platform::Application {
public:
    explicit OneColour(Seen& seen) : seen_(seen) {}
    void logic(platform::Frame&) override {}
    void ui(platform::Frame&) override {
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), io.DisplaySize, IM_COL32(0x2B, 0x62, 0xC4, 255));
        note_frame(seen_);
    }

private:
    Seen& seen_;
};

// Frames that would paint just what the window shows are not painted again,
// but a window that another window passed over is: its uncovered part would
// otherwise stay as the other window left it.
TEST(EventLoop, AnUncoveredWindowIsPaintedAgainThoughItsPictureIsTheSame) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    Seen seen;
    std::optional<platform::GuiContext> context;
    run_beside(
        [&](platform::GuiContext& c) {
            context = c;
            return std::make_unique<OneColour>(seen);
        },
        [&] {
            auto until = clock_type::now() + 30s;
            while (seen.frames.load() < 3 && clock_type::now() < until) std::this_thread::sleep_for(20ms);
            ASSERT_TRUE(settles(seen));
            const long colour = 0x2B62C4;
            ASSERT_EQ(wintest::own_window_pixel(100, 100), colour);
            // Frames of the same picture, asked for without input.
            const long before = seen.frames.load();
            for (int i = 0; i < 5; ++i) {
                context->request_repaint();
                std::this_thread::sleep_for(30ms);
            }
            ASSERT_TRUE(settles(seen));
            EXPECT_GT(seen.frames.load(), before);
            EXPECT_EQ(wintest::own_window_pixel(100, 100), colour);
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round);
                ASSERT_TRUE(wintest::cover_and_uncover_own_window());
                std::this_thread::sleep_for(100ms);
                ASSERT_TRUE(settles(seen));
                EXPECT_EQ(wintest::own_window_pixel(100, 100), colour) << "the uncovered window isn't painted";
            }
        });
}

}  // namespace
