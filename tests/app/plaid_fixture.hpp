// The bank-sync tests of the application share these: a GUI context whose
// repaint requests a test can wait for, a gate that holds a job's body, a
// ledger with two connections, and a fixture with a fake bank-sync server
// that builds the application state around such a ledger and drains its
// jobs as the frames would.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "app/bank_threads.hpp"
#include "app/startup.hpp"
#include "plaid/ledger_fixture.hpp"
#include "plaid/no_proxy.hpp"
#include "support/fake_bank_server.hpp"
#include "support/headless.hpp"

namespace plaidapp {

using model::AccountKind;
using plaidtest::account;
using plaidtest::day;

// A GUI context whose repaint requests the test can wait for, as the
// window's loop waits for them.
class Wakes {
public:
    Wakes() {
        ctx.set_waker([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            ++count_;
            changed_.notify_all();
        });
    }
    ~Wakes() { ctx.set_waker(nullptr); }
    unsigned long count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    // False when no request came beyond `seen` within a minute.
    bool wait_beyond(unsigned long seen) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ > seen; });
    }

    platform::GuiContext ctx;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned long count_ = 0;
};

// Lets a job's body wait until the test lets it go on.
class Gate {
public:
    void open() { promise_.set_value(); }
    std::shared_future<void> future() const { return future_; }

private:
    std::promise<void> promise_;
    std::shared_future<void> future_ = promise_.get_future().share();
};

// One connection "item-1" ("One") feeding Checking 1 from bank account
// "acc-1", and "item-2" ("Two") feeding Savings 2 from "acc-2".
inline model::Ledger bank_ledger() {
    model::Ledger l;
    l.accounts = {account(1, "Checking"), account(2, "Savings", AccountKind::Savings), account(3, "Cash")};
    l.categories = {{"Dining", model::CatKind::Expense}};
    l.plaid.items = {{"item-1", "One", "c1", std::nullopt, std::nullopt},
                     {"item-2", "Two", "", std::nullopt, std::nullopt}};
    l.plaid.links[1] = {"item-1", "acc-1", "Checking", "1111"};
    l.plaid.links[2] = {"item-2", "acc-2", "Savings", "2222"};
    l.next_id = 10;
    return l;
}

class BankJobs : public ::testing::Test {
protected:
    BankJobs() { testsupport::serve_bank(server, bank); }
    // Before the members put the environment back.
    ~BankJobs() override { EXPECT_TRUE(Workers::wait_for_all()) << "a bank thread was still running"; }

    std::unique_ptr<App> make(model::Ledger l = bank_ledger()) {
        l.plaid.server_url = server.url();
        auto app = app::make_app_with(std::move(l), testsupport::env_of(), std::nullopt, desktop, day(2026, 6, 15));
        app->frame_ctx = wakes.ctx;
        app->plaid.start_worker = Workers::start;
        return app;
    }
    // Applies messages as the frames would until `done` holds, waiting for
    // the job's repaint requests in between.
    template <class Done>
    void drain_until(App& app, Done done) {
        for (;;) {
            unsigned long seen = wakes.count();
            app.plaid_drain();
            if (done()) return;
            ASSERT_TRUE(wakes.wait_beyond(seen)) << "the job sent nothing for a minute";
        }
    }
    void run_to_idle(App& app) {
        drain_until(app, [&] { return !app.plaid.busy; });
    }
    // A job whose body the test writes.
    void job(App& app, plaid::JobBody body) { app.plaid_job(wakes.ctx, "Working", std::move(body)); }
    std::vector<std::string> syncs() const {
        std::vector<std::string> out;
        for (const testsupport::HttpRequest& r : server.requests()) {
            if (r.path.ends_with("/transactions/sync")) out.push_back(r.path + " " + r.body);
        }
        return out;
    }

    plaidtest::NoProxy no_proxy;
    testsupport::TempHome home;
    testsupport::FakeBank bank;
    testsupport::FakeServer server;
    Wakes wakes;
    platform::Desktop desktop = platform::quiet_desktop();
};

}  // namespace plaidapp
