// Bank jobs in the application: starting, refusing and queueing them, the
// frame's drain of their messages, the summary in the status line, the
// merge of a sync with its opening balances, and jobs run against a fake
// bank-sync server through the real curl.
#include <gtest/gtest.h>

#include <thread>

#include "app/plaid_fixture.hpp"
#include "plaid/link_run.hpp"
#include "support/no_threads.hpp"

namespace {

using model::AccountKind;
using plaid::Choice;
using plaid::Msg;
using plaidtest::account;
using plaidtest::day;
using plaidtest::txn;
using testsupport::HttpReply;
using testsupport::HttpRequest;
using plaidapp::BankJobs;
using plaidapp::Gate;
using plaidapp::bank_ledger;

// Checks how the application runs bank jobs: a worker sends messages through a channel, and the
// application applies them when it is drained. Some tests hand in a scripted job to fix the
// messages and their order, others run the real jobs against the fake server and look at the
// requests it got. A Gate holds a worker still, so that the state in the middle of a job can be
// read without a race. The shared state is app->plaid, followed here through refused starts,
// queued refreshes, failed syncs and replaced ledgers. The last test stands apart and covers the
// repaint handle that a worker holds after the window is gone.
TEST_F(BankJobs, MessagesArriveInOrderAndOnlyWhatHasArrivedIsApplied) {
    auto app = make();
    Gate gate;
    job(*app, [wait = gate.future()](const plaid::Send& send) {
        // These fifty go out before the gate, so they can be applied while the job is still
        // running; the one after the gate can't arrive until the test opens it.
        for (int i = 0; i < 50; ++i) send({Msg::Problem{fmt::format("p{}", i)}});
        wait.wait();
        send({Msg::Problem{"last"}});
    });
    EXPECT_EQ(app->plaid.busy, "Working");
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) expected.push_back(fmt::format("p{}", i));
    // Waits for the count rather than for a time, as the worker may still be sending when the
    // first drain runs.
    drain_until(*app, [&] { return app->plaid.problems.size() >= 50; });
    EXPECT_EQ(app->plaid.problems, expected) << "in the order sent";
    EXPECT_TRUE(app->plaid.busy) << "the drain never waits for the job";
    gate.open();
    run_to_idle(*app);
    expected.push_back("last");
    EXPECT_EQ(app->plaid.problems, expected);
    EXPECT_FALSE(app->plaid.rx) << "Done drops the channel";
    // Nothing was synced, so the summary is made of empty totals and the problems alone.
    EXPECT_EQ(app->status, plaid::summary({}, expected));
}

TEST_F(BankJobs, NothingAfterDoneIsApplied) {
    auto app = make();
    const model::Ledger before = app->ledger;
    plaid::SyncResult late;
    // The late result carries a transaction and a new cursor, so applying it would show in the
    // ledger comparison below.
    late.added = {plaidtest::download("t", "acc-1", day(2026, 6, 1), -5)};
    late.next_cursor = "late";
    job(*app, [late](const plaid::Send& send) {
        // The job sends Done itself, ahead of the one sent when its function returns, to put a
        // message behind the end of the job.
        send({Msg::Done{}});
        send({Msg::Synced{"item-1", late}});
    });
    run_to_idle(*app);
    // The worker's own Done and the late message find no receiver.
    EXPECT_EQ(app->ledger, before);
    EXPECT_FALSE(app->plaid.rx);
}

TEST_F(BankJobs, AThreadThatCantStartLeavesNothingBusy) {
    auto app = make();
    // Stands in for a system that can't start a thread: the work is dropped and the reason is
    // returned, where an empty result would mean that it started.
    app->plaid.start_worker = [](std::function<void()>) -> std::optional<std::string> {
        return std::string("Resource temporarily unavailable");
    };
    app->plaid_refresh(wakes.ctx, std::nullopt);
    // Both must be undone when the start fails. A busy text left behind would refuse later jobs,
    // and there is no worker whose Done could clear it.
    EXPECT_FALSE(app->plaid.busy);
    EXPECT_FALSE(app->plaid.rx);
    EXPECT_EQ(app->status, "Couldn't start working with the bank: Resource temporarily unavailable");
    // Cleared so that the same text below proves a second attempt.
    app->status.clear();
    app->plaid_connect(wakes.ctx, std::nullopt);
    EXPECT_EQ(app->status, "Couldn't start working with the bank: Resource temporarily unavailable")
        << "tried again, not refused as busy";

    // A queued refresh that can't start when the job before it is done.
    app->plaid.start_worker = plaidapp::Workers::start;
    Gate gate;
    job(*app, [wait = gate.future()](const plaid::Send&) { wait.wait(); });
    // The gated job is still running, so this refresh is queued and not started.
    app->plaid_refresh(wakes.ctx, "item-2");
    // Swapped only after the first job has its thread, so that the failure meets the queued
    // refresh alone.
    app->plaid.start_worker = [](std::function<void()>) -> std::optional<std::string> { return std::string("no"); };
    gate.open();
    run_to_idle(*app);
    EXPECT_FALSE(app->plaid.busy);
    // The failed start is what the user reads, not the summary of the job that ended before it.
    EXPECT_EQ(app->status, "Couldn't start working with the bank: no");
}

// Where the system makes no thread (as for the reading crew), a job ends
// before it starts, with why in the status line, and the next may start.
TEST_F(BankJobs, AJobTheSystemRefusesAThreadSaysSo) {
    // Only item-2 needs an answer: the refresh of both connections gets no thread and so asks the
    // server nothing.
    bank.add({"item-2", "Two", "[]", {}});
    auto app = make();
    {
        // The block limits how long threads are refused. The refresh after it must be able to
        // start one.
        testsupport::NoThreads no_threads;
        // Where the refusal has no effect the job would simply run, so there is nothing to test.
        if (!no_threads.refused()) GTEST_SKIP() << "threads can't be refused their stacks here";
        app->plaid_refresh(wakes.ctx, std::nullopt);
    }
    EXPECT_FALSE(app->plaid.busy);
    EXPECT_FALSE(app->plaid.rx);
    EXPECT_EQ(app->status, "Couldn't start working with the bank: Resource temporarily unavailable");
    app->plaid_refresh(wakes.ctx, "item-2");
    EXPECT_EQ(app->plaid.busy, "Updating Two from the bank\u2026");
    run_to_idle(*app);
    EXPECT_EQ(app->status, "Bank update: 0 new transactions.");
}

TEST_F(BankJobs, WhileAJobRunsOthersAreRefusedAndRefreshesQueued) {
    bank.add({"item-2", "Two", "[]", {}});
    auto app = make();
    Gate gate;
    job(*app, [wait = gate.future()](const plaid::Send& send) {
        wait.wait();
        send({Msg::Problem{"lost with the reset"}});
    });
    // A marker, to show that queueing a refresh leaves the status line alone.
    app->status = "before";
    app->plaid_refresh(wakes.ctx, std::nullopt);
    app->plaid_refresh(wakes.ctx, "item-1");
    app->plaid_refresh(wakes.ctx, "item-2");
    // There is one place in the queue and the last request takes it, so all connections, then
    // item-1, then item-2 leaves item-2. The outer optional says whether a refresh is waiting; the
    // inner one names its connection, with nullopt for all of them.
    EXPECT_EQ(app->plaid.queued_refresh, std::optional<std::optional<std::string>>("item-2"));
    EXPECT_EQ(app->status, "before") << "queued silently";
    // The ledger has no item-9. That is found out before the request could be queued, so item-2
    // keeps its place.
    app->plaid_refresh(wakes.ctx, "item-9");
    EXPECT_EQ(app->status, plaid::NOTHING_CONNECTED) << "nothing to refresh, busy or not";
    EXPECT_EQ(app->plaid.queued_refresh, std::optional<std::optional<std::string>>("item-2"));

    app->status.clear();
    // The connection is refused, but the account it was asked for is remembered.
    app->plaid_connect(wakes.ctx, 3u);
    EXPECT_EQ(app->status, plaid::STILL_BUSY);
    EXPECT_EQ(app->plaid.connect_target, 3u) << "kept for the next connection";
    app->status.clear();
    app->plaid_connect_from_server(wakes.ctx);
    EXPECT_EQ(app->status, plaid::STILL_BUSY);
    EXPECT_EQ(app->plaid.busy, "Working");

    // A ledger replaced now would take the job's results: refused.
    const model::Ledger before = app->ledger;
    // Both ways of replacing the ledger report failure while the job runs, and the comparison
    // below shows that they changed nothing on the way.
    EXPECT_FALSE(app->restore_from({model::Ledger::starter(day(2026, 6, 15)), "b.json"}));
    EXPECT_FALSE(app->purge_all(false));
    EXPECT_EQ(app->ledger, before);

    gate.open();
    // The queued refresh starts in the frame that applies Done, for its
    // own target only, and the finished job gets no summary.
    drain_until(*app, [&] { return app->plaid.busy != std::optional<std::string>("Working"); });
    // The queued refresh has replaced the gated job, so the busy text names its one connection.
    EXPECT_EQ(app->plaid.busy, "Updating Two from the bank\u2026");
    EXPECT_EQ(app->plaid.queued_refresh, std::nullopt);
    EXPECT_TRUE(app->plaid.problems.empty()) << "the new job starts afresh";
    run_to_idle(*app);
    // One request in all: the earlier requests for all connections and for item-1 were replaced in
    // the queue, not added to it.
    EXPECT_EQ(syncs(), std::vector<std::string>{R"(/api/items/item-2/transactions/sync {"cursor":""})"});
    EXPECT_EQ(app->status, "Bank update: 0 new transactions.");
}

TEST_F(BankJobs, RefreshStartsAJobOnlyWithSomethingToSync) {
    model::Ledger none = bank_ledger();
    none.plaid.items.clear();
    auto empty = make(none);
    empty->plaid_refresh(wakes.ctx, std::nullopt);
    // The window has no File menu: the advice names the one it has.
    EXPECT_EQ(empty->status,
              "No bank accounts are connected yet. Use Connect a Bank Account (in the \u22ef menu).");
    EXPECT_FALSE(empty->plaid.busy);

    model::Ledger one = bank_ledger();
    // Leaves only the connection named One, so the busy text can name it even though all
    // connections were asked for.
    one.plaid.items.pop_back();
    auto single = make(one);
    single->plaid_refresh(wakes.ctx, std::nullopt);
    EXPECT_EQ(single->plaid.busy, "Updating One from the bank\u2026") << "all connections, and there is one";
    run_to_idle(*single);

    auto both = make();
    both->plaid_refresh(wakes.ctx, std::nullopt);
    EXPECT_EQ(both->plaid.busy, "Updating 2 bank connections\u2026");
    // The totals start from zero with each job, so that a summary counts only its own.
    EXPECT_EQ(both->plaid.totals, plaid::ApplyCounts{});
    run_to_idle(*both);
}

// The road through the server: a refresh adds, matches, updates, removes
// and leaves pending lines out; the same page again changes nothing.
TEST_F(BankJobs, RefreshAgainstTheServer) {
    model::Ledger l = bank_ledger();
    // Transaction 5 was typed by hand and is there to be matched; 6 and 7 came from the bank and
    // are there to be updated and removed.
    l.transactions = {txn(5, 1, day(2026, 6, 1), -42.10, "Typed by hand", "Dining"),
                      txn(6, 1, day(2026, 5, 20), -8, "Downloaded"), txn(7, 1, day(2026, 5, 21), -9, "Downloaded")};
    // The first line ties the bank's ids to the ledger's, and the second lists the transactions
    // that downloads created.
    l.plaid.txns = {{"old-6", 6}, {"old-7", 7}};
    l.plaid.created = {6, 7};
    // The bank counts money spent as positive and the ledger as negative. So new-1 at 12.5 is
    // added as -12.5, new-2 at 42.1 matches transaction 5 at -42.10 on the same day, old-6 goes
    // from -8 to -8.25 and old-7 is removed. The pending new-3 is only counted.
    const std::string page = R"({"added": [
            {"transaction_id": "new-1", "account_id": "acc-1", "amount": 12.5, "date": "2026-06-02",
             "merchant_name": "Typed By Hand", "personal_finance_category": {"primary": "FOOD_AND_DRINK",
             "detailed": "FOOD_AND_DRINK_GROCERIES"}},
            {"transaction_id": "new-2", "account_id": "acc-1", "amount": 42.1, "date": "2026-06-01", "name": "Shop"},
            {"transaction_id": "new-3", "account_id": "acc-1", "amount": 3, "date": "2026-06-03", "pending": true}],
        "modified": [{"transaction_id": "old-6", "account_id": "acc-1", "amount": 8.25, "date": "2026-05-20"}],
        "removed": [{"transaction_id": "old-7"}],
        "next_cursor": "c2", "accounts": []})";
    // The same page is served for c1 and for c2, so the second refresh meets changes that it has
    // already applied.
    bank.add({"item-1", "One", "[]", {{"c1", page}, {"c2", page}}});
    bank.add({"item-2", "Two", "[]", {}});
    auto app = make(l);
    // The register's rows as the last frame left them, saved.
    auto shown_ids = [&] {
        std::vector<uint64_t> ids;
        for (const reg::Row& r : *app->all_rows_cached()) ids.push_back(app->ledger.transactions[r.index].id);
        return ids;
    };
    app->dirty = false;
    // The rows come in date order: 20 May, 21 May, 1 June. Asking here also fills the cache, so
    // the later call would show old rows if the merge didn't drop it.
    EXPECT_EQ(shown_ids(), (std::vector<uint64_t>{6, 7, 5}));
    // A month is set so that the merge can be seen to clear it.
    app->budget_buf_month = day(2026, 6, 1);
    app->plaid_refresh(wakes.ctx, std::nullopt);
    run_to_idle(*app);

    EXPECT_EQ(app->status,
              "Bank update: 1 new transaction, 1 matched to ones already here, 1 updated, 1 removed by the bank, "
              "1 pending (they'll come once they post).");
    const model::Ledger& after = app->ledger;
    // Three before, one removed and one added; the matched and the pending ones add nothing.
    ASSERT_EQ(after.transactions.size(), 3u);
    EXPECT_EQ(after.transactions[0], l.transactions[0]) << "matched, untouched";
    EXPECT_EQ(after.transactions[1].amount, -8.25);
    // The category comes from transaction 5, whose payee differs only in its capitals. The bank's
    // own category for this purchase is groceries.
    model::Transaction added = txn(11, 1, day(2026, 6, 2), -12.5, "Typed By Hand", "Dining");
    added.cleared = model::Cleared::Cleared;
    EXPECT_EQ(after.transactions[2], added) << "the payee's own category";
    // The matched new-2 now points at transaction 5, so the next sync knows it, and old-7 has left
    // the map with its transaction.
    EXPECT_EQ(after.plaid.txns, (std::map<std::string, uint64_t>{{"new-1", 11}, {"new-2", 5}, {"old-6", 6}}));
    // Transaction 5 is linked but not listed here, because the user typed it and no download
    // created it.
    EXPECT_EQ(after.plaid.created, (std::set<uint64_t>{6, 11}));
    EXPECT_EQ(after.plaid.items[0].cursor, "c2");
    EXPECT_TRUE(after.plaid.items[0].last_sync);
    EXPECT_TRUE(app->dirty) << "saved at the frame's end";
    app->dirty = false;
    // Ordered by date again: 20 May, 1 June, 2 June, with 7 gone.
    EXPECT_EQ(shown_ids(), (std::vector<uint64_t>{6, 5, 11})) << "the register's caches see the change";
    EXPECT_EQ(app->budget_buf_month, std::nullopt);

    // The server answers the same page for the new cursor.
    model::Ledger once = app->ledger;
    app->plaid_refresh(wakes.ctx, "item-1");
    run_to_idle(*app);
    EXPECT_EQ(syncs().back(), R"(/api/items/item-1/transactions/sync {"cursor":"c2"})");
    // The time of the last sync may differ between the two runs, so it is copied over before the
    // whole ledgers are compared.
    once.plaid.items[0].last_sync = app->ledger.plaid.items[0].last_sync;
    EXPECT_EQ(app->ledger, once) << "a second refresh with the same cursor changes nothing";
}

TEST_F(BankJobs, OneConnectionFailsTheOtherBringsTwo) {
    // This route answers for item-1 alone, so the refresh of both connections meets one error and
    // one good reply.
    server.on("POST", "/api/items/item-1/transactions/sync", [](const HttpRequest&) {
        return HttpReply::plaid_error(400, "", "Item needs login", "ITEM_LOGIN_REQUIRED");
    });
    bank.add({"item-2", "Two", "[]",
                          {{"", R"({"added": [
                                  {"transaction_id": "a", "account_id": "acc-2", "amount": 1, "date": "2026-06-01"},
                                  {"transaction_id": "b", "account_id": "acc-2", "amount": 2, "date": "2026-06-02"}],
                                "next_cursor": "c2"})"}}});
    auto app = make();
    // An earlier time is set so that the failure can be seen to leave it alone.
    app->ledger.plaid.items[0].last_sync = "2026-06-01 08:00";
    app->plaid_refresh(wakes.ctx, std::nullopt);
    run_to_idle(*app);
    // The counts of what arrived come first, then the failed connection by name with its message.
    EXPECT_EQ(app->status, "Bank update: 2 new transactions. One: Item needs login (ITEM_LOGIN_REQUIRED)");
    EXPECT_EQ(app->ledger.plaid.items[0].last_error, "Item needs login (ITEM_LOGIN_REQUIRED)");
    EXPECT_EQ(app->ledger.plaid.items[0].last_sync, "2026-06-01 08:00") << "the rest stays";
    // With the cursor unchanged, the next refresh asks again from the same place and misses
    // nothing.
    EXPECT_EQ(app->ledger.plaid.items[0].cursor, "c1");
}

TEST_F(BankJobs, AFirstSyncGivesNewAccountsTheBanksBalance) {
    model::Ledger l = bank_ledger();
    bank.add({"item-2", "Two", "[]",
                          {{"", R"({"added": [{"transaction_id": "a", "account_id": "acc-2", "amount": 20,
                                                "date": "2026-06-03"}],
                                    "next_cursor": "c2",
                                    "accounts": [{"account_id": "acc-2", "type": "depository",
                                                  "balances": {"current": 500}},
                                                 {"account_id": "acc-9", "type": "loan",
                                                  "balances": {"current": 900}}]})"}}});
    l.accounts.push_back(account(4, "Mortgage", AccountKind::Loan));
    // The loan is linked to the same connection as account 2, so one reply brings the balances of
    // both.
    l.plaid.links[4] = {"item-2", "acc-9", "Mortgage", ""};
    l.transactions = {txn(5, 3, day(2026, 1, 1), -1, "", "", 4u)};  // the loan isn't empty
    auto app = make(l);
    // Account 2 isn't on this list and gets its balance all the same; it held no transactions
    // before this sync.
    app->plaid.pending_balances = {{4, "acc-9"}};  // as finishing a connection leaves it
    app->plaid_refresh(wakes.ctx, "item-2");
    run_to_idle(*app);
    EXPECT_TRUE(app->plaid.pending_balances.empty()) << "used up";
    // The opening balance makes up the difference. The download of 20 counts as -20, so an opening
    // balance of 520 gives the bank's 500.
    EXPECT_DOUBLE_EQ(app->ledger.balance(2), 500);
    // The account opens on the day of its earliest download.
    EXPECT_EQ(app->ledger.account(2)->opening_date, day(2026, 6, 3));
    EXPECT_DOUBLE_EQ(app->ledger.balance(4), -900) << "owed on a loan";

    // A second sync finds nothing waiting.
    app->ledger.account(2)->opening_balance = 1;
    // The opening balance of 1 set above is a marker; a second adjustment would overwrite it.
    app->plaid_refresh(wakes.ctx, "item-2");
    run_to_idle(*app);
    EXPECT_EQ(app->ledger.account(2)->opening_balance, 1);
}

TEST_F(BankJobs, AFailedSyncStaysOnItsConnection) {
    auto app = make();
    // A balance that is still waiting must outlive the failure, so that a later sync that succeeds
    // can use it.
    app->plaid.pending_balances = {{2, "acc-2"}};
    job(*app, [](const plaid::Send& send) {
        send({Msg::Synced{"item-2", plaid::Result<plaid::SyncResult>::failure("E")}});
        // No connection in the ledger has this id, so its message is shown with an empty name
        // before the colon.
        send({Msg::Synced{"gone", plaid::Result<plaid::SyncResult>::failure("F")}});
    });
    app->dirty = false;
    run_to_idle(*app);
    EXPECT_EQ(app->ledger.plaid.items[1].last_error, "E");
    EXPECT_EQ(app->status, "Two: E : F") << "a connection no longer in the ledger has no name";
    // The error is stored with the connection in the ledger, so a failed sync is also a change to
    // save.
    EXPECT_TRUE(app->dirty);
    EXPECT_EQ(app->plaid.pending_balances, (plaid::PendingBalances{{2, "acc-2"}}));
}

TEST_F(BankJobs, ConnectedOpensTheDialogWithItsChoicesAndHoldsTheSummary) {
    auto app = make();
    // The ledger account that the user wanted connected, which is offered to one of the bank's
    // accounts.
    app->plaid.connect_target = 3u;
    const std::vector<plaid::BankAccount> accounts = {plaidtest::bank_account("x-1", "Savings"),
                                                      plaidtest::bank_account("x-2", "Mystery"),
                                                      plaidtest::bank_account("x-3", "Card", "", "credit")};
    app->status = "before";
    job(*app, [accounts](const plaid::Send& send) {
        // The bank's name is empty here, so the dialog has to fall back on a general one.
        send({Msg::Connected{"item-5", "", accounts}});
        send({Msg::Problem{"kept for later"}});
    });
    run_to_idle(*app);
    ASSERT_TRUE(app->plaid.connect);
    EXPECT_EQ(app->plaid.connect->item_id, "item-5");
    EXPECT_EQ(app->plaid.connect->institution, "your bank");
    EXPECT_EQ(app->plaid.connect->accounts, accounts);
    // The ledger's Savings is linked to another connection: the bank's
    // Savings, first without a match, takes the target.
    EXPECT_EQ(app->plaid.connect->choices,
              (std::vector<Choice>{Choice::existing(3), Choice::new_account(AccountKind::Checking),
                                   Choice::new_account(AccountKind::CreditCard)}));
    // Building the choices reads the target without using it up.
    EXPECT_EQ(app->plaid.connect_target, 3u) << "the field keeps its value";
    EXPECT_EQ(app->status, "before") << "the summary waits for the dialog";
}

TEST_F(BankJobs, ConnectAgainstTheServerAndTheBrowser) {
    // Ties the token that the browser page hands back to the connection the server gives for it.
    bank.with([](auto& b) { b.public_tokens["public-1"] = "item-9"; });
    bank.add({"item-9", "", R"([{"account_id": "n-1", "name": "Cash", "type": "depository"}])", {}});
    std::vector<std::string> opened;
    std::vector<std::thread> browsers;
    // Replaces the opening of a real browser: the address is noted, and a thread plays the user
    // finishing the page.
    desktop.open_url = [&](const std::string& address) {
        opened.push_back(address);
        // The user's browser, on its own: the frame must not wait for it.
        browsers.emplace_back([address] { plaidtest::finish_link(address, "public-1", "Page Bank"); });
    };
    auto app = make();
    app->plaid_connect(wakes.ctx, std::nullopt);
    EXPECT_EQ(app->plaid.busy, plaid::CONNECT_BUSY);
    std::vector<std::string> busy_texts{*app->plaid.busy};
    drain_until(*app, [&] {
        // A text is added only when it differs from the last one, so many drains during one step
        // leave a single entry.
        if (app->plaid.busy && busy_texts.back() != *app->plaid.busy) busy_texts.push_back(*app->plaid.busy);
        return !app->plaid.busy;
    });
    // Joined before the first check that could leave the test, since destroying a thread that is
    // still joinable ends the program.
    for (std::thread& t : browsers) t.join();
    ASSERT_EQ(opened.size(), 1u);
    // The page is reached on this machine's own loopback address.
    EXPECT_TRUE(opened[0].starts_with("http://127.0.0.1:")) << opened[0];
    EXPECT_EQ(busy_texts, (std::vector<std::string>{plaid::CONNECT_BUSY, plaid::READING_ACCOUNTS}));
    ASSERT_TRUE(app->plaid.connect);
    // The server gives this connection no name, so the dialog shows the one that came from the
    // page.
    EXPECT_EQ(app->plaid.connect->institution, "Page Bank");
    EXPECT_EQ(app->plaid.connect->choices, std::vector<Choice>{Choice::existing(3)}) << "Cash is open and unlinked";
    EXPECT_FALSE(app->plaid.link_window) << "the page lives in the browser";
}

TEST_F(BankJobs, AdoptAgainstTheServer) {
    // The server's only connection is one the ledger already has, which leaves nothing to adopt.
    bank.add({"item-1", "One", "[]", {}});
    auto app = make();
    app->plaid_connect_from_server(wakes.ctx);
    EXPECT_EQ(app->plaid.busy, plaid::ADOPT_BUSY);
    run_to_idle(*app);
    EXPECT_EQ(app->status, plaid::NOTHING_TO_ADOPT);

    // A connection that the ledger lacks, and without a name, so the second run opens the dialog
    // with the general one.
    bank.add({"item-7", "", R"([{"account_id": "s", "name": "Savings"}])", {}});
    app->plaid_connect_from_server(wakes.ctx);
    run_to_idle(*app);
    ASSERT_TRUE(app->plaid.connect);
    EXPECT_EQ(app->plaid.connect->institution, "your bank");
}

TEST_F(BankJobs, AReplacedLedgerKeepsNothingOfTheOld) {
    for (const char* how : {"purge", "restore"}) {
        auto app = make();
        // Each of these refers to an account or a server of the old ledger, so all four are filled
        // to see them cleared.
        app->plaid.pending_balances = {{1, "acc-1"}};
        app->plaid.connect = plaid::ConnectDialog{"item-5", "Bank", {}, {}};
        app->plaid.connect_target = 3u;
        app->plaid.settings = "http://old";
        // Made a string so that the text is compared and not the pointers.
        if (std::string(how) == "purge") {
            ASSERT_TRUE(app->purge_all(false));
        } else {
            ASSERT_TRUE(app->restore_from({model::Ledger::starter(day(2026, 6, 15)), "b.json"}));
        }
        EXPECT_TRUE(app->plaid.pending_balances.empty()) << how << ": its ids would name the new ledger's accounts";
        EXPECT_FALSE(app->plaid.connect_target) << how;
        EXPECT_FALSE(app->plaid.connect) << how;
        EXPECT_FALSE(app->plaid.settings) << how;
    }
}

TEST_F(BankJobs, AMergeWithNoIdsLeftSaysWhyItStopped) {
    model::Ledger l = bank_ledger();
    // The counter stands at its largest value, so no new transaction can be given an id.
    l.next_id = UINT64_MAX;
    auto app = make(l);
    plaid::SyncResult page;
    page.added = {plaidtest::download("t", "acc-1", day(2026, 6, 1), -5)};
    page.next_cursor = "c2";
    // The same download again for the other connection's account, so that both merges stop for the
    // same reason.
    plaid::SyncResult other = page;
    other.added[0].account_id = "acc-2";
    job(*app, [page, other](const plaid::Send& send) {
        send({Msg::Synced{"item-1", page}});
        send({Msg::Synced{"item-2", other}});
    });
    run_to_idle(*app);
    EXPECT_TRUE(app->ledger.transactions.empty());
    // The cursor stays where it was. Had it moved on, the transaction that found no room wouldn't
    // be sent again.
    EXPECT_EQ(app->ledger.plaid.items[0].cursor, "c1");
    EXPECT_EQ(app->status, "There's no room for another transaction in this ledger.") << "once, for both connections";
}

TEST(GuiContextHandle, SafeAfterTheWindowIsGone) {
    // Atomic because the waker reads the flag and raises the count on the worker's thread while
    // the test uses them on its own.
    std::atomic<bool> window_gone{false};
    std::atomic<int> late_wakes{0};
    // Held in an optional so that the window's side can be destroyed at a chosen moment while the
    // worker still runs.
    std::optional<platform::GuiContext> window_side(std::in_place);
    window_side->set_waker([&] {
        if (window_gone) ++late_wakes;
    });
    // The copies share their state: requests made through the worker's copy are counted in this
    // one.
    platform::GuiContext worker_side = *window_side;
    std::atomic<bool> stop{false};
    std::thread worker([&, handle = worker_side] {
        while (!stop) handle.request_repaint();
    });
    while (worker_side.repaint_requests() < 1000) std::this_thread::yield();
    // The order matters. The waker goes first and only then is the window marked as gone, so a
    // wake-up that ran before the removal isn't counted as late. The handle is destroyed last.
    window_side->set_waker(nullptr);
    window_gone = true;
    window_side.reset();
    // Another thousand requests after the window's side is destroyed show that the worker's copy
    // still works and didn't just stop.
    const unsigned long before = worker_side.repaint_requests();
    while (worker_side.repaint_requests() < before + 1000) std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_EQ(late_wakes, 0) << "no wake-up once the window took its waker away";
}

}  // namespace
