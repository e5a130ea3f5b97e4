// Runs of the program itself against the fake bank-sync server program, as a
// script would drive them: QUORLY_PLAID=demo-sync takes over the connection
// the server holds, syncs it and saves the ledger; a later run with
// QUORLY_PLAID=refresh brings the server's next page. Each run is closed as
// the user closes the window, and must end cleanly. Skipped without a
// display.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "model/storage.hpp"
#include "plaid/no_proxy.hpp"
#include "support/headless.hpp"
#include "support/process.hpp"
#include "x_close.hpp"

namespace {

using testsupport::Child;

// The pages form a chain by cursor: the first ends at "c1", and the page filed under "c1" ends at
// "c2", so each run has one page to take and leaves a different cursor behind. Amounts here are
// positive for money leaving the account, the reverse of the ledger: 42.10 is checked as -42.10,
// and -1500 as 1500.
const char* const BANK = R"({"items": [{
    "item_id": "item-harbor", "institution": "Harbor Credit Union",
    "accounts": [
        {"account_id": "hb-chk", "name": "Harbor Checking", "official_name": "Harbor Everyday Checking",
         "mask": "4321", "type": "depository", "subtype": "checking", "balances": {"current": 1234.56}},
        {"account_id": "hb-card", "name": "Harbor Visa", "mask": "9876", "type": "credit",
         "subtype": "credit card", "balances": {"current": 310.25}}],
    "sync_pages": {
        "": {"added": [
                {"transaction_id": "h1", "account_id": "hb-chk", "amount": 42.10, "date": "2026-05-02",
                 "merchant_name": "Corner Grocer",
                 "personal_finance_category": {"primary": "FOOD_AND_DRINK", "detailed": "FOOD_AND_DRINK_GROCERIES"}},
                {"transaction_id": "h2", "account_id": "hb-card", "amount": 18, "date": "2026-05-03",
                 "name": "Bus Fare"}],
             "modified": [], "removed": [], "next_cursor": "c1",
             "accounts": [
                {"account_id": "hb-chk", "type": "depository", "balances": {"current": 1234.56}},
                {"account_id": "hb-card", "type": "credit", "balances": {"current": 310.25}}]},
        "c1": {"added": [
                {"transaction_id": "h3", "account_id": "hb-chk", "amount": -1500, "date": "2026-05-15",
                 "name": "Payroll"}],
             "modified": [], "removed": [], "next_cursor": "c2", "accounts": []}}}]})";

// Gives none both when the file doesn't exist and when its text gives no ledger. The polling in
// run() takes either as "not there yet" and tries again.
std::optional<model::Ledger> saved_ledger() {
    model::FileText file = model::read_file(model::data_path());
    if (!file.exists) return std::nullopt;
    return model::read_ledger(file.text).ledger;
}

// The pointer leads into the ledger's own list, so that ledger must outlive it and stay unchanged.
// The first match wins.
const model::Account* named(const model::Ledger& l, const std::string& name) {
    for (const model::Account& a : l.accounts) {
        if (a.name == name) return &a;
    }
    return nullptr;
}

// Goes on past the first match, so that a transaction downloaded twice fails the test instead of
// hiding behind the first. Like named(), it points into the ledger passed in.
const model::Transaction* by_payee(const model::Ledger& l, const std::string& payee) {
    const model::Transaction* found = nullptr;
    for (const model::Transaction& t : l.transactions) {
        if (t.payee != payee) continue;
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(found, nullptr) << payee << " is in the ledger twice";
        found = &t;
    }
    return found;
}

class BankSyncRuns : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the server is started on it.
        std::ofstream(home.path() + "/bank.json", std::ios::binary) << BANK;
        bank = std::make_unique<Child>(std::vector<std::string>{QUORLY_FAKE_BANK, home.path() + "/bank.json"},
                                       testsupport::EnvChanges{});
        // The first line the server prints is its address, which each run then gets as
        // QUORLY_PLAID_SERVER.
        std::optional<std::string> address = bank->first_line(60);
        ASSERT_TRUE(address) << bank->err_text();
        server = *address;
    }

    // Runs the program with the automation command until the ledger it saves
    // satisfies `done`, then closes its window: the ledger it left.
    std::optional<model::Ledger> run(const std::string& command,
                                     const std::function<bool(const model::Ledger&)>& done) {
        Child program({QUORLY_BINARY}, {{"QUORLY_PLAID_SERVER", server}, {"QUORLY_PLAID", command}});
        if (!program.pid()) {
            ADD_FAILURE() << program.err_text();
            return std::nullopt;
        }
        // One deadline covers both loops below: if the ledger takes 100 seconds to get there, 20
        // are left to find the window.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool reached = false;
        // A program that exits early ends the wait at once instead of using up the two minutes.
        while (!reached && program.running() && std::chrono::steady_clock::now() < until) {
            std::optional<model::Ledger> l = saved_ledger();
            reached = l && done(*l);
            if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!reached) {
            ADD_FAILURE() << command << ": the saved ledger never got there; " << program.err_text();
            return std::nullopt;
        }
        bool asked = false;
        // Asked again until it succeeds, since the ledger can be saved before the window can be
        // found.
        while (!asked && program.running() && std::chrono::steady_clock::now() < until) {
            asked = wintest::close_window_of(program.pid());
            if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(asked) << command << ": the window wasn't found";
        EXPECT_EQ(program.wait(60), 0) << command << ": " << program.err_text();
        // Read again after the exit, so the caller sees what the closing left too, not the copy
        // that satisfied `done`.
        return saved_ledger();
    }

    plaidtest::NoProxy no_proxy;
    // Declared before `bank`, so it is destroyed after it: the folder holding bank.json outlasts
    // the server's Child object.
    testsupport::TempHome home;
    std::unique_ptr<Child> bank;
    std::string server;
};

TEST_F(BankSyncRuns, DemoSyncAdoptsAndSyncsThenRefreshTakesTheNextPage) {
    // The cursor saved with the connection tells how far a run got. The inner lambda keeps only
    // the pointer, which is fine for string literals, as they live as long as the program.
    auto synced_to = [](const char* cursor) {
        return [cursor](const model::Ledger& l) {
            return l.plaid.items.size() == 1 && l.plaid.items[0].cursor == cursor;
        };
    };
    std::optional<model::Ledger> first = run("demo-sync", synced_to("c1"));
    ASSERT_TRUE(first);
    const model::Ledger& l = *first;
    EXPECT_EQ(l.plaid.server_url, server);
    ASSERT_EQ(l.plaid.items.size(), 1u);
    EXPECT_EQ(l.plaid.items[0].item_id, "item-harbor");
    EXPECT_EQ(l.plaid.items[0].institution, "Harbor Credit Union");
    EXPECT_TRUE(l.plaid.items[0].last_sync);
    EXPECT_EQ(l.plaid.items[0].last_error, std::nullopt);

    // Both bank accounts went into new accounts of their kinds.
    const model::Account* checking = named(l, "Harbor Checking");
    const model::Account* card = named(l, "Harbor Visa");
    ASSERT_TRUE(checking && card);
    EXPECT_EQ(checking->kind, model::AccountKind::Checking);
    EXPECT_EQ(card->kind, model::AccountKind::CreditCard);
    EXPECT_EQ(l.plaid.links.at(checking->id), (model::PlaidLink{"item-harbor", "hb-chk", "Harbor Checking", "4321"}));
    EXPECT_EQ(l.plaid.links.at(card->id), (model::PlaidLink{"item-harbor", "hb-card", "Harbor Visa", "9876"}));

    // The first page, with the bank's balances (what the card owes negative).
    const model::Transaction* grocer = by_payee(l, "Corner Grocer");
    const model::Transaction* bus = by_payee(l, "Bus Fare");
    ASSERT_TRUE(grocer && bus);
    EXPECT_EQ(grocer->account, checking->id);
    EXPECT_DOUBLE_EQ(grocer->amount, -42.10);
    EXPECT_EQ(grocer->category, "Food & Drink:Groceries");
    EXPECT_EQ(bus->account, card->id);
    EXPECT_EQ(l.plaid.txns, (std::map<std::string, uint64_t>{{"h1", grocer->id}, {"h2", bus->id}}));
    EXPECT_EQ(l.plaid.created, (std::set<uint64_t>{grocer->id, bus->id}));
    // The opening balance has to make up the difference: 1234.56 after a payment of 42.10 means
    // 1276.66 before it. For the card, -310.25 after 18 means -292.25.
    EXPECT_NEAR(l.balance(checking->id), 1234.56, 0.001);
    EXPECT_NEAR(l.balance(card->id), -310.25, 0.001);
    // The date of the account's earliest downloaded transaction, h1.
    EXPECT_EQ(checking->opening_date, (model::Date{2026, 5, 2}));

    // The file still holds "c1" from the first run, so waiting for "c2" can't be satisfied before
    // this run has synced.
    std::optional<model::Ledger> second = run("refresh", synced_to("c2"));
    ASSERT_TRUE(second);
    const model::Ledger& m = *second;
    const model::Transaction* payroll = by_payee(m, "Payroll");
    ASSERT_TRUE(payroll);
    // `checking` still points into `first`, which is kept alive; its id must mean the same account
    // in the second ledger.
    EXPECT_EQ(payroll->account, checking->id);
    EXPECT_DOUBLE_EQ(payroll->amount, 1500);
    ASSERT_TRUE(by_payee(m, "Corner Grocer")) << "the first page isn't downloaded again";
    EXPECT_EQ(m.plaid.txns.size(), 3u);
    EXPECT_EQ(m.plaid.links, l.plaid.links);
    // 1234.56 + 1500. This page brings no balances, and an opening balance worked out anew to keep
    // the old total would show 1234.56 here.
    EXPECT_NEAR(m.balance(checking->id), 2734.56, 0.001) << "the opening balance stays as the first sync set it";
    EXPECT_EQ(m.transactions.size(), l.transactions.size() + 1);
}

}  // namespace
