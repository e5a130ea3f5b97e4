// Closing the window while a bank job still waits for the server: the loop
// ends at once, the changes the job brought before are saved, and the
// worker that outlives the window finishes safely, its repaint requests
// reaching no window. Runs the program's real window (skipped without a
// display).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "app/app.hpp"
#include "app/startup.hpp"
#include "model/storage.hpp"
#include "plaid/no_proxy.hpp"
#include "support/fake_bank_server.hpp"
#include "support/headless.hpp"
#include "x_close.hpp"

namespace {

using testsupport::HttpReply;
using testsupport::HttpRequest;

// The program's application object, with the refresh asked for in the
// first frame as the sidebar's button would.
class Program : public platform::Application {
public:
    explicit Program(std::unique_ptr<App> app) : app_(std::move(app)) {}
    void logic(platform::Frame& frame) override { app_->logic(frame); }
    void ui(platform::Frame& frame) override {
        if (!started_) {
            started_ = true;
            app_->plaid_refresh(frame.context(), std::nullopt);
        }
        app_->ui(frame);
    }
    bool on_close() override {
        busy_at_close = app_->plaid.busy.has_value();
        return app_->on_close();
    }

    inline static bool busy_at_close = false;

private:
    std::unique_ptr<App> app_;
    bool started_ = false;
};

TEST(CloseDuringBankJob, NeitherHangsNorCrashesAndTheLastChangesAreSaved) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    plaidtest::NoProxy no_proxy;
    testsupport::TempHome home;
    testsupport::FakeBank bank;
    auto server = std::make_unique<testsupport::FakeServer>();
    testsupport::serve_bank(*server, bank);
    bank.add({"item-1", "One", "[]",
                          {{"c1", R"({"added": [{"transaction_id": "new-1", "account_id": "acc-1", "amount": 12.5,
                                                  "date": "2026-06-02", "name": "Bakery"}], "next_cursor": "c2"})"}}});
    // The second connection's sync never answers while the window is open.
    server->on("POST", "/api/items/item-2/transactions/sync", [](const HttpRequest&) {
        HttpReply r;
        r.hang = true;
        return r;
    });

    model::Ledger l;
    l.accounts = {{1, "Checking", model::AccountKind::Checking, 0, {2026, 1, 1}, false}};
    l.plaid.items = {{"item-1", "One", "c1", std::nullopt, std::nullopt},
                     {"item-2", "Two", "", std::nullopt, std::nullopt}};
    l.plaid.links[1] = {"item-1", "acc-1", "Checking", ""};
    l.plaid.server_url = server->url();

    // Closes the window once the job waits for the second connection.
    std::atomic<bool> ended{false};
    bool closed = false;
    std::thread closer([&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto waiting = [&] {
            for (const HttpRequest& r : server->requests()) {
                if (r.path == "/api/items/item-2/transactions/sync") return true;
            }
            return false;
        };
        while (!waiting() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        closed = wintest::close_own_window_until(ended);
    });

    std::optional<platform::GuiContext> context;
    platform::WindowOptions options;
    std::optional<std::string> err = platform::run_window(options, [&](platform::GuiContext& c) {
        context = c;
        widgets::setup_style();
        auto app = app::make_app_with(l, testsupport::env_of(), std::nullopt);
        return std::make_unique<Program>(std::move(app));
    });
    ended = true;
    closer.join();
    ASSERT_EQ(err, std::nullopt);
    ASSERT_TRUE(closed) << "the window wasn't found or asked to close";
    EXPECT_TRUE(Program::busy_at_close) << "the job still ran when the window closed";

    // What the first connection brought was saved by its frame.
    model::ReadResult saved = model::read_ledger(model::read_file(model::data_path()).text);
    ASSERT_TRUE(saved.ledger) << saved.error;
    ASSERT_EQ(saved.ledger->transactions.size(), 1u);
    EXPECT_EQ(saved.ledger->transactions[0].payee, "Bakery");
    EXPECT_EQ(saved.ledger->plaid.items[0].cursor, "c2");

    // The server goes away: the worker's last sync fails, and its messages
    // and repaint requests find neither the application nor the window.
    const unsigned long before = context->repaint_requests();
    server.reset();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (context->repaint_requests() < before + 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(context->repaint_requests(), before + 2) << "the sync's failure and Done, each with its request";
}

}  // namespace
