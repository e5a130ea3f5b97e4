// The ledger's writer: what it writes is always the ledger it was last
// handed, whatever changed since the hand-over before, and whatever changes
// while it writes (it shares the ledger's transactions rather than copying
// them).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "model/ledger_writer.hpp"
#include "model/storage.hpp"
#include "support/gen_ledger.hpp"
#include "support/no_threads.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace model;
using testsupport::read_text;

// Hands `ledger` over, waits, and gives what the writer wrote.
std::string written(LedgerWriter& writer, const Ledger& ledger, const std::optional<LedgerChanges>& changes = {}) {
    if (changes) writer.hand_over(ledger, *changes);
    else writer.hand_over(ledger);
    writer.wait();
    std::optional<LedgerWriter::Outcome> outcome = writer.take_outcome();
    EXPECT_TRUE(outcome && !outcome->error) << (outcome && outcome->error ? *outcome->error : "no outcome");
    return read_text(writer.path());
}

// Readied with room for the whole ledger, as start-up readies it, or for
// half. Some changes say which transactions they changed (as the register's
// dots and the entry row do), the others leave the writer to compare
// everything; the first says so too, and must still bring the change made
// before it.
void any_change_after(bool whole_room) {
    testsupport::TempHome home;
    testsupport::GenOptions options;
    options.transactions = 3000;
    Ledger ledger = testsupport::generate_ledger(options);
    LedgerWriter writer(home.root() + "/ledger.json");
    writer.prepare(whole_room ? ledger.transactions.size() : ledger.transactions.size() / 2);
    ledger.transactions[5].payee = "Changed before the first hand-over";
    std::mt19937 rng(whole_room ? 8 : 7);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const char* edits[] = {"none",         "change one",   "remove one",       "add in the middle",
                           "append",       "remove the last", "change a run",  "remove a run",
                           "reverse",      "remove all",   "start again",      "said: change one",
                           "said: change some", "said: append", "said: change one and append",
                           "said: lists", "said: lists and append", "said: remove one",
                           "said: change some and remove some", "said: append and remove it",
                           "said: remove one and append"};
    for (int round = 0; round < 120; ++round) {
        std::string what = round == 0 ? "said: change one" : edits[pick(std::size(edits))];
        TxnList& t = ledger.transactions;
        if (t.empty() && what != "start again") what = round % 2 ? "append" : "said: append";
        if (what.starts_with("said: ")) {
            LedgerChanges said;
            auto change = [&](size_t i) {
                t[i].payee += "?";
                t[i].cleared = t[i].cleared == Cleared::No ? Cleared::Cleared : Cleared::No;
                said.mark_transactions({i});
            };
            if (what.find("change one") != std::string::npos) change(pick(t.size()));
            // As a delete says it: the positions after it move down.
            auto remove = [&](size_t i) {
                t.erase(t.begin() + static_cast<std::ptrdiff_t>(i));
                said.mark_removed(i);
            };
            if (what.starts_with("said: change some")) {
                for (int k = 0; k < 5; ++k) change(pick(t.size()));
            }
            if (what == "said: change some and remove some") {
                // Some of them changed before, one changed after.
                for (int k = 0; k < 3 && t.size() > 1; ++k) remove(pick(t.size()));
                change(pick(t.size()));
            }
            if (what == "said: remove one" || what == "said: remove one and append") remove(pick(t.size()));
            if (what.find("append") != std::string::npos) {
                Transaction n = t.empty() ? Transaction{} : t[pick(t.size())];
                n.id = ++ledger.next_id;
                n.memo = "Appended " + std::to_string(round);
                t.push_back(n);
                said.mark_transactions({});
            }
            if (what == "said: append and remove it") {
                // One the writer never had, then one it had.
                remove(t.size() - 1);
                if (t.size() > 1) remove(pick(t.size()));
            }
            if (what.find("lists") != std::string::npos) {
                // A budget typed and a category added, as the budget and
                // categories pages say them.
                ledger.budgets["2026-02"]["Rent " + std::to_string(round)] = round;
                ledger.categories.push_back({"Added " + std::to_string(round), CatKind::Income});
                said.mark_lists();
            }
            ASSERT_EQ(written(writer, ledger, said), write_ledger(ledger)) << "round " << round << ": " << what;
            continue;
        }
        if (what == "change one") t[pick(t.size())].memo += "!";
        if (what == "remove one") t.erase(t.begin() + static_cast<std::ptrdiff_t>(pick(t.size())));
        if (what == "add in the middle") t.insert(t.begin() + static_cast<std::ptrdiff_t>(pick(t.size())), t[pick(t.size())]);
        if (what == "append") {
            Transaction n;
            n.id = ++ledger.next_id;
            n.account = 1;
            n.payee = "New " + std::to_string(round);
            t.push_back(n);
        }
        if (what == "remove the last") t.pop_back();
        if (what == "change a run") {
            size_t from = pick(t.size());
            for (size_t k = from; k < std::min(t.size(), from + 40); ++k) t[k].cleared = Cleared::Reconciled;
        }
        if (what == "remove a run") {
            size_t from = pick(t.size());
            t.erase(t.begin() + static_cast<std::ptrdiff_t>(from),
                    t.begin() + static_cast<std::ptrdiff_t>(std::min(t.size(), from + 25)));
        }
        if (what == "reverse") std::reverse(t.begin(), t.end());
        if (what == "remove all") t.clear();
        if (what == "start again") ledger = testsupport::generate_ledger(options);
        // The small parts change too, and the bank-sync maps.
        ledger.accounts[0].name = "Round " + std::to_string(round);
        ledger.budgets["2026-01"]["Food"] = round;
        if (round % 3 == 0) ledger.plaid.txns["bank-" + std::to_string(round)] = ledger.next_id;
        ASSERT_EQ(written(writer, ledger), write_ledger(ledger)) << "round " << round << ": " << what;
    }
}

TEST(BackgroundWriter, WritesTheLedgerLastHandedOverAfterAnyChange) {
    any_change_after(false);
    any_change_after(true);
}

// Every part of the ledger reaches the file, not only the transactions.
TEST(BackgroundWriter, EveryPartOfTheLedgerIsWritten) {
    testsupport::TempHome home;
    LedgerWriter writer(home.root() + "/ledger.json");
    Ledger ledger;
    written(writer, ledger);
    ledger.accounts.push_back({3, "Card", AccountKind::CreditCard, -20, {2026, 1, 1}, true});
    ledger.categories.push_back({"Food", CatKind::Expense});
    Transaction t;
    t.id = 9;
    t.account = 3;
    t.splits = {{"Food", -1, "a"}, {"Fun", -2, ""}};
    ledger.transactions.push_back(t);
    ledger.budgets["2026-03"]["Food"] = 40;
    ledger.next_id = 12;
    ledger.reports.push_back({12, "Mine", ReportKind::NetWorth, Period::Last12, "about"});
    ledger.plaid.server_url = "https://sync.example";
    ledger.plaid.txns["bank-1"] = 9;
    ledger.plaid.created.insert(9);
    ledger.plaid.items.push_back({"item", "Bank", "cursor", "2026-03-01 10:00", std::nullopt});
    ledger.plaid.links[3] = {"item", "acc", "Card", "1234"};
    ReadResult back = read_ledger(written(writer, ledger));
    ASSERT_TRUE(back.ledger) << back.error;
    EXPECT_EQ(*back.ledger, ledger);
}

// The frame goes on changing the ledger while the writer writes it: what is
// written is still the ledger as handed over, whatever the change (the
// writer reads the ledger's own records, so each change must leave it the
// old value). A ledger large enough that the changes land while it writes.
TEST(BackgroundWriter, ChangesMadeWhileItWritesWaitForTheNextWrite) {
    testsupport::TempHome home;
    testsupport::GenOptions options;
    options.transactions = 20000;
    Ledger ledger = testsupport::generate_ledger(options);
    LedgerWriter writer(home.root() + "/ledger.json");
    writer.prepare(ledger.transactions.size());
    using Change = void (*)(Ledger&);
    const struct {
        const char* what;
        Change change;
    } changes[] = {
        {"payees typed", [](Ledger& l) { for (size_t i = 0; i < l.transactions.size(); i += 7) l.transactions[i].payee += " typed"; }},
        {"deleted and added", [](Ledger& l) {
             l.transactions.erase(l.transactions.begin() + 100, l.transactions.begin() + 5000);
             Transaction t = l.transactions[3];
             t.id = ++l.next_id;
             for (int k = 0; k < 3000; ++k) l.transactions.push_back(t);
         }},
        {"removed where uncleared", [](Ledger& l) { l.transactions.erase_if([](const Transaction& t) { return t.cleared == Cleared::No; }); }},
        {"sorted by payee", [](Ledger& l) {
             std::sort(l.transactions.begin(), l.transactions.end(),
                       [](const Transaction& a, const Transaction& b) { return a.payee < b.payee; });
         }},
        {"a category renamed", [](Ledger& l) { l.rename_category("Food", "Groceries"); }},
        {"the list and the lists replaced", [](Ledger& l) {
             testsupport::GenOptions other;
             other.transactions = 500;
             l = testsupport::generate_ledger(other);
         }},
        {"everything cleared", [](Ledger& l) { l = Ledger(); }},
    };
    bool ever_busy = false;
    for (const auto& c : changes) {
        const std::string expected = write_ledger(ledger);
        writer.hand_over(ledger);
        ever_busy = ever_busy || writer.busy();
        c.change(ledger);
        writer.wait();
        std::optional<LedgerWriter::Outcome> outcome = writer.take_outcome();
        ASSERT_TRUE(outcome && !outcome->error) << c.what;
        ASSERT_EQ(read_text(writer.path()), expected) << c.what;
        // And the next write has the change.
        ASSERT_EQ(written(writer, ledger), write_ledger(ledger)) << c.what;
        if (ledger.transactions.size() < 1000) ledger = testsupport::generate_ledger(options);
    }
    // Else the changes above never met a running write.
    EXPECT_TRUE(ever_busy);
}

// Where no thread can be made for the writer (here each would need a 4 TiB
// stack), each write runs on the thread that hands it over: done when the
// hand-over returns, its outcome there to take.
TEST(BackgroundWriter, WritesOnTheCallerWhereNoThreadCanBeMade) {
    testsupport::TempHome home;
    testsupport::NoThreads refused;
    if (!refused.refused()) GTEST_SKIP() << "threads can't be refused their stacks here";
    std::optional<LedgerWriter> writer;
    writer.emplace(home.root() + "/ledger.json");
    ASSERT_FALSE(writer->has_thread());
    Ledger ledger;
    ledger.accounts.push_back({1, "Checking", AccountKind::Checking, 10, {2026, 1, 1}, false});
    writer->prepare(100);
    EXPECT_FALSE(writer->busy());
    // Still none to be had at the hand-over.
    writer->hand_over(ledger);
    EXPECT_FALSE(writer->busy());
    EXPECT_EQ(read_text(writer->path()), write_ledger(ledger)) << "written before the hand-over returned";
    std::optional<LedgerWriter::Outcome> outcome = writer->take_outcome();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->error);
    refused.allow();
    // Threads to be had again: the next write gets one.
    ledger.accounts[0].name = "Later";
    EXPECT_EQ(written(*writer, ledger), write_ledger(ledger));
    EXPECT_TRUE(writer->has_thread());
}

}  // namespace
