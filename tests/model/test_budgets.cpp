/*
 * Checks the budget and actuals arithmetic of a Ledger. One group of tests writes budgets through
 * set_budget and reads them back from the month map, or sums them over months with budgeted and
 * budgeted_rolled. Another fills the transaction list directly and compares the per-category
 * totals that actuals returns for a date range. The last feeds literal totals to roll_up, which
 * needs no ledger. Budget ranges work in whole months while actuals ranges work in days, so the
 * same pair of dates can cover different spans in the two.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "model/dates_util.hpp"
#include "model/ledger.hpp"

using model::CatKind;
using model::Ledger;
using model::Totals;
using model::Transaction;
using test::ymd;

namespace {

// The amount is signed from the account's side: negative is money out, positive is money in. Every
// transaction gets account 1, and fields not set here, such as transfer and splits, keep their
// defaults until a test changes them.
Transaction spent(uint64_t id, model::Date date, std::string category, double amount) {
    Transaction t;
    t.id = id;
    t.account = 1;
    t.date = date;
    t.category = std::move(category);
    t.amount = amount;
    return t;
}

}  // namespace

TEST(Budgets, SetBudgetStoresAndRemoves) {
    Ledger l;
    // The day is dropped when the month key is made, so March 14, 1 and 31 all reach the entry
    // "2025-03".
    l.set_budget(ymd(2025, 3, 14), "Groceries", 450.0);
    EXPECT_EQ(l.budgets["2025-03"]["Groceries"], 450.0);
    l.set_budget(ymd(2025, 3, 1), "Groceries", 500.0);  // any day of the month, replacing
    EXPECT_EQ(l.budgets["2025-03"]["Groceries"], 500.0);

    l.set_budget(ymd(2025, 3, 31), "Groceries", 0.004);
    // The count has to come before the indexing below, because operator[] would insert a missing
    // month and hide its absence.
    ASSERT_EQ(l.budgets.count("2025-03"), 1u);  // the month stays, now empty
    EXPECT_TRUE(l.budgets["2025-03"].empty());

    l.set_budget(ymd(2025, 4, 2), "Rent", -0.004);  // removing creates the month
    ASSERT_EQ(l.budgets.count("2025-04"), 1u);
    EXPECT_TRUE(l.budgets["2025-04"].empty());

    // The smallest amount kept here: 0.005 is stored, while 0.004 and -0.004 above count as zero
    // and remove the entry.
    l.set_budget(ymd(2025, 5, 2), "Rent", 0.005);
    EXPECT_EQ(l.budgets["2025-05"]["Rent"], 0.005);
    l.set_budget(ymd(2025, 5, 2), "Refunds", -20.0);  // negative budgets are kept
    EXPECT_EQ(l.budgets["2025-05"]["Refunds"], -20.0);
    // Zero erases only the named category, so Refunds stays in the same month.
    l.set_budget(ymd(2025, 5, 2), "Rent", 0.0);
    EXPECT_EQ(l.budgets["2025-05"], (model::BudgetMonth{{"Refunds", -20.0}}));
}

TEST(Budgets, NonFiniteBudgetsAreNotKept) {
    Ledger l;
    l.set_budget(ymd(2025, 3, 1), "Rent", 10.0);
    // NaN does more than get ignored: it removes the 10.0 already stored for Rent.
    l.set_budget(ymd(2025, 3, 1), "Rent", std::numeric_limits<double>::quiet_NaN());
    l.set_budget(ymd(2025, 3, 1), "Gas", std::numeric_limits<double>::infinity());
    EXPECT_TRUE(l.budgets["2025-03"].empty());
}

// Budgets spread over five months, with category paths that look alike, so that a wrong month
// bound or a loose path match changes a sum.
class Budgeted : public ::testing::Test {
protected:
    void SetUp() override {
        l.categories = {{"Food", CatKind::Expense},
                        {"Food:Dining", CatKind::Expense},
                        {"Food:Groceries", CatKind::Expense},
                        {"Foodstuff", CatKind::Expense}};
        for (int month = 1; month <= 4; ++month) {
            l.set_budget(ymd(2025, month, 1), "Food:Groceries", 100.0 * month);  // 100, 200, 300, 400
        }
        l.set_budget(ymd(2025, 2, 1), "Food", 5.0);
        l.set_budget(ymd(2025, 2, 1), "Food:Dining", 20.0);
        l.set_budget(ymd(2025, 2, 1), "Foodstuff", 7.0);
        // set_budget stores a path without looking for it in categories; only the rolled sum
        // depends on that list.
        l.set_budget(ymd(2025, 2, 1), "Food:Snacks", 1000.0);  // not a category
        l.set_budget(ymd(2024, 12, 1), "Food:Groceries", 50.0);
    }
    Ledger l;
};

TEST_F(Budgeted, WholeMonthsAtBothEnds) {
    // January, February and March count in full although the range starts and ends mid-month: 100
    // + 200 + 300 = 600.
    EXPECT_EQ(l.budgeted("Food:Groceries", ymd(2025, 1, 15), ymd(2025, 3, 10)), 600.0);
    EXPECT_EQ(l.budgeted("Food:Groceries", ymd(2025, 3, 10), ymd(2025, 1, 15)), 0.0);
    EXPECT_EQ(l.budgeted("Food:Groceries", ymd(2025, 1, 31), ymd(2025, 2, 1)), 300.0);
    // Only months are compared, so days in reverse order within February still give its 200,
    // unlike the reversed months above.
    EXPECT_EQ(l.budgeted("Food:Groceries", ymd(2025, 2, 28), ymd(2025, 2, 1)), 200.0);  // same month
    EXPECT_EQ(l.budgeted("Food:Groceries", ymd(2024, 12, 31), ymd(2025, 1, 1)), 150.0);  // across a year
    // Months without a budget add nothing: 50 + 100 + 200 + 300 + 400 = 1050.
    EXPECT_EQ(l.budgeted("Food:Groceries", ymd(2020, 1, 1), ymd(2030, 1, 1)), 1050.0);
    EXPECT_EQ(l.budgeted("food:groceries", ymd(2025, 1, 1), ymd(2025, 12, 31)), 0.0);  // exact path only
    EXPECT_EQ(l.budgeted("Food", ymd(2025, 1, 1), ymd(2025, 12, 31)), 5.0);  // no subtree
}

// For February the sum is 5 + 20 + 200 = 225. Foodstuff's 7 would slip in if the match were on the
// bare prefix "Food" without the colon.
TEST_F(Budgeted, RolledAddsTheSubtreeOfCategories) {
    // Food, Food:Dining and Food:Groceries, not Foodstuff nor the
    // uncategorized Food:Snacks budget.
    EXPECT_EQ(l.budgeted_rolled("Food", ymd(2025, 2, 1), ymd(2025, 2, 28)), 225.0);
    EXPECT_EQ(l.budgeted_rolled("Food:Groceries", ymd(2025, 1, 1), ymd(2025, 2, 1)), 300.0);
    // A path that names no category counts nothing, not even its own budget.
    EXPECT_EQ(l.budgeted_rolled("Food:Snacks", ymd(2025, 2, 1), ymd(2025, 2, 28)), 0.0);
    EXPECT_EQ(l.budgeted_rolled("Food", ymd(2025, 3, 1), ymd(2025, 2, 1)), 0.0);
}

class Actuals : public ::testing::Test {
protected:
    void SetUp() override {
        l.categories = {{"Groceries", CatKind::Expense}, {"Salary", CatKind::Income}, {"Food", CatKind::Expense},
                        {"Food:Dining", CatKind::Expense}};
    }
    Ledger l;
    const model::Date first = ymd(2025, 3, 1);
    const model::Date last = ymd(2025, 3, 31);
};

TEST_F(Actuals, SignsFollowTheCategoryKind) {
    // Expense totals are negated so that spending reads as positive, -82.50 becoming 82.50; income
    // keeps its sign.
    l.transactions = {spent(1, ymd(2025, 3, 3), "Groceries", -82.50), spent(2, ymd(2025, 3, 4), "Salary", 2500.0)};
    EXPECT_EQ(l.actuals(first, last), (Totals{{"Groceries", 82.50}, {"Salary", 2500.0}}));
    // Money back in an expense category lowers its total: 82.50 - 10 = 72.50.
    l.transactions.push_back(spent(3, ymd(2025, 3, 5), "Groceries", 10.0));  // a refund
    EXPECT_EQ(l.actuals(first, last), (Totals{{"Groceries", 72.50}, {"Salary", 2500.0}}));
}

TEST_F(Actuals, WhatDoesNotCount) {
    Transaction transfer = spent(1, ymd(2025, 3, 3), "Groceries", -40.0);
    transfer.transfer = 2;  // a transfer never counts, whatever its category
    // Besides the linked transfer, these are left out by a blank category, by a transfer-like name
    // (matched despite case and outer spaces), by a bracketed name, or by falling one day outside
    // March.
    l.transactions = {transfer,
                      spent(2, ymd(2025, 3, 3), "", -10.0),
                      spent(3, ymd(2025, 3, 3), "Transfer", -20.0),
                      spent(4, ymd(2025, 3, 3), " credit card payment ", -30.0),
                      spent(5, ymd(2025, 3, 3), "[Savings]", -31.0),
                      spent(6, ymd(2025, 2, 28), "Groceries", -1.0),
                      spent(7, ymd(2025, 4, 1), "Groceries", -2.0)};
    EXPECT_TRUE(l.actuals(first, last).empty());
}

TEST_F(Actuals, DateRangeIsInclusive) {
    l.transactions = {spent(1, first, "Groceries", -1.0), spent(2, last, "Groceries", -2.0)};
    EXPECT_EQ(l.actuals(first, last), (Totals{{"Groceries", 3.0}}));
    // A reversed range is not swapped; it contains no day and gives an empty map.
    EXPECT_TRUE(l.actuals(last, first).empty());
}

TEST_F(Actuals, UnknownPathsCountAsSpending) {
    // A path missing from categories is treated as an expense. Pets gives 25 - 5 = 20, and
    // "salary", which does not match "Salary", has its 100 turned into -100.
    l.transactions = {spent(1, ymd(2025, 3, 3), "Pets", -25.0), spent(2, ymd(2025, 3, 4), "Pets", 5.0),
                      spent(3, ymd(2025, 3, 4), "salary", 100.0)};  // kinds are looked up exactly
    EXPECT_EQ(l.actuals(first, last), (Totals{{"Pets", 20.0}, {"salary", -100.0}}));
}

TEST_F(Actuals, SplitsCountByTheirOwnCategories) {
    Transaction t = spent(1, ymd(2025, 3, 3), "", -100.0);
    // Once there are splits, the blank category of the transaction itself no longer excludes it.
    // Each split is judged alone, so the blank and Transfer parts drop out while Groceries
    // collects 60 here and 10 from the second transaction, 70 in all.
    t.splits = {{"Groceries", -60.0, ""}, {"Food:Dining", -25.0, ""}, {"", -10.0, ""}, {"Transfer", -5.0, ""}};
    Transaction refund = spent(2, ymd(2025, 3, 4), "", 30.0);
    refund.splits = {{"Salary", 40.0, ""}, {"Groceries", -10.0, ""}};
    l.transactions = {t, refund};
    EXPECT_EQ(l.actuals(first, last), (Totals{{"Food:Dining", 25.0}, {"Groceries", 70.0}, {"Salary", 40.0}}));
}

TEST_F(Actuals, LaterNamesakeDecidesTheKind) {
    // Appended after the Expense entry from SetUp, so the last entry of a name wins and the amount
    // keeps its sign as income.
    l.categories.push_back({"Groceries", CatKind::Income});
    l.transactions = {spent(1, ymd(2025, 3, 3), "Groceries", -82.50)};
    EXPECT_EQ(l.actuals(first, last), (Totals{{"Groceries", -82.50}}));
}

TEST(RollUp, AddsEachPathToItsAncestors) {
    // Each amount is added to its own path and to every prefix that ends before a colon, so Food
    // becomes 5 + 80 + 20 = 105.
    EXPECT_EQ(model::roll_up({{"Food:Groceries", 80.0}, {"Food:Dining", 20.0}, {"Food", 5.0}}),
              (Totals{{"Food", 105.0}, {"Food:Dining", 20.0}, {"Food:Groceries", 80.0}}));
    // Ancestors absent from the input are created.
    EXPECT_EQ(model::roll_up({{"A:B:C", 1.0}}), (Totals{{"A", 1.0}, {"A:B", 1.0}, {"A:B:C", 1.0}}));
    EXPECT_EQ(model::roll_up({{"A:B", 2.0}, {"C", -1.0}}), (Totals{{"A", 2.0}, {"A:B", 2.0}, {"C", -1.0}}));
    // A leading colon makes the empty string an ancestor like any other.
    EXPECT_EQ(model::roll_up({{":x", 3.0}}), (Totals{{"", 3.0}, {":x", 3.0}}));
    EXPECT_TRUE(model::roll_up({}).empty());
}
