// Finishing and forgetting bank connections in the application, the
// automation commands, the server address from the environment, and what
// the bank-connections dialog stores: against the fake bank-sync server
// through the real curl.
#include <gtest/gtest.h>

#include <thread>

#include "app/plaid_fixture.hpp"
#include "plaid/dialogs.hpp"
#include "support/no_threads.hpp"

namespace {

using model::AccountKind;
using plaid::Choice;
using plaid::Msg;
using plaidapp::bank_ledger;
using plaidapp::Gate;
using plaidtest::account;
using plaidtest::bank_account;
using plaidtest::day;
using plaidtest::txn;

// Adds to the inherited job fixture a way to wait for removals. The tests drive jobs with
// run_to_idle, but a removal has a thread of its own, so finished jobs don't mean that the server
// has been asked yet.
class Connections : public plaidapp::BankJobs {
protected:
    // The connections the server was asked to remove, once `expected` of
    // them have arrived (each removal runs on a thread of its own).
    std::vector<std::string> removed_once(size_t expected) {
        // On timeout the list is returned as far as it got, so a missing removal shows up as a
        // failed comparison in the test and not as a hang.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            std::vector<std::string> removed = bank.removed();
            // The caller compares the whole list, so a removal too many that has arrived by now
            // fails the test as well.
            if (removed.size() >= expected || std::chrono::steady_clock::now() > until) return removed;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

// The bank "Five" with an account that goes into a new ledger account and a
// savings account that moves over from connection "item-2".
plaid::ConnectDialog five() {
    // The choices go by position: the first belongs to x-1, the second to x-2. Ledger account 2 is
    // the one account linked to item-2, so moving it leaves that connection with nothing.
    return {"item-5",
            "Five",
            {bank_account("x-1", "Everyday", "5555", "depository", "checking", 100.0),
             bank_account("x-2", "Savings Plus", "", "depository", "savings", 2500.0)},
            {Choice::new_account(AccountKind::Checking), Choice::existing(2)}};
}

// Covers both what finishing changes at once, before any answer from the bank, and what the first
// sync fills in afterwards.
TEST_F(Connections, FinishingShowsEveryAccountAndStartsTheFirstSync) {
    bank.add({"item-2", "Two", "[]", {}});
    bank.add({"item-5", "Five", "[]",
                          {{"", R"({"added": [{"transaction_id": "f-1", "account_id": "x-1", "amount": 30,
                                               "date": "2026-06-10", "name": "Cafe"}],
                                    "next_cursor": "f-c1",
                                    "accounts": [{"account_id": "x-1", "type": "depository",
                                                  "balances": {"current": 100}},
                                                 {"account_id": "x-2", "type": "depository",
                                                  "balances": {"current": 2500}}]})"}}});
    auto app = make();
    // View, account, filter and dirty flag start at values that finishing has to change, so the
    // checks below can't pass on the starting state.
    app->view = View::Home;
    app->account = 1;
    app->date_filter = reg::DateFilter::ThisMonth;
    app->plaid.pending_balances = {{1, "acc-1"}};  // from before: replaced
    app->dirty = false;

    app->plaid_finish_connect(wakes.ctx, five());
    EXPECT_EQ(app->view, View::Register);
    // With no account and no scope chosen, and the date filter wide open, the register hides none
    // of the transactions about to arrive.
    EXPECT_EQ(app->account, std::nullopt);
    EXPECT_EQ(app->scope, std::nullopt);
    EXPECT_EQ(app->date_filter, reg::DateFilter::AllDates);
    EXPECT_TRUE(app->dirty);
    // The map is replaced, not merged: the entry for account 1 is gone. New account 4 waits for
    // the balance of x-1; account 2 isn't listed, though the sync sets its balance too.
    EXPECT_EQ(app->plaid.pending_balances, (plaid::PendingBalances{{4, "x-1"}}));
    // The sync job is already started when finishing returns; its results reach the ledger in
    // run_to_idle.
    EXPECT_EQ(app->plaid.busy, "Updating Five from the bank\u2026");
    std::vector<std::string> items;
    for (const model::PlaidItem& i : app->ledger.plaid.items) items.push_back(i.item_id);
    EXPECT_EQ(items, (std::vector<std::string>{"item-1", "item-5"})) << "item-2 lost its only account";

    run_to_idle(*app);
    // An empty cursor asks for the history from its start. The single request also shows that
    // item-1, which stays connected, isn't synced along with the new connection.
    EXPECT_EQ(syncs(), std::vector<std::string>{R"(/api/items/item-5/transactions/sync {"cursor":""})"});
    EXPECT_EQ(app->status, "Bank update: 1 new transaction.");
    // Plaid counts money spent as positive, so the 30 at the cafe lowers the balance. To end at
    // the bank's 100, the account has to open at 130: 130 - 30 = 100.
    EXPECT_NEAR(app->ledger.balance(4), 100, 1e-9) << "the new account starts at the bank's balance";
    EXPECT_NEAR(app->ledger.balance(2), 2500, 1e-9) << "so does the moved account, which has no transactions";
    // The opening takes the date of the one imported transaction, so it doesn't come after it.
    EXPECT_EQ(app->ledger.account(4)->opening_date, day(2026, 6, 10));
    EXPECT_EQ(removed_once(1), std::vector<std::string>{"item-2"}) << "removed on the server too";
}

TEST_F(Connections, FinishingWhileAJobRunsQueuesTheFirstSync) {
    bank.add({"item-5", "Five", "[]", {}});
    auto app = make();
    Gate gate;
    // The job blocks on the gate, which keeps the application busy for as long as the test needs;
    // the future is captured by value for the worker's thread.
    job(*app, [wait = gate.future()](const plaid::Send&) { wait.wait(); });
    app->plaid_finish_connect(wakes.ctx, five());
    EXPECT_EQ(app->plaid.busy, "Working");
    // The outer optional says that a refresh is queued, the inner one names the connection it is
    // for.
    EXPECT_EQ(app->plaid.queued_refresh, std::optional<std::optional<std::string>>("item-5"));
    // The register is shown right away; only the sync waits for the running job.
    EXPECT_EQ(app->view, View::Register);
    EXPECT_EQ(app->date_filter, reg::DateFilter::AllDates);
    // The gate has to open before run_to_idle, or the blocked job would never end and the queued
    // sync would never start.
    gate.open();
    run_to_idle(*app);
    EXPECT_EQ(syncs(), std::vector<std::string>{R"(/api/items/item-5/transactions/sync {"cursor":""})"});
}

// Goes through three steps on one application: a connection still in use, one whose account stops
// updating, and one whose last account is deleted.
TEST_F(Connections, UnusedConnectionsAreForgottenHereAndOnTheServer) {
    // The server insists on the installation key: each removal carries it.
    bank.with([](auto& b) { b.key = "key-0042"; });
    bank.add({"item-1", "One", "[]", {}});
    bank.add({"item-2", "Two", "[]", {}});
    model::Ledger l = bank_ledger();
    l.plaid.subscriber_key = "key-0042";
    // Transaction 5 belongs to the account that is about to be disconnected and is known to the
    // bank as t5, so the test can tell whether both records outlive the link.
    l.transactions = {txn(5, 1, day(2026, 6, 1), -3, "Kept")};
    l.plaid.txns = {{"t5", 5}};
    auto app = make(l);

    // Still in use: nothing changes, nothing is sent.
    app->plaid_forget_if_unused("item-2");
    // Compared with a fresh application made from the same ledger and not with l itself, so that
    // anything done to a ledger while making an application is the same on both sides.
    EXPECT_EQ(app->ledger, make(l)->ledger);

    App::SidebarRequests stop;
    // The number is the ledger account, not the connection. Account 1 is the last one on item-1,
    // so stopping it forgets the connection too.
    stop.bank = App::SidebarRequests::Stop{1};
    app->dirty = false;
    app->apply_sidebar_requests(stop);
    EXPECT_EQ(app->status, "Checking no longer updates from the bank; its transactions stay.");
    EXPECT_TRUE(app->dirty);
    EXPECT_FALSE(app->ledger.plaid.links.contains(1));
    EXPECT_EQ(app->ledger.plaid.item("item-1"), nullptr);
    EXPECT_EQ(app->ledger.transactions.size(), 1u) << "its transactions stay";
    // The match between bank ids and ledger transactions is kept along with the transactions,
    // although the link is gone.
    EXPECT_EQ(app->ledger.plaid.txns, l.plaid.txns);
    EXPECT_EQ(removed_once(1), std::vector<std::string>{"item-1"}) << "and item-2, still in use, wasn't asked";

    // Deleting the last account of a connection forgets it too.
    app->delete_account_now(2);
    EXPECT_TRUE(app->ledger.plaid.items.empty());
    // The server's list keeps growing, so this waits for two. Their order is certain because
    // item-1 had arrived before the second removal was started.
    EXPECT_EQ(removed_once(2), (std::vector<std::string>{"item-1", "item-2"}));
}

// Where no thread can be made for it, the server is asked to let go of a
// forgotten connection before the forgetting returns.
TEST_F(Connections, WithoutAThreadTheRemovalIsAskedForAtOnce) {
    bank.add({"item-1", "One", "[]", {}});
    auto app = make();
    App::SidebarRequests stop;
    stop.bank = App::SidebarRequests::Stop{1};
    {
        // Threads are refused just for this block, around the one call under test; the checks run
        // after it has ended.
        testsupport::NoThreads no_threads;
        if (!no_threads.refused()) GTEST_SKIP() << "threads can't be refused their stacks here";
        app->apply_sidebar_requests(stop);
    }
    EXPECT_EQ(app->ledger.plaid.item("item-1"), nullptr);
    // Read directly and without waiting: the removal must have reached the server by the time the
    // call returned.
    EXPECT_EQ(bank.removed(), std::vector<std::string>{"item-1"});
}

// Made on the window's thread, a removal the server never answers holds
// the frame a few seconds, not for as long as a request may take.
TEST_F(Connections, WithoutAThreadARemovalNobodyAnswersHoldsTheFrameBriefly) {
    bank.add({"item-1", "One", "[]", {}});
    // Deletions get this handler, which holds the connection open without replying, so the fake
    // bank doesn't record them.
    server.on("DELETE", "/api/items/*", [](const testsupport::HttpRequest&) {
        testsupport::HttpReply silent;
        silent.hang = true;
        return silent;
    });
    auto app = make();
    App::SidebarRequests stop;
    stop.bank = App::SidebarRequests::Stop{1};
    const auto start = std::chrono::steady_clock::now();
    {
        testsupport::NoThreads no_threads;
        if (!no_threads.refused()) GTEST_SKIP() << "threads can't be refused their stacks here";
        app->apply_sidebar_requests(stop);
    }
    // The bound is far above the few seconds expected, to leave room for a slow machine, yet low
    // enough to catch a wait for a full request timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The ledger forgets the connection even though the server never confirmed it.
    EXPECT_EQ(app->ledger.plaid.item("item-1"), nullptr);
    EXPECT_TRUE(bank.removed().empty());
}

// The ledger already has item-1, so item-7 is the one to adopt. Its account s-1 shares a name with
// ledger account 3, while s-2 matches nothing and becomes new account 4.
TEST_F(Connections, DemoSyncFinishesTheAdoptedConnectionAsProposed) {
    bank.add({"item-1", "One", "[]", {}});
    bank.add(
        {"item-7", "Seven", R"([{"account_id": "s-1", "name": "Cash"}, {"account_id": "s-2", "name": "Brand New"}])",
         {{"", R"({"added": [{"transaction_id": "n-1", "account_id": "s-2", "amount": 4, "date": "2026-06-12",
                              "name": "Kiosk"}], "next_cursor": "s-c1"})"}}});
    auto app = make();
    app->plaid_run_automation("demo-sync");
    // Both are set before the adopt job has found anything, so that the connection it brings is
    // finished without asking.
    EXPECT_TRUE(app->auto_connect);
    EXPECT_TRUE(app->auto_connect_ctx);
    EXPECT_EQ(app->plaid.busy, plaid::ADOPT_BUSY);
    bool shown = false;
    // The dialog is looked for at every step of the drain. A check at the end alone would miss one
    // that opened and was closed again.
    drain_until(*app, [&] {
        shown = shown || app->plaid.connect.has_value();
        return !app->plaid.busy;
    });
    EXPECT_FALSE(shown) << "the connect dialog never shows";
    EXPECT_FALSE(app->auto_connect) << "only the next connection";
    const model::PlaidItem* item = app->ledger.plaid.item("item-7");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->cursor, "s-c1") << "synced once the adopt job was done";
    EXPECT_EQ(app->ledger.plaid.links.at(3).account_id, "s-1") << "Cash by its name";
    ASSERT_NE(app->ledger.account(4), nullptr);
    EXPECT_EQ(app->ledger.account(4)->name, "Brand New");
    EXPECT_EQ(app->ledger.plaid.links.at(4).account_id, "s-2");
    EXPECT_EQ(app->status, "Bank update: 1 new transaction.");
}

// The wish to finish the next connection automatically must be dropped however the demo sync fails
// to bring one; otherwise it would take over a later connection that the user makes.
TEST_F(Connections, ADemoSyncWithoutAConnectionLeavesTheNextOneToTheUser) {
    bank.add({"item-1", "One", "[]", {}});  // nothing new on the server
    enum class How { NothingToAdopt, NoThread, Busy };
    for (How how : {How::NothingToAdopt, How::NoThread, How::Busy}) {
        auto app = make();
        Gate gate;
        if (how == How::NoThread) {
            // A returned string means that the worker couldn't be started, and an empty optional
            // that it could.
            app->plaid.start_worker = [](std::function<void()>) -> std::optional<std::string> {
                return std::string("no");
            };
        }
        if (how == How::Busy) job(*app, [wait = gate.future()](const plaid::Send&) { wait.wait(); });
        app->plaid_run_automation("demo-sync");
        // Opened after the command, so in the Busy round the command meets a running job. In the
        // other rounds nobody waits on the gate.
        gate.open();
        run_to_idle(*app);
        EXPECT_FALSE(app->auto_connect) << static_cast<int>(how);
        EXPECT_FALSE(app->auto_connect_ctx) << static_cast<int>(how);

        // The user's own next connection opens the dialog.
        app->plaid.start_worker = plaidapp::Workers::start;
        // Sends the message of a completed connection directly, without going through a link page.
        job(*app, [](const plaid::Send& send) {
            send({Msg::Connected{"item-8", "Eight", {bank_account("e-1", "Everyday")}}});
        });
        run_to_idle(*app);
        EXPECT_TRUE(app->plaid.connect) << static_cast<int>(how);
        // The connection enters the ledger when the dialog is finished, not when it opens.
        EXPECT_EQ(app->ledger.plaid.item("item-8"), nullptr) << static_cast<int>(how);
    }
}

TEST_F(Connections, AutomationCommands) {
    struct Case {
        const char* command;
        std::optional<std::string> busy;
        bool settings;
    };
    // Commands match exactly: a capital letter or a trailing space makes them unknown, and an
    // unknown command starts no job and leaves the status alone.
    const Case cases[] = {
        {"demo", plaid::ADOPT_BUSY, false},
        {"refresh", "Updating 2 bank connections\u2026", false},
        {"settings", std::nullopt, true},
        {"demo-sync", plaid::ADOPT_BUSY, false},
        {"connect-close", plaid::CONNECT_BUSY, false},
        {"Demo", std::nullopt, false},
        {"refresh ", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const Case& c : cases) {
        auto app = make();
        app->status = "before";
        app->plaid_run_automation(c.command);
        // Checked right after the command, before any job result is taken in, so it doesn't matter
        // that the fake bank has no connections here.
        EXPECT_EQ(app->plaid.busy, c.busy) << c.command;
        EXPECT_EQ(app->plaid.settings.has_value(), c.settings) << c.command;
        if (c.settings) {
            EXPECT_EQ(*app->plaid.settings, server.url());
        }
        EXPECT_EQ(app->auto_connect, std::string(c.command) == "demo-sync") << c.command;
        EXPECT_EQ(app->plaid.close_timer.has_value(), std::string(c.command) == "connect-close") << c.command;
        if (!c.busy && !c.settings) {
            EXPECT_EQ(app->status, "before") << c.command;
        }
        // The connect job waits for the link page: stop it.
        app->plaid.link_cancel->store(true);
        run_to_idle(*app);
    }
}

TEST(PlaidAutomation, TheCommandRunsInTheFirstFrameOnly) {
    testsupport::TempHome home;
    testsupport::Headless h;
    for (const char* command : {"settings", "nonsense"}) {
        auto app = app::make_app_with(bank_ledger(), testsupport::env_of({{"QUORLY_PLAID", command}}), std::nullopt);
        // Making the application just stores the command; the first frame runs it.
        EXPECT_EQ(app->plaid_automation, command);
        h.frame(*app);
        // The command is used up even if it is unknown, so it isn't tried again in each frame.
        EXPECT_EQ(app->plaid_automation, std::nullopt) << command;
        EXPECT_EQ(app->plaid.settings.has_value(), std::string(command) == "settings");
        // Closed by hand, so that a second run of the command would show as a reopened dialog.
        app->plaid.settings.reset();
        h.frame(*app);
        EXPECT_FALSE(app->plaid.settings) << "not again";
    }
}

TEST_F(Connections, AScreenshotRunHandsNoPageToTheBrowser) {
    for (bool screenshot : {false, true}) {
        std::vector<std::string> opened;
        // Collects the addresses in place of a real browser. It is set before the application is
        // made, because the desktop is handed over there.
        desktop.open_url = [&](const std::string& address) { opened.push_back(address); };
        auto app = app::make_app_with(bank_ledger(), testsupport::env_of(),
                                      screenshot ? std::optional<std::string>(home.path() + "/shot.png")
                                                 : std::nullopt,
                                      desktop, day(2026, 6, 15));
        app->plaid.start_worker = plaidapp::Workers::start;
        job(*app, [](const plaid::Send& send) { send({Msg::OpenLink{"http://127.0.0.1:1/"}}); });
        run_to_idle(*app);
        // One check for both rounds: the screenshot run must leave the list empty, and the normal
        // run must not, which proves that the message does open a page.
        EXPECT_EQ(opened.empty(), screenshot) << (screenshot ? "screenshot run" : "normal run");
    }
}

TEST(PlaidServerFromEnvironment, TheKeyStaysOnlyWithItsOwnAddress) {
    struct Case {
        const char* stored;
        std::optional<std::string> env;
        const char* server_url;
        const char* key;
    };
    // Addresses count as the same if they differ by surrounding spaces or a closing slash, and the
    // key stays; a further path such as /api makes another server, and the key goes. The address
    // itself is taken over as written, spaces included.
    const Case cases[] = {
        {"https://bank.example", std::nullopt, "https://bank.example", "k"},
        {"https://bank.example", "https://bank.example", "https://bank.example", "k"},
        {"https://bank.example", "https://other.example", "https://other.example", ""},
        {"https://bank.example", "", "", ""},
        {"", "", "", "k"},
        {"https://bank.example", "https://bank.example/", "https://bank.example/", "k"},
        {"https://bank.example/", " https://bank.example ", " https://bank.example ", "k"},
        {"", plaid::DEFAULT_SERVER, plaid::DEFAULT_SERVER, "k"},
        {plaid::DEFAULT_SERVER, "", "", "k"},
        {"https://bank.example", "https://bank.example/api", "https://bank.example/api", ""},
    };
    for (const Case& c : cases) {
        model::Ledger l;
        l.plaid.server_url = c.stored;
        l.plaid.subscriber_key = "k";
        std::map<std::string, std::string> vars;
        // Unset and set to nothing are different cases, so the variable is left out of the map
        // when the case has none.
        if (c.env) vars["QUORLY_PLAID_SERVER"] = *c.env;
        auto app = app::make_app_with(l, testsupport::env_of(vars), std::nullopt);
        EXPECT_EQ(app->ledger.plaid.server_url, c.server_url) << c.stored << " / " << c.env.value_or("(unset)");
        EXPECT_EQ(app->ledger.plaid.subscriber_key, c.key) << c.stored << " / " << c.env.value_or("(unset)");
    }
}

TEST(PlaidSettings, WhatSavingStores) {
    const std::string fallback = plaid::DEFAULT_SERVER;
    struct Case {
        const char* stored;
        std::optional<std::string> edited;  // none: saved as the dialog opened
        const char* shown;
        const char* server_url;
        bool key_kept;
    };
    const Case cases[] = {
        {"", std::nullopt, plaid::DEFAULT_SERVER, "", true},
        {"", fallback + "//", plaid::DEFAULT_SERVER, "", true},
        {"http://a.example", "  http://a.example//  ", "http://a.example", "http://a.example", true},
        {"http://a.example", "http://b.example", "http://a.example", "http://b.example", false},
        {"http://a.example", "", "http://a.example", "", false},
        {"http://a.example", " ", "http://a.example", "", false},
        {" http://a.example/ ", std::nullopt, "http://a.example", "http://a.example", true},
        {"", "http://b.example", plaid::DEFAULT_SERVER, "http://b.example", false},
    };
    for (const Case& c : cases) {
        model::Ledger l;
        l.plaid.server_url = c.stored;
        l.plaid.subscriber_key = "k";
        auto app = app::make_app_with(l, testsupport::env_of(), std::nullopt);
        app->plaid_open_settings();
        ASSERT_TRUE(app->plaid.settings);
        EXPECT_EQ(*app->plaid.settings, c.shown) << c.stored;
        app->plaid_settings_outcome(c.edited.value_or(*app->plaid.settings), {.save = true});
        EXPECT_EQ(app->plaid.settings, std::nullopt);
        EXPECT_EQ(app->ledger.plaid.server_url, c.server_url) << c.stored << " / " << c.edited.value_or("");
        EXPECT_EQ(app->ledger.plaid.subscriber_key, c.key_kept ? "k" : "")
            << c.stored << " / " << c.edited.value_or("");
        EXPECT_EQ(app->status, plaid::SETTINGS_SAVED);
        // Saving marks the ledger as changed even where the address comes out the same.
        EXPECT_TRUE(app->dirty);
    }
}

TEST(PlaidSettings, CancelWinsAndNothingAskedKeepsTheDialogOpen) {
    model::Ledger l;
    l.plaid.server_url = "http://a.example";
    l.plaid.subscriber_key = "k";
    auto app = app::make_app_with(l, testsupport::env_of(), std::nullopt);
    app->plaid_open_settings();
    // With no button pressed, the outcome just carries the typed text into the next frame; the
    // ledger isn't touched.
    app->plaid_settings_outcome("http://typed.example", {});
    EXPECT_EQ(app->plaid.settings, "http://typed.example") << "still open, with the edit";
    // All three at once: cancel is decided first, so neither the address is stored nor a job
    // started.
    app->plaid_settings_outcome("http://typed.example", {.save = true, .add = true, .cancel = true});
    EXPECT_EQ(app->plaid.settings, std::nullopt);
    EXPECT_EQ(app->ledger.plaid, l.plaid);
    EXPECT_FALSE(app->dirty);
}

TEST_F(Connections, AddingFromTheServerUsesTheAddressJustEntered) {
    // Declared before the server that answers from it, and therefore destroyed after it.
    testsupport::FakeBank other_bank;
    testsupport::FakeServer other;
    testsupport::serve_bank(other, other_bank);
    other_bank.add({"item-9", "Nine", R"([{"account_id": "n", "name": "Nine Checking"}])", {}});
    auto app = make();
    // A key that belongs to the fixture's server, to show that it isn't carried over to the other
    // one.
    app->ledger.plaid.subscriber_key = "k";
    app->plaid_open_settings();
    // Adding stores the address as saving does, without the closing slash, and then starts the
    // adopt job. The address has to be stored first, or the job would ask the old server.
    app->plaid_settings_outcome(other.url() + "/", {.add = true});
    EXPECT_EQ(app->ledger.plaid.server_url, other.url());
    EXPECT_EQ(app->ledger.plaid.subscriber_key, "") << "a new server: the key stays with the old one";
    EXPECT_EQ(app->plaid.busy, plaid::ADOPT_BUSY);
    run_to_idle(*app);
    // No automation asked for this connection, so it opens the dialog and waits for the user's
    // choices.
    ASSERT_TRUE(app->plaid.connect);
    EXPECT_EQ(app->plaid.connect->item_id, "item-9");
    EXPECT_TRUE(server.requests().empty()) << "the old server wasn't asked";
}

}  // namespace
