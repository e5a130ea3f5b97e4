/*
 * Pins the demo ledger that Ledger::sample builds for a given date, and the emptier one from
 * Ledger::starter, to exact values. Most tests pass 15 June 2025, so the data runs from 1 March to
 * that day: three full months and a partial one. Amounts come from a repeatable sequence of draws,
 * and ids run on from the transactions into the reports. Adding, dropping or reordering one
 * scheduled transaction therefore shifts positions, counts and ids in several tests at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/dates_util.hpp"
#include "model/ledger.hpp"

using model::AccountKind;
using model::Cleared;
using model::Date;
using model::Ledger;
using model::Transaction;
using test::ymd;

namespace {

// Returns the first match in list order, or null when there is none, so callers assert on the
// result before reading it. The pointer goes into the ledger's own list and is good only while
// that ledger lives and stays unchanged.
const Transaction* find(const Ledger& l, Date date, const std::string& payee) {
    for (const Transaction& t : l.transactions) {
        if (t.date == date && t.payee == payee) return &t;
    }
    return nullptr;
}

}  // namespace

TEST(Sample, FirstDraws) {
    // u = 0.4438, 0.5575, 0.0588, then 0.5638 for the first groceries bill.
    const Ledger l = Ledger::sample(ymd(2025, 6, 15));
    const Transaction* utilities = find(l, ymd(2025, 3, 4), "City Power & Light");
    ASSERT_NE(utilities, nullptr);
    // Exact comparison of doubles: the amount has to be the very double that the literal gives, so
    // a sum left unrounded to cents would fail here.
    EXPECT_EQ(utilities->amount, -87.53);
    const Transaction* card = find(l, ymd(2025, 3, 20), "Rewards Card payment");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->amount, -355.75);
    // 3 is the id of the Rewards Card account. The payment is a transfer to it, which is why the
    // category is empty.
    EXPECT_EQ(card->transfer, 3u);
    EXPECT_EQ(card->category, "");
    const Transaction* interest = find(l, ymd(2025, 3, 28), "Interest earned");
    ASSERT_NE(interest, nullptr);
    EXPECT_EQ(interest->amount, 6.21);
    EXPECT_EQ(interest->account, 2u);
    const Transaction* groceries = find(l, ymd(2025, 3, 3), "Green Basket Market");
    ASSERT_NE(groceries, nullptr);
    EXPECT_EQ(groceries->amount, -110.49);
}

TEST(Sample, AccountsCategoriesAndBudgets) {
    const Ledger l = Ledger::sample(ymd(2025, 6, 15));
    const struct {
        uint32_t id;
        const char* name;
        AccountKind kind;
        // Signed: what is owed, on the card and the loan, opens below zero.
        double opening;
    } accounts[] = {{1, "Everyday Checking", AccountKind::Checking, 2450.00},
                    {2, "Rainy Day Savings", AccountKind::Savings, 8000.00},
                    {3, "Rewards Card", AccountKind::CreditCard, -312.40},
                    {4, "Wallet", AccountKind::Cash, 120.00},
                    {5, "Retirement Fund", AccountKind::Investment, 41250.00},
                    {6, "Car Loan", AccountKind::Loan, -9800.00}};
    ASSERT_EQ(l.accounts.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(l.accounts[i].id, accounts[i].id);
        EXPECT_EQ(l.accounts[i].name, accounts[i].name);
        EXPECT_EQ(l.accounts[i].kind, accounts[i].kind);
        EXPECT_EQ(l.accounts[i].opening_balance, accounts[i].opening);
        // The first day of the month three months before today's: June less three is March.
        EXPECT_EQ(l.accounts[i].opening_date, ymd(2025, 3, 1));
        EXPECT_FALSE(l.accounts[i].closed);
    }

    // Left in table order: whoever installs the ledger normalizes it.
    ASSERT_EQ(l.categories.size(), 17u);
    EXPECT_EQ(l.categories[0].name, "Salary");
    EXPECT_EQ(l.categories[2].name, "Other Income");
    // Positions 2 and 3 are the border where the income categories end and the expenses begin.
    EXPECT_EQ(l.categories[2].kind, model::CatKind::Income);
    EXPECT_EQ(l.categories[3].name, "Rent");
    EXPECT_EQ(l.categories[3].kind, model::CatKind::Expense);
    EXPECT_EQ(l.categories[16].name, "Personal Care");

    std::vector<std::string> months;
    for (const auto& [key, entries] : l.budgets) {
        months.push_back(key);
        // 17 categories less the two checked next, which get no budget, leaves 15.
        EXPECT_EQ(entries.size(), 15u) << key;
        EXPECT_EQ(entries.count("Other Income"), 0u);
        EXPECT_EQ(entries.count("Auto Loan"), 0u);
        EXPECT_EQ(entries.at("Salary"), 4370.80);
        EXPECT_EQ(entries.at("Personal Care"), 30.00);
    }
    // Holds only if the budgets are walked in month order; year-first keys with two-digit months
    // sort that way as text. June has its budget though only half over.
    EXPECT_EQ(months, (std::vector<std::string>{"2025-03", "2025-04", "2025-05", "2025-06"}));
    EXPECT_EQ(l.plaid, model::PlaidData{});
}

TEST(Sample, MidMonthCountsAndIds) {
    const Date today = ymd(2025, 6, 15);
    const Ledger l = Ledger::sample(today);
    // Three full months of 29 and 16 up to 15 June: 3 * 29 + 16 = 103.
    ASSERT_EQ(l.transactions.size(), 103u);
    // 13 slots so that months 1 to 12 index directly; slot 0 stays unused.
    int per_month[13] = {};
    for (size_t i = 0; i < l.transactions.size(); ++i) {
        const Transaction& t = l.transactions[i];
        EXPECT_EQ(t.id, i + 1);
        EXPECT_LE(t.date, today);
        per_month[t.date.month]++;
        // Cleared once a week has passed since its date.
        EXPECT_EQ(t.cleared, t.date < ymd(2025, 6, 9) ? Cleared::Cleared : Cleared::No) << model::iso_date(t.date);
        EXPECT_TRUE(t.number.empty());
        EXPECT_TRUE(t.memo.empty());
        EXPECT_TRUE(t.splits.empty());
        // Exactly one of the two is set: a transaction has either a category or a transfer
        // account.
        EXPECT_EQ(t.category.empty(), t.transfer.has_value());
    }
    EXPECT_EQ(per_month[3], 29);
    EXPECT_EQ(per_month[4], 29);
    EXPECT_EQ(per_month[5], 29);
    EXPECT_EQ(per_month[6], 16);

    ASSERT_EQ(l.reports.size(), 3u);
    // Report ids carry on after the 103 transactions, giving 104 to 106.
    EXPECT_EQ(l.reports[0].id, 104u);
    EXPECT_EQ(l.reports[0].name, "Monthly Spending");
    EXPECT_EQ(l.reports[0].description, "Where the money went this month, by category");
    EXPECT_EQ(l.reports[0].kind, model::ReportKind::Spending);
    EXPECT_EQ(l.reports[0].period, model::Period::ThisMonth);
    EXPECT_EQ(l.reports[1].id, 105u);
    EXPECT_EQ(l.reports[1].name, "Budget Check-in");
    EXPECT_EQ(l.reports[1].kind, model::ReportKind::BudgetVsActual);
    EXPECT_EQ(l.reports[2].id, 106u);
    EXPECT_EQ(l.reports[2].name, "Year at a Glance");
    EXPECT_EQ(l.reports[2].kind, model::ReportKind::IncomeExpense);
    EXPECT_EQ(l.reports[2].period, model::Period::YearToDate);
    // Equal to the last id given out, not one past it.
    EXPECT_EQ(l.next_id, 106u);
}

// Transactions stay in schedule order, not date order: within a week the coffee on day 2 comes
// after the restaurant on day 5.
TEST(Sample, ScheduleOrderWithinAMonth) {
    const Ledger l = Ledger::sample(ymd(2025, 6, 15));
    std::vector<std::string> payees;
    std::vector<int> days;
    // One full month: 11 entries before the weekly loop, 4 * 3 = 12 in it and 6 after it.
    for (size_t i = 0; i < 29; ++i) {
        payees.push_back(l.transactions[i].payee);
        days.push_back(l.transactions[i].date.day);
    }
    EXPECT_EQ(payees[0], "Maple Street Apartments");
    EXPECT_EQ(payees[10], "ATM withdrawal");
    // The weekly loop: groceries, restaurant, coffee, four times.
    for (int w = 0; w < 4; ++w) {
        // For w = 2 the groceries are at 11 + 6 = 17, on day 3 + 14 = 17.
        EXPECT_EQ(payees[11 + 3 * w], "Green Basket Market");
        EXPECT_EQ(days[11 + 3 * w], 3 + 7 * w);
        EXPECT_EQ(payees[12 + 3 * w], "Corner Bistro");
        EXPECT_EQ(days[12 + 3 * w], 5 + 7 * w);
        EXPECT_EQ(payees[13 + 3 * w], "Daily Grind Coffee");
        EXPECT_EQ(days[13 + 3 * w], 2 + 7 * w);
    }
    EXPECT_EQ(payees[23], "QuickFuel Station");
    EXPECT_EQ(payees[28], "Neighborhood Pharmacy");
    EXPECT_EQ(l.transactions[29].payee, "Maple Street Apartments");
    EXPECT_EQ(l.transactions[29].date, ymd(2025, 4, 1));
}

TEST(Sample, TodayOnTheFirstOfAMonth) {
    const Date today = ymd(2025, 6, 1);
    const Ledger l = Ledger::sample(today);
    // 87 from the three full months, then the two entries dated 1 June, at positions 87 and 88.
    ASSERT_EQ(l.transactions.size(), 89u);
    const Transaction& rent = l.transactions[87];
    const Transaction& pay = l.transactions[88];
    EXPECT_EQ(rent.payee, "Maple Street Apartments");
    EXPECT_EQ(rent.date, today);
    EXPECT_EQ(rent.cleared, Cleared::No);
    EXPECT_EQ(pay.payee, "Acme Corp Payroll");
    EXPECT_EQ(pay.date, today);
    EXPECT_EQ(pay.cleared, Cleared::No);
    // 89 transactions and three reports: 89 + 3 = 92.
    EXPECT_EQ(l.next_id, 92u);
    EXPECT_EQ(l.accounts[0].opening_date, ymd(2025, 3, 1));
    EXPECT_EQ(l.budgets.size(), 4u);
    EXPECT_EQ(l.budgets.count("2025-06"), 1u);
}

TEST(Sample, SameDaySameLedger) {
    // Compares whole ledgers, so a draw that depended on an earlier call or on the clock would
    // show up here.
    EXPECT_EQ(Ledger::sample(ymd(2025, 6, 15)), Ledger::sample(ymd(2025, 6, 15)));
    // The form without a date uses the local date.
    const Ledger now = Ledger::sample();
    // add_months gives the first day of the month it reaches, so this matches on whatever day the
    // test runs.
    EXPECT_EQ(now.accounts[0].opening_date, model::add_months(model::today(), -3));
}

TEST(Sample, AmountsFollowTheMonthsPosition) {
    const Ledger june = Ledger::sample(ymd(2025, 6, 15));
    // Across a year end as well: October 2025 to January 2026.
    for (const Date later : {ymd(2025, 7, 15), ymd(2026, 1, 15)}) {
        const Ledger other = Ledger::sample(later);
        ASSERT_EQ(other.transactions.size(), june.transactions.size());
        // Whole months from June 2025: 1 for July, and 12 + 1 - 6 = 7 for January 2026.
        const int shift = (later.year - 2025) * 12 + later.month - 6;
        for (size_t i = 0; i < june.transactions.size(); ++i) {
            const Transaction& a = june.transactions[i];
            const Transaction& b = other.transactions[i];
            EXPECT_EQ(b.amount, a.amount) << i;
            EXPECT_EQ(b.payee, a.payee) << i;
            EXPECT_EQ(b.date.day, a.date.day) << i;
            // add_months lands on the first, so the day is added back: 20 March moved by 7 gives 1
            // October, and 19 days more gives 20 October.
            EXPECT_EQ(b.date, model::add_months(a.date, shift).plus_days(a.date.day - 1)) << i;
        }
    }
}

TEST(Starter, KeepsCategoriesAndReportsOnly) {
    const Date today = ymd(2025, 6, 15);
    const Ledger demo = Ledger::sample(today);
    const Ledger s = Ledger::starter(today);
    EXPECT_TRUE(s.accounts.empty());
    EXPECT_TRUE(s.transactions.empty());
    EXPECT_TRUE(s.budgets.empty());
    EXPECT_EQ(s.categories, demo.categories);
    EXPECT_EQ(s.categories.size(), 17u);
    EXPECT_EQ(s.reports, demo.reports);
    // The reports keep their demo ids, so next_id must stay at the demo's value even with no
    // transactions; restarting it would hand out ids the reports already hold.
    EXPECT_EQ(s.next_id, demo.next_id);
    EXPECT_EQ(s.plaid, model::PlaidData{});
    EXPECT_EQ(Ledger::starter(ymd(2025, 6, 1)).next_id, 92u);
    EXPECT_EQ(Ledger::starter().reports.size(), 3u);
}
