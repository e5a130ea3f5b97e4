/*
 * Checks which ledger lines are marked as payee-less copies of fuller lines, how marked ids are
 * tallied by account and how they are removed. A table of small ledgers, each built by ledger_of
 * from short T rows, goes through import_duplicates, and the returned ids are compared in order.
 * The tally and the removal get a ledger and id list made by hand, so they don't depend on the
 * marking. They share that ledger, and the tally has to run first because the removal edits it in
 * place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "import/dedupe.hpp"
#include "import/import_util.hpp"

using test::ymd;

namespace {

struct T {
    uint64_t id;
    uint32_t account;
    model::Date date;
    double amount;
    std::string category;
    std::string payee;
    // Account on the far side, with amount signed as seen from account: -100.0 from 1 to 2 and
    // 100.0 from 2 to 1 are one movement.
    std::optional<uint32_t> transfer = std::nullopt;
    bool split = false;
};

model::Ledger ledger_of(const std::vector<T>& list) {
    model::Ledger l;
    for (uint32_t id : {1u, 2u, 3u}) l.accounts.push_back(test::account(id, "Account " + std::to_string(id)));
    for (const T& x : list) {
        model::Transaction t;
        t.id = x.id;
        t.account = x.account;
        t.date = x.date;
        t.amount = x.amount;
        t.category = x.category;
        t.payee = x.payee;
        t.transfer = x.transfer;
        // The halves add up to the amount, so only the split itself keeps the -9.00 line from
        // matching the plain -9.00 line in its case.
        if (x.split) t.splits = {{x.category, x.amount / 2, ""}, {"Other", x.amount / 2, ""}};
        l.transactions.push_back(t);
        l.next_id = std::max(l.next_id, x.id);
    }
    return l;
}

const model::Date MAR3 = ymd(2025, 3, 3);

}  // namespace

TEST(ImportDuplicates, WhichCopiesAreMarked) {
    const struct {
        const char* what;
        // Amounts match after rounding: -4.4999999 and -4.50 are both -450 cents, while -4.51 is
        // -451. NaN never equals itself, so a plain comparison of doubles could not match it.
        std::vector<T> transactions;
        std::vector<uint64_t> marked;
    } cases[] = {
        {"a payee-less copy, its category in another letter case",
         {{1, 1, MAR3, -4.50, "Food", "Corner Grocer"}, {2, 1, MAR3, -4.50, "food", ""}},
         {2}},
        {"a trailing space makes another category",
         {{1, 1, MAR3, -4.50, "Food", "Corner Grocer"}, {2, 1, MAR3, -4.50, "Food ", ""}},
         {}},
        {"letter case beyond ASCII",
         {{1, 1, MAR3, -4.50, "Caf\u00c9", "Cafe Luna"}, {2, 1, MAR3, -4.50, "caf\u00e9", ""}},
         {2}},
        {"a payee of spaces is no payee",
         {{1, 1, MAR3, -4.50, "Food", "Corner Grocer"}, {2, 1, MAR3, -4.50, "Food", " \t "}},
         {2}},
        {"two copies facing one: only the later one",
         {{5, 1, MAR3, -4.50, "Food", ""}, {6, 1, MAR3, -4.50, "Food", "Corner Grocer"}, {9, 1, MAR3, -4.50, "Food", ""}},
         {9}},
        {"two copies facing two: both",
         {{5, 1, MAR3, -4.50, "Food", ""},
          {6, 1, MAR3, -4.50, "Food", "Corner Grocer"},
          {7, 1, MAR3, -4.50, "Food", "Corner Grocer"},
          {9, 1, MAR3, -4.50, "Food", ""}},
         {5, 9}},
        {"payee-less lines alone never mark each other",
         {{1, 1, MAR3, -4.50, "Food", ""}, {2, 1, MAR3, -4.50, "Food", ""}},
         {}},
        {"another day, amount, account or category is no copy",
         {{1, 1, MAR3, -4.50, "Food", "Corner Grocer"},
          {2, 1, ymd(2025, 3, 4), -4.50, "Food", ""},
          {3, 1, MAR3, -4.51, "Food", ""},
          {4, 2, MAR3, -4.50, "Food", ""},
          {5, 1, MAR3, -4.50, "Fuel", ""},
          {6, 1, MAR3, 4.50, "Food", ""}},
         {}},
        {"amounts compared in whole cents",
         {{1, 1, MAR3, -4.50, "", "Corner Grocer"}, {2, 1, MAR3, -4.4999999, "", ""}},
         {2}},
        {"an amount that is no number counts as zero",
         {{1, 1, MAR3, 0.0, "", "Corner Grocer"}, {2, 1, MAR3, std::nan(""), "", ""}},
         {2}},
        {"a transfer seen from its other side",
         {{1, 1, MAR3, -100.0, "", "To savings", 2}, {2, 2, MAR3, 100.0, "", "", 1}},
         {2}},
        {"a transfer's category doesn't count",
         {{1, 2, MAR3, 100.0, "Transfer", "From checking", 1}, {2, 1, MAR3, -100.0, "", "", 2}},
         {2}},
        {"a transfer is no copy of a plain line",
         {{1, 1, MAR3, -100.0, "", "To savings"}, {2, 1, MAR3, -100.0, "", "", 2}},
         {}},
        {"split transactions take no part, as copy or as partner",
         {{1, 1, MAR3, -4.50, "Food", "Corner Grocer", std::nullopt, true},
          {2, 1, MAR3, -4.50, "Food", ""},
          {3, 1, MAR3, -9.00, "Food", "Corner Grocer"},
          {4, 1, MAR3, -9.00, "Food", "", std::nullopt, true}},
         {}},
        {"marked ids come out ascending across groups",
         {{30, 2, MAR3, -1.0, "", "A"}, {31, 2, MAR3, -1.0, "", ""}, {10, 1, MAR3, -2.0, "", "B"}, {11, 1, MAR3, -2.0, "", ""}},
         {11, 31}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(import::import_duplicates(ledger_of(c.transactions)), c.marked) << c.what;
    }
}

TEST(ImportDuplicates, WhereTheyAreAndTakingThemOut) {
    // Marked lines in eight accounts: 8 in account 1, 7 in 2, … 1 in 8;
    // one more under an account that is gone.
    model::Ledger l;
    uint64_t id = 0;
    std::vector<uint64_t> ids;
    for (uint32_t a = 1; a <= 8; ++a) {
        // Names run against the ids, from H for account 1 to A for account 8. The three counts of
        // 4 belong to accounts 1, 2 and 5, so listing them as D, G, H takes a real sort by name.
        l.accounts.push_back(test::account(a, std::string(1, static_cast<char>('A' + 8 - a)) + " account"));
        for (uint32_t k = 0; k < 9 - a; ++k) {
            model::Transaction t;
            t.id = ++id;
            t.account = a;
            l.transactions.push_back(t);
            if (k % 2 == 0 || a > 4) ids.push_back(t.id);  // accounts 1-4 keep some lines unmarked
        }
    }
    model::Transaction gone;
    gone.id = ++id;
    // No account has id 99, so this line is tallied as "(deleted)", which sorts before "A account"
    // at the same count of 1.
    gone.account = 99;
    l.transactions.push_back(gone);
    ids.push_back(gone.id);
    ids.push_back(1000);  // a transaction no longer there

    const std::vector<std::pair<std::string, uint64_t>> expected = {
        {"D account", 4}, {"G account", 4}, {"H account", 4}, {"C account", 3}, {"E account", 3},
        {"F account", 3}, {"B account", 2}, {"(deleted)", 1}, {"A account", 1},
    };
    EXPECT_EQ(import::duplicates_by_account(l, ids), expected) << "largest first, equal counts in name order";
    EXPECT_TRUE(import::duplicates_by_account(l, {}).empty());

    const model::Ledger before = l;
    EXPECT_EQ(import::remove_transactions(l, ids), ids.size() - 1) << "the missing id removes nothing";
    std::vector<uint64_t> left;
    for (const model::Transaction& t : l.transactions) left.push_back(t.id);
    std::vector<uint64_t> kept;
    for (const model::Transaction& t : before.transactions) {
        // The binary search needs ids in ascending order. They are, because ids are handed out by
        // counting up and 1000 is appended last.
        if (!std::binary_search(ids.begin(), ids.end(), t.id)) kept.push_back(t.id);
    }
    EXPECT_EQ(left, kept) << "the others keep their order";
    EXPECT_EQ(import::remove_transactions(l, ids), 0u);
}
