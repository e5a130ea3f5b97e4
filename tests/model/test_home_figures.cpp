// The home page's figures: net worth and its change, the month's income,
// spending and budget, the top spending categories and the most recent
// transactions, by their rules and against a plain reading of them on
// generated ledgers.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/dates_util.hpp"
#include "model/home.hpp"
#include "support/gen_ledger.hpp"

using model::AccountKind;
using model::CatKind;
using model::Ledger;
using test::txn;
using test::ymd;

namespace {

// In mid-month, so a test can put transactions of the current month on either side of today; the
// previous month ends on 28 February.
const model::Date TODAY = ymd(2026, 3, 18);

// Each account lists id, name, kind, opening balance, opening date and whether it is hidden. The
// hidden savings and the card opened only in March are there for the net worth rules; tests add
// their own transactions and categories.
Ledger accounts_ledger() {
    Ledger l;
    l.accounts = {{1, "Checking", AccountKind::Checking, 1000, ymd(2026, 1, 1), false},
                  {2, "Old Savings", AccountKind::Savings, 500, ymd(2025, 1, 1), true},
                  {3, "Card", AccountKind::CreditCard, -200, ymd(2026, 3, 10), false}};
    return l;
}

}  // namespace

TEST(HomeFigures, NetWorthCountsHiddenAccountsAndEveryDate) {
    Ledger l = accounts_ledger();
    model::Transaction paid = txn(1, ymd(2026, 2, 20), "", -150);
    // One record serves both accounts: the amount is booked to account 1 and its opposite to the
    // account named here, so a transfer leaves the net worth unchanged.
    paid.transfer = 3;  // card payment: Checking -150, Card +150
    l.transactions = {txn(1, ymd(2026, 2, 3), "Salary", 2000), paid,
                      txn(1, ymd(2026, 3, 5), "Rent", -900),
                      txn(1, ymd(2026, 4, 2), "Rent", -900)};  // after today: already counted
    const home::Figures f = home::figures(l, TODAY);
    // Checking 1000 + 2000 - 150 - 900 - 900; Old Savings 500 (hidden);
    // Card -200 + 150.
    EXPECT_EQ(f.balances, (std::vector<double>{1050, 500, -50}));
    EXPECT_DOUBLE_EQ(f.net_worth, 1500);
    // On 28 February the card wasn't opened yet: its opening balance is
    // left out, the payment into it is not.
    EXPECT_DOUBLE_EQ(f.net_worth_last_month, 2850 + 500 + 150);
}

TEST(HomeFigures, TheMonthsIncomeSpendingAndBudget) {
    Ledger l = accounts_ledger();
    l.categories = {{"Food", CatKind::Expense}, {"Food:Dining", CatKind::Expense}, {"Salary", CatKind::Income}};
    // The month is taken whole, so the 31st counts although today is the 18th. The transfer, the
    // entry with no category and the one from February stay out of both income and spending.
    l.transactions = {txn(1, ymd(2026, 3, 1), "Salary", 3000), txn(1, ymd(2026, 3, 2), "Food:Dining", -40),
                      txn(1, ymd(2026, 3, 31), "Pets", -10),  // names no category: spending
                      txn(1, ymd(2026, 3, 3), "Transfer", -500), txn(1, ymd(2026, 2, 28), "Food", -99),
                      txn(1, ymd(2026, 3, 4), "", -7)};
    l.set_budget(ymd(2026, 3, 1), "Food", 100);
    l.set_budget(ymd(2026, 3, 1), "Food:Dining", 50);  // each path by its own budget
    l.set_budget(ymd(2026, 3, 1), "Salary", 2800);     // income: not spending
    l.set_budget(ymd(2026, 3, 1), "Pets", 20);         // not a category
    l.set_budget(ymd(2026, 4, 1), "Food", 900);
    const home::Figures f = home::figures(l, TODAY);
    EXPECT_DOUBLE_EQ(f.income, 3000);
    // Only Dining's 40 and the 10 for Pets count, and the sum is given as a positive number.
    EXPECT_DOUBLE_EQ(f.spending, 50);
    // Food's 100 and Dining's 50 for March. Pets adds to spending without being a listed category,
    // but its budget isn't counted.
    EXPECT_DOUBLE_EQ(f.budgeted_spending, 150);
}

TEST(HomeFigures, TopSpendingCategories) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, double>> spent;  // this month, as spending
        std::vector<home::Spent> top;
    };
    // Netting comes before ranking: Food's 30 + 50 = 80 overtakes Rent's 60, and a category whose
    // net spending is below zero drops out.
    const Case cases[] = {
        {"subcategories add up in their top level, largest first",
         {{"Food:Dining", 30}, {"Food:Groceries", 50}, {"Rent", 60}, {"Car", 10}},
         {{"Food", 80}, {"Rent", 60}, {"Car", 10}}},
        {"income never shows, not even negative, nor a refund",
         {{"Salary", -300}, {"Bonus:Extra", 20}, {"Car", -15}, {"Rent", 5}},
         {{"Rent", 5}}},
        {"equal amounts keep the path order", {{"Rent", 10}, {"Car", 10}, {"Books", 10}},
         {{"Books", 10}, {"Car", 10}, {"Rent", 10}}},
        {"the eight largest of ten",
         {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 5}, {"F", 6}, {"G", 7}, {"H", 8}, {"I", 9}, {"J", 10}},
         {{"J", 10}, {"I", 9}, {"H", 8}, {"G", 7}, {"F", 6}, {"E", 5}, {"D", 4}, {"C", 3}}},
        {"nothing spent", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ledger l = accounts_ledger();
        // Paths not listed here, such as Food or Car, still count as spending. The income ones
        // have to be listed, or they would be ranked with the rest.
        l.categories = {{"Salary", CatKind::Income}, {"Bonus", CatKind::Income}, {"Bonus:Extra", CatKind::Income},
                        {"Rent", CatKind::Expense}};
        for (const auto& [path, amount] : c.spent) {
            const bool income = l.category_kind(path) == CatKind::Income;
            // Spending is stored as a negative amount, so 30 becomes -30 and the refund of -15
            // becomes +15. Income keeps its sign: Salary at -300 looks like money spent, and only
            // its kind keeps it out of the list.
            l.transactions.push_back(txn(1, ymd(2026, 3, 9), path, income ? amount : -amount));
        }
        EXPECT_EQ(home::figures(l, TODAY).top, c.top);
    }
}

TEST(HomeFigures, MostRecentByDateThenId) {
    Ledger l = accounts_ledger();
    // Sets the id explicitly, since ties on the date are decided by it.
    auto add = [&](uint64_t id, model::Date d) {
        model::Transaction t = txn(1, d, "", -1);
        t.id = id;
        l.transactions.push_back(t);
    };
    add(5, ymd(2026, 3, 1));
    add(9, ymd(2026, 2, 1));
    add(7, ymd(2026, 3, 1));  // same date, higher id: first
    add(2, ymd(2026, 4, 9));  // after today still counts
    add(7, ymd(2026, 3, 1));  // the same date and id again: after the first
    // The results are positions in l.transactions, not ids. Position 3 is the April entry; 2 and 4
    // share date and id and keep their ledger order; 1 comes last for its February date despite
    // having the highest id. A limit above the number of entries returns what there is.
    EXPECT_EQ(home::most_recent(l, 10), (std::vector<size_t>{3, 2, 4, 0, 1}));
    EXPECT_EQ(home::most_recent(l, 2), (std::vector<size_t>{3, 2}));
    EXPECT_TRUE(home::most_recent(l, 0).empty());
    EXPECT_TRUE(home::most_recent(Ledger{}, 10).empty());
}

TEST(HomeFigures, AgreeWithThePlainRulesOnGeneratedLedgers) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        testsupport::GenOptions o;
        o.transactions = 3000;
        o.years = 2;
        o.seed = seed;
        Ledger l = testsupport::generate_ledger(o);
        // Out of date order, as imports leave a ledger, with ids shared.
        std::reverse(l.transactions.begin() + 100, l.transactions.begin() + 400);
        // Positions 10 and 20 lie outside the reversed stretch from 100 to 399.
        l.transactions[10].id = l.transactions[20].id;
        const model::Date today = ymd(2026, 11, 20);
        const home::Figures f = home::figures(l, today);

        double worth = 0, last_month = 0;
        for (const model::Account& a : l.accounts) {
            // With nullopt there is no end date, so entries after today count, as they do in
            // net_worth; the other sum stops at the end of October.
            worth += l.balance_at(a.id, std::nullopt);
            last_month += l.balance_at(a.id, ymd(2026, 10, 31));
        }
        // EXPECT_EQ compares doubles exactly, and adding in another order may round differently,
        // so the way these sums are built up matters.
        EXPECT_EQ(f.net_worth, worth);
        EXPECT_EQ(f.net_worth_last_month, last_month);
        for (size_t i = 0; i < l.accounts.size(); ++i) EXPECT_EQ(f.balances[i], l.balance(l.accounts[i].id));

        std::vector<size_t> order(l.transactions.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // The stable sort leaves entries with equal date and id in ledger order, which most_recent
        // promises too; a plain sort could swap them.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const model::Transaction& x = l.transactions[a];
            const model::Transaction& y = l.transactions[b];
            if (x.date != y.date) return x.date > y.date;
            return x.id > y.id;
        });
        // The figures carry the ten most recent entries, so the full order is cut to match.
        order.resize(10);
        EXPECT_EQ(f.recent, order);

        // The range runs to the 30th, not to today, the 20th, because the figures cover the whole
        // month.
        const model::Totals month = l.actuals(ymd(2026, 11, 1), ymd(2026, 11, 30));
        double income = 0, spending = 0;
        // The conditional yields one of the two variables itself, so the amount is added to the
        // sum its kind selects.
        for (const auto& [path, amount] : month) (l.category_kind(path) == CatKind::Income ? income : spending) += amount;
        EXPECT_EQ(f.income, income);
        EXPECT_EQ(f.spending, spending);
        // Only an upper bound, since fewer categories may have net spending in the month.
        EXPECT_LE(f.top.size(), home::TOP_CATEGORIES);
    }
}

TEST(HomeFigures, LongDate) {
    // The day has no leading zero here, unlike in fmt_date.
    EXPECT_EQ(home::long_date(ymd(2026, 3, 2)), "Monday, March 2, 2026");
    EXPECT_EQ(home::long_date(ymd(2026, 6, 15)), "Monday, June 15, 2026");
    EXPECT_EQ(home::long_date(ymd(2024, 2, 29)), "Thursday, February 29, 2024");
}
