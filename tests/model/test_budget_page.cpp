// The budget and categories pages' rules: a month's figures, the budget box
// commit, the two ways of filling a month, and adding, renaming and
// deleting categories with their messages.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "model/budget.hpp"
#include "model/dates_util.hpp"
#include "support/gen_ledger.hpp"

using model::CatKind;
using model::Ledger;
using test::txn;
using test::ymd;

namespace {

// Many cases below share this month, whose budgets the ledger keeps under the key "2026-03". The
// budget functions take a date and go by its month, so some cases pass another day of March on
// purpose. The constant is built before main runs, so an impossible date here would throw before
// the first test.
const model::Date MARCH = ymd(2026, 3, 1);

// Food with two subcategories, Rent, and Salary as income.
Ledger food_ledger() {
    Ledger l;
    l.accounts.push_back({1, "Checking", model::AccountKind::Checking, 0, ymd(2020, 1, 1), false});
    l.accounts.push_back({2, "Savings", model::AccountKind::Savings, 0, ymd(2020, 1, 1), false});
    // The order matters: results such as uses and rolled_budget are vectors indexed like this
    // list, so Food is 0, Food:Dining 1, Food:Groceries 2, Rent 3 and Salary 4. The paths are
    // already a sorted tree, with Food before its subcategories.
    l.categories = {{"Food", CatKind::Expense},
                    {"Food:Dining", CatKind::Expense},
                    {"Food:Groceries", CatKind::Expense},
                    {"Rent", CatKind::Expense},
                    {"Salary", CatKind::Income}};
    return l;
}

// Reads the amount stored for the path itself, without its subcategories. It returns 0 for a
// missing month, a missing entry and a stored zero alike, so a test that must tell these apart
// also asks has_budget. Using find keeps the lookup from adding an empty month, as operator[]
// would.
double budget_of(const Ledger& l, const std::string& month, const std::string& path) {
    const auto m = l.budgets.find(month);
    if (m == l.budgets.end()) return 0.0;
    const auto e = m->second.find(path);
    return e == m->second.end() ? 0.0 : e->second;
}

// True even for an entry of zero, which is the case budget_of can't show.
bool has_budget(const Ledger& l, const std::string& month, const std::string& path) {
    const auto m = l.budgets.find(month);
    return m != l.budgets.end() && m->second.contains(path);
}

}  // namespace

// ---------------------------------------------------------------- the budget box

TEST(BudgetCommit, TheBoxHoldsTheTotalWithSubcategories) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, double>> before;  // March budgets
        std::string path;
        double typed;
        std::string status;
        std::vector<std::pair<std::string, double>> after;  // the paths asked about
    };
    const std::string refused_food = "Food's subcategories are already budgeted $50.00; enter at least that.";
    // Dining's 30 and Groceries' 20 make 50. Typing 80 for Food therefore stores 80 - 50 = 30
    // under Food itself, typing 40 falls short and is refused, and 49.997 is 0.003 short, within
    // the tolerance, so it stores nothing for Food.
    const Case cases[] = {
        {"a leaf takes what was typed", {}, "Rent", 100, "Budget updated.", {{"Rent", 100}}},
        {"a parent keeps the total less its subcategories",
         {{"Food:Dining", 30}, {"Food:Groceries", 20}},
         "Food",
         80,
         "Budget updated.",
         {{"Food", 30}, {"Food:Dining", 30}, {"Food:Groceries", 20}}},
        {"a total below the subcategories is refused",
         {{"Food", 5}, {"Food:Dining", 30}, {"Food:Groceries", 20}},
         "Food",
         40,
         refused_food,
         {{"Food", 5}}},
        {"a total that equals the subcategories leaves the parent nothing",
         {{"Food", 5}, {"Food:Dining", 30}, {"Food:Groceries", 20}},
         "Food",
         50,
         "Budget updated.",
         {{"Food", 0}}},
        {"cents within 0.004 of the subcategories count as equal",
         {{"Food:Dining", 30}, {"Food:Groceries", 20}},
         "Food",
         49.997,
         "Budget updated.",
         {{"Food", 0}}},
        {"an empty box removes a leaf's budget", {{"Rent", 1450}}, "Rent", 0, "Budget updated.", {{"Rent", 0}}},
        {"a negative total for a leaf is refused",
         {{"Rent", 1450}},
         "Rent",
         -5,
         "Rent's subcategories are already budgeted $0.00; enter at least that.",
         {{"Rent", 1450}}},
        {"a subcategory's own subcategories count", {}, "Food:Dining", 12.5, "Budget updated.", {{"Food:Dining", 12.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ledger l = food_ledger();
        // set_budget stores the amount for the path itself, so these are own budgets and not
        // totals with subcategories, unlike the amount typed into the box.
        for (const auto& [path, amount] : c.before) l.set_budget(MARCH, path, amount);
        EXPECT_EQ(budget::commit_budget(l, ymd(2026, 3, 17), c.path, c.typed), c.status);
        for (const auto& [path, amount] : c.after) {
            EXPECT_DOUBLE_EQ(budget_of(l, "2026-03", path), amount) << path;
            // The amount check above passes for a stored zero as well, so this one is needed to
            // show that the entry was removed.
            if (amount == 0) { EXPECT_FALSE(has_budget(l, "2026-03", path)) << path << " keeps an entry of zero"; }
        }
        EXPECT_FALSE(l.budgets.contains("2026-02")) << "only the page's month changes";
    }
}

TEST(BudgetCommit, RefusalNamesTheLastSegmentWithoutItsLeadingBlanks) {
    Ledger l;
    // The blank after the colon is part of the stored path, so the budget and the commit must
    // spell it the same way. The subcategory's 12 is above the typed 10, which brings out the
    // refusal.
    l.categories = {{"Home", CatKind::Expense}, {"Home: Garden", CatKind::Expense}, {"Home: Garden:Seeds", CatKind::Expense}};
    l.set_budget(MARCH, "Home: Garden:Seeds", 12);
    EXPECT_EQ(budget::commit_budget(l, MARCH, "Home: Garden", 10),
              "Garden's subcategories are already budgeted $12.00; enter at least that.");
}

// ---------------------------------------------------------------- filling a month

TEST(BudgetFill, CopyLastMonthReplacesTheWholeMonth) {
    Ledger l = food_ledger();
    l.set_budget(ymd(2026, 2, 1), "Rent", 1450);
    l.set_budget(ymd(2026, 2, 1), "Food:Dining", 80);
    l.set_budget(MARCH, "Salary", 4000);  // not budgeted in February: dropped
    l.set_budget(MARCH, "Rent", 1500);
    EXPECT_EQ(budget::copy_last_month(l, ymd(2026, 3, 20)), "Copied last month's budget.");
    // Comparing the whole month shows both effects at once: Salary is gone although February had
    // no entry to overwrite it, and Rent went from 1500 back to 1450.
    EXPECT_EQ(l.budgets["2026-03"], (model::BudgetMonth{{"Food:Dining", 80}, {"Rent", 1450}}));
    EXPECT_EQ(l.budgets["2026-02"], (model::BudgetMonth{{"Food:Dining", 80}, {"Rent", 1450}}));

    // A month after one without budgets is emptied, and its map stays.
    l.set_budget(ymd(2026, 5, 1), "Rent", 1500);
    EXPECT_EQ(budget::copy_last_month(l, ymd(2026, 5, 1)), "Copied last month's budget.");
    // This must come before the next line, because operator[] adds an empty month when there is
    // none and the check for emptiness would then pass for a month that had been removed.
    ASSERT_TRUE(l.budgets.contains("2026-05"));
    EXPECT_TRUE(l.budgets["2026-05"].empty());
    // Looking for last month's budgets must not leave an empty April behind in the ledger.
    EXPECT_FALSE(l.budgets.contains("2026-04"));

    // January takes December of the year before.
    l.set_budget(ymd(2025, 12, 1), "Gifts", 300);
    budget::copy_last_month(l, ymd(2026, 1, 9));
    EXPECT_EQ(l.budgets["2026-01"], (model::BudgetMonth{{"Gifts", 300}}));
}

TEST(BudgetFill, LastMonthsActualsInWholeUnits) {
    Ledger l = food_ledger();
    const model::Date feb = ymd(2026, 2, 10);
    l.transactions = {
        txn(1, feb, "Food:Groceries", -100.25),
        txn(1, feb, "Food:Groceries", -23.25),  // 123.50 spent: 124
        txn(1, feb, "Food:Dining", -0.40),      // below one half: removed
        txn(1, feb, "Rent", 50),                // a refund only: keeps its budget
        txn(1, feb, "Salary", 2500.49),         // income is filled too
        txn(1, feb, "Food", -9.5),              // the parent's own lines only
        txn(1, feb, "Pets", -20),               // a path that names no category
        txn(1, feb, "Transfer", -300),          // transfers are nobody's spending
        txn(1, ymd(2026, 3, 2), "Food:Groceries", -999),  // March itself doesn't count
    };
    // Apart from its transfer mark this is an ordinary Rent line. If it were counted, Rent would
    // come to 700 - 50 = 650 spent and replace the budget of 1450; leaving it out leaves just the
    // refund.
    model::Transaction moved = txn(1, feb, "Rent", -700);
    moved.transfer = 2;
    l.transactions.push_back(moved);
    l.set_budget(MARCH, "Food:Dining", 75);
    l.set_budget(MARCH, "Rent", 1450);
    l.set_budget(MARCH, "Gifts", 40);  // no actuals last month: stays
    EXPECT_EQ(budget::fill_from_actuals(l, MARCH), "Filled the budget from last month's actual amounts.");
    // The whole month is compared, so paths that must be absent are checked too: Food:Dining lost
    // its 75 because 0.40 rounds to 0, and Transfer got no entry. Halves round up, 123.50 to 124
    // and 9.50 to 10. Food's 10 is its own line alone, since its subcategories are budgeted under
    // their own paths.
    EXPECT_EQ(l.budgets["2026-03"], (model::BudgetMonth{{"Food", 10},
                                                        {"Food:Groceries", 124},
                                                        {"Gifts", 40},
                                                        {"Pets", 20},
                                                        {"Rent", 1450},
                                                        {"Salary", 2500}}));
}

// ---------------------------------------------------------------- a month's figures

TEST(BudgetMonth, CardsTreesAndTotals) {
    Ledger l = food_ledger();
    l.categories.push_back({"Salary:Bonus", CatKind::Income});
    // Puts the list back in tree order after the addition, which the index positions in the
    // expected vectors below rely on.
    l.normalize_categories();
    // Food, Food:Dining, Food:Groceries, Rent, Salary, Salary:Bonus
    const model::Date d = ymd(2026, 3, 12);
    l.transactions = {txn(1, d, "Food:Dining", -40),   txn(1, d, "Food:Groceries", -60), txn(1, d, "Food", -5),
                      txn(1, d, "Rent", -1450),        txn(1, d, "Salary", 3000),        txn(1, d, "Salary:Bonus", 200),
                      txn(1, d, "Pets", -33),          txn(1, ymd(2026, 4, 1), "Rent", -1450)};
    l.set_budget(MARCH, "Food", 10);
    l.set_budget(MARCH, "Food:Dining", 50);
    l.set_budget(MARCH, "Rent", 1400);
    l.set_budget(MARCH, "Salary", 3100);
    l.set_budget(MARCH, "Pets", 99);  // no category of that name: in no sum
    l.set_budget(ymd(2026, 2, 1), "Rent", 7777);

    const budget::MonthView v = budget::month_view(l, ymd(2026, 3, 30));
    EXPECT_EQ(v.first, MARCH);
    EXPECT_EQ(v.last, ymd(2026, 3, 31));
    // Rolled figures add the subcategories to a parent's own: Food is 10 + 50 + 0 = 60. Salary
    // stays at 3100 because its Bonus has no budget.
    EXPECT_EQ(v.rolled_budget, (std::vector<double>{60, 50, 0, 1400, 3100, 0}));
    EXPECT_EQ(v.own_budget, (std::vector<double>{10, 50, 0, 1400, 3100, 0}));
    // Food is 5 + 40 + 60 = 105 and Salary 3000 + 200 = 3200. Spending and income both come out
    // positive, although spending is stored as negative amounts. April's Rent line is left out, or
    // Rent would show 2900.
    EXPECT_EQ(v.rolled_actual, (std::vector<double>{105, 40, 60, 1450, 3200, 200}));
    EXPECT_EQ(v.has_children, (std::vector<char>{1, 0, 0, 0, 1, 0}));
    // Each listed category by its own path: parents and subcategories once.
    EXPECT_DOUBLE_EQ(v.planned_income, 3100);
    EXPECT_DOUBLE_EQ(v.actual_income, 3200);
    // Own budgets add up to 10 + 50 + 1400 = 1460. Adding the rolled ones over the whole list
    // would count Dining's 50 twice and give 1510.
    EXPECT_DOUBLE_EQ(v.planned_spending, 1460);
    EXPECT_DOUBLE_EQ(v.actual_spending, 1555);  // Pets is in neither
    // The panels' totals take the top levels only.
    EXPECT_DOUBLE_EQ(v.expense_total.budget, 1460);
    EXPECT_DOUBLE_EQ(v.expense_total.actual, 1555);
    EXPECT_DOUBLE_EQ(v.income_total.budget, 3100);
    EXPECT_DOUBLE_EQ(v.income_total.actual, 3200);
    // Pets names no listed category, yet its 33 isn't uncategorised: that figure is for lines
    // whose category is empty.
    EXPECT_DOUBLE_EQ(v.uncategorized, 0);
}

TEST(BudgetMonth, UncategorisedAmount) {
    struct Case {
        const char* what;
        std::vector<double> uncategorised;  // March amounts without a category
        double expected;
    };
    const Case cases[] = {
        {"spending shows as a positive amount", {-40, -2.10}, 42.10},
        {"parts that cancel out show nothing", {-25, 25}, 0},
        {"money received uncategorised is negative", {10}, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ledger l = food_ledger();
        for (double a : c.uncategorised) l.transactions.push_back(txn(1, ymd(2026, 3, 5), "", a));
        model::Transaction split = txn(1, ymd(2026, 3, 6), "", -30);
        // The line's own category is empty as well, so counting the line in place of its parts
        // would add 30 where 10 is right.
        split.splits = {{"Rent", -20, ""}, {"", -10, ""}};  // its uncategorised split only
        model::Transaction moved = txn(1, ymd(2026, 3, 6), "", -500);
        moved.transfer = 2;  // a transfer has no category and isn't counted
        l.transactions.push_back(txn(1, ymd(2026, 4, 1), "", -77));  // another month
        l.transactions.push_back(split);
        l.transactions.push_back(moved);
        // The extra 10 is the split's uncategorised part, present in each case: the first expects
        // 42.10 + 10 = 52.10 and the last -10 + 10 = 0. The comparison allows a tiny difference
        // because amounts such as 2.10 have no exact binary form.
        EXPECT_NEAR(budget::month_view(l, MARCH).uncategorized, c.expected + 10, 1e-9);
    }
}

// ---------------------------------------------------------------- the categories table

TEST(CategoryFacts, UsesAndThisMonth) {
    Ledger l = food_ledger();
    const model::Date today = ymd(2026, 3, 18);
    // Dated years earlier because uses count lines of any date, while the month's amounts must not
    // include it. Its two Dining parts count as two uses, so uses are counted by part and not by
    // transaction.
    model::Transaction split = txn(1, ymd(2019, 5, 1), "", -30);
    split.splits = {{"Food:Dining", -20, ""}, {"Food:Dining", -5, ""}, {"Rent", -5, ""}};
    model::Transaction moved = txn(1, ymd(2026, 3, 2), "Rent", -100);
    moved.transfer = 2;  // counts as a use, never as spending
    l.transactions = {txn(1, ymd(2026, 3, 3), "Food:Groceries", -60), txn(1, ymd(2026, 3, 3), "Food", -4),
                      txn(1, ymd(2026, 2, 27), "Food:Groceries", -11), txn(1, ymd(2026, 3, 9), "Salary", 900),
                      txn(1, ymd(2026, 3, 9), "Unlisted", -1), split, moved};
    const budget::CategoryFacts f = budget::category_facts(l, today);
    // Food, Food:Dining, Food:Groceries, Rent, Salary: a parent's count is its own lines.
    EXPECT_EQ(f.uses, (std::vector<uint64_t>{1, 2, 2, 2, 1}));
    // This calendar month, with subcategories in their parents.
    EXPECT_EQ(f.month_amount, (std::vector<double>{64, 0, 60, 0, 900}));
    EXPECT_EQ(f.has_children, (std::vector<char>{1, 0, 0, 0, 0}));
    EXPECT_EQ(f.top_level, 3u);
}

TEST(CategoryFacts, UsesAgreeWithAPlainCountOnGeneratedLedgers) {
    for (uint32_t seed : {4u, 5u}) {
        testsupport::GenOptions o;
        o.transactions = 2000;
        o.years = 1;
        o.seed = seed;
        Ledger l = testsupport::generate_ledger(o);
        // Texts that only nearly match a listed path, and one that is empty.
        l.transactions[3].category = "Food:Extr";
        l.transactions[4].category = "food:extra";
        l.transactions[5].category = "";
        // Appended without normalising, so it stays at the end, out of sorted order. Its expected
        // count is the number of parts with an empty category.
        l.categories.push_back({"", CatKind::Expense});
        // An independent count to compare with: one exact text match for each part, with no
        // knowledge of the category list or its order.
        std::map<std::string, uint64_t> plain;
        for (const model::Transaction& t : l.transactions) {
            for (const model::Part& p : t.parts()) ++plain[std::string(p.category)];
        }
        const budget::CategoryFacts f = budget::category_facts(l, ymd(2026, 12, 1));
        for (size_t i = 0; i < l.categories.size(); ++i) {
            // A category without uses has no key here, so a missing key means an expected count of
            // 0.
            const auto it = plain.find(l.categories[i].name);
            EXPECT_EQ(f.uses[i], it == plain.end() ? 0u : it->second) << l.categories[i].name;
        }
    }
}

TEST(CategoryFacts, CountsTopLevelAndSubcategories) {
    Ledger l;
    for (const char* top : {"A", "B", "C", "D", "E"}) {
        l.categories.push_back({top, CatKind::Expense});
        // A gets four subcategories and B to E two each, so the list holds 5 + 4 + 8 = 17 entries,
        // of which 5 are top levels.
        for (int k = 0; k < (top[0] == 'A' ? 4 : 2); ++k) l.categories.push_back({std::string(top) + ":" + char('a' + k), CatKind::Expense});
    }
    ASSERT_EQ(l.categories.size(), 17u);
    EXPECT_EQ(budget::category_facts(l, MARCH).top_level, 5u);
}

// ---------------------------------------------------------------- adding

TEST(CategoryAdd, NamesPathsAndMessages) {
    struct Case {
        const char* what;
        std::string typed;
        std::optional<std::string> parent;
        CatKind kind;
        std::string status;
        bool added;
        std::optional<std::pair<std::string, CatKind>> listed;  // the path that must be listed after
    };
    // The order of cleaning shows in two cases. Outer blanks are removed first and colons replaced
    // after that, so " Fast:Food " becomes "Fast Food", while the blank that replaces the colon of
    // ":Odd" stays. A colon can't be kept, since it would split the name into levels.
    const Case cases[] = {
        {"a subcategory takes its top level's kind", "Coffee", "Food", CatKind::Income,
         "Added the subcategory Coffee under Food.", true, std::make_pair("Food:Coffee", CatKind::Expense)},
        {"blanks round the name go, colons become blanks", " Fast:Food ", std::nullopt, CatKind::Expense,
         "Added the category Fast Food.", true, std::make_pair("Fast Food", CatKind::Expense)},
        {"a leading colon keeps its blank", ":Odd", std::nullopt, CatKind::Income, "Added the category  Odd.", true,
         std::make_pair(" Odd", CatKind::Income)},
        {"a top level of its own kind", "Gifts", std::nullopt, CatKind::Income, "Added the category Gifts.", true,
         std::make_pair("Gifts", CatKind::Income)},
        {"a name that is taken at that level", "Dining", "Food", CatKind::Expense,
         "There's already a category called Food:Dining.", false, std::nullopt},
        {"a taken top level", "Rent", std::nullopt, CatKind::Expense, "There's already a category called Rent.", false,
         std::nullopt},
        {"an empty name", "  ", "Food", CatKind::Expense, "Type a name for the new category first.", false,
         std::nullopt},
        {"a parent that was deleted comes back", "Tips", "Travel", CatKind::Expense,
         "Added the subcategory Tips under Travel.", true, std::make_pair("Travel", CatKind::Expense)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ledger l = food_ledger();
        const Ledger before = l;
        const budget::AddOutcome out = budget::add_category(l, c.typed, c.parent, c.kind);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.added, c.added);
        if (!c.added) { EXPECT_EQ(l, before); }
        // category_kind gives an empty optional for a path that isn't listed, which equals no
        // kind, so this checks both that the path is there and that its kind is right.
        if (c.listed) { EXPECT_EQ(l.category_kind(c.listed->first), c.listed->second); }
        // Under Travel two entries appear, the missing parent and Tips; the other additions bring
        // one.
        if (c.added) { EXPECT_EQ(l.categories.size(), before.categories.size() + (c.parent == "Travel" ? 2 : 1)); }
        // The list stays a sorted tree.
        Ledger tidy = l;
        tidy.normalize_categories();
        // Normalising a copy sorts it and fills in missing parents, so an unchanged list shows
        // that add_category left neither to be done.
        EXPECT_EQ(tidy.categories, l.categories);
    }
}

// A path the ledger file can't hold (more than 64 levels, more than 4,096
// bytes) is refused, never stored: every later save would fail on it.
TEST(CategoryPaths, BeyondWhatTheFileHoldsIsRefused) {
    const std::string too_deep = "Can't use that name: a category path has more than 64 levels.";
    const std::string too_long = "Can't use that name: a category path is longer than 4096 bytes.";
    std::string deep = "L0";
    for (int i = 1; i < 64; ++i) deep += fmt::format(":L{}", i);  // 64 levels, as deep as a path goes
    // The cases cut this to length by what goes round the name. "Food:" takes 5 bytes, so
    // substr(5) gives exactly 4096 and substr(4) gives 4097. Renaming Food carries ":Groceries"
    // along, 10 bytes, so substr(10) just fits and substr(9) is one byte over.
    const std::string n = std::string(4096, 'n');
    // Food has "Food:Groceries" (10 bytes more) listed; `where` puts a
    // longer path under it elsewhere in the ledger.
    enum class Where { List, Transaction, Split, Budget };
    const struct {
        const char* what;
        bool rename;  // else an add
        std::optional<std::string> parent;  // for an add; the old path for a rename
        std::string name;
        Where where;
        std::string status;  // empty: accepted
    } cases[] = {
        {"a subcategory one level too deep", false, deep, "X", Where::List, too_deep},
        {"a top level of exactly 4096 bytes", false, std::nullopt, n, Where::List, ""},
        {"a top level one byte longer", false, std::nullopt, n + "n", Where::List, too_long},
        {"a subcategory filling 4096 bytes", false, "Food", n.substr(5), Where::List, ""},
        {"a subcategory one byte over", false, "Food", n.substr(4), Where::List, too_long},
        {"a rename whose subcategory fits", true, "Food", n.substr(10), Where::List, ""},
        {"a rename whose subcategory grows too long", true, "Food", n.substr(9), Where::List, too_long},
        {"a line's path under it counts", true, "Food", n.substr(15), Where::Transaction, too_long},
        {"a split's path under it counts", true, "Food", n.substr(15), Where::Split, too_long},
        {"a budget's path under it counts", true, "Food", n.substr(15), Where::Budget, too_long},
        {"a rename of a leaf to a name too long", true, "Rent", n + "n", Where::List, too_long},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ledger l = food_ledger();
        l.categories.push_back({deep, CatKind::Expense});
        l.normalize_categories();
        // With substr(15) the new name has 4081 bytes. The listed Groceries would fit at 4091, but
        // this path reaches 4097, so the refusal can come only from the line, split or budget that
        // holds it.
        const std::string longer = "Food:Dining:Far:Away";  // 16 bytes under Food
        if (c.where == Where::Transaction) l.transactions = {txn(1, MARCH, longer, -5)};
        if (c.where == Where::Split) {
            // The transaction's own category stays empty, so the long path stands in the split
            // alone.
            model::Transaction t = txn(1, MARCH, "", -5);
            t.splits = {{longer, -5, ""}};
            l.transactions = {t};
        }
        if (c.where == Where::Budget) l.set_budget(MARCH, longer, 5);
        // Taken after the case's extra line or budget is in place, so the comparison below sees
        // just what the call changed.
        const Ledger before = l;
        std::string status;
        bool done = false;
        if (c.rename) {
            // Each rename case fills in parent, which is what makes this dereference valid.
            const budget::RenameOutcome out = budget::rename_category(l, *c.parent, c.name);
            status = out.status;
            done = out.new_path.has_value();
        } else {
            const budget::AddOutcome out = budget::add_category(l, c.name, c.parent, CatKind::Expense);
            status = out.status;
            done = out.added;
        }
        EXPECT_EQ(done, c.status.empty()) << status;
        if (!c.status.empty()) {
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(l, before) << "nothing stored";
        }
        // Checked after refusals and accepted changes alike, so a change that slipped past the
        // limits shows up here even if its message was right.
        EXPECT_EQ(model::category_paths_problem(l), std::nullopt) << "the file can hold the ledger";
    }
}

// ---------------------------------------------------------------- renaming

TEST(CategoryRename, NamesAndMessages) {
    struct Case {
        const char* what;
        std::string old_path;
        std::string name;
        std::string status;
        std::optional<std::string> new_path;
    };
    // Names are compared as whole paths. Rent may become Dining because the existing one is
    // Food:Dining, while Groceries may not, because its new path would be that very one. A path
    // may be renamed to itself, and that counts as a success.
    const Case cases[] = {
        {"a subcategory keeps its parent", "Food:Groceries", "Market", "Renamed Groceries to Market.", "Food:Market"},
        {"a sibling's name is taken", "Food:Groceries", "Dining", "Pick a new, unused name.", std::nullopt},
        {"a top level's name is taken", "Rent", "Salary", "Pick a new, unused name.", std::nullopt},
        {"an empty name", "Rent", "", "Pick a new, unused name.", std::nullopt},
        {"the same name again", "Food:Dining", "Dining", "Renamed Dining to Dining.", "Food:Dining"},
        {"a top-level name below another is free", "Rent", "Dining", "Renamed Rent to Dining.", "Dining"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ledger l = food_ledger();
        const Ledger before = l;
        const budget::RenameOutcome out = budget::rename_category(l, c.old_path, c.name);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.new_path, c.new_path);
        if (!c.new_path) { EXPECT_EQ(l, before); }
        if (c.new_path) { EXPECT_TRUE(l.category_kind(*c.new_path).has_value()); }
    }
}

TEST(CategoryRename, TheSubtreeTransactionsAndBudgetsFollow) {
    Ledger l = food_ledger();
    model::Transaction split = txn(1, ymd(2026, 3, 4), "", -30);
    // Foodstuff starts with the same letters as Food but isn't below it. A rename that matched by
    // prefix without the colon would turn it into Mealsstuff.
    split.splits = {{"Food:Dining", -20, ""}, {"Foodstuff", -10, ""}};
    l.transactions = {txn(1, ymd(2026, 3, 3), "Food:Groceries", -60), split};
    l.categories.push_back({"Foodstuff", CatKind::Expense});
    l.normalize_categories();
    l.set_budget(MARCH, "Food:Groceries", 400);
    l.set_budget(ymd(2026, 4, 1), "Food", 20);
    const budget::RenameOutcome out = budget::rename_category(l, "Food", "Meals");
    EXPECT_EQ(out.status, "Renamed Food to Meals.");
    std::vector<std::string> names;
    for (const model::Category& c : l.categories) names.push_back(c.name);
    // The list is sorted again after the rename: Food stood before Foodstuff, but Meals belongs
    // after it.
    EXPECT_EQ(names, (std::vector<std::string>{"Foodstuff", "Meals", "Meals:Dining", "Meals:Groceries", "Rent", "Salary"}));
    EXPECT_EQ(l.transactions[0].category, "Meals:Groceries");
    EXPECT_EQ(l.transactions[1].splits[0].category, "Meals:Dining");
    EXPECT_EQ(l.transactions[1].splits[1].category, "Foodstuff");
    EXPECT_EQ(l.budgets["2026-03"], (model::BudgetMonth{{"Meals:Groceries", 400}}));
    EXPECT_EQ(l.budgets["2026-04"], (model::BudgetMonth{{"Meals", 20}}));
}

TEST(CategoryRename, MergesWithWhatAPathNamingNoCategoryHolds) {
    // Lines and budgets under Meals, which the list doesn't hold: renaming
    // Food to Meals merges them, Food's budget replacing Meals'.
    Ledger l = food_ledger();
    l.transactions = {txn(1, ymd(2026, 3, 3), "Meals:Dining", -12), txn(1, ymd(2026, 3, 3), "Food:Dining", -8)};
    l.set_budget(MARCH, "Meals", 70);
    l.set_budget(MARCH, "Food", 30);
    l.set_budget(MARCH, "Meals:Dining", 5);
    l.set_budget(MARCH, "Food:Dining", 9);
    // The name counts as unused because Meals isn't in the category list; lines and budgets under
    // it don't make it taken.
    ASSERT_EQ(budget::rename_category(l, "Food", "Meals").new_path, "Meals");
    EXPECT_EQ(l.transactions[0].category, "Meals:Dining");
    EXPECT_EQ(l.transactions[1].category, "Meals:Dining");
    // Budgets are replaced and not added: Meals has Food's 30, not 70 or 100, and Meals:Dining has
    // 9, not 5 or 14.
    EXPECT_EQ(l.budgets["2026-03"], (model::BudgetMonth{{"Meals", 30}, {"Meals:Dining", 9}}));
    const budget::CategoryFacts f = budget::category_facts(l, MARCH);
    // Position 1 is Meals:Dining, since the renamed list begins with Meals and its subcategories.
    EXPECT_EQ(f.uses[1], 2u) << "Meals:Dining now holds both lines";
}

TEST(CategoryRename, ACategoryWithoutANameLeavesUncategorisedLinesAlone) {
    // Only a hand-edited file holds one (a path that begins with ":" gives
    // its empty parent).
    Ledger l;
    l.categories = {{":Odd", CatKind::Expense}};
    l.normalize_categories();
    // The rest of the test needs the nameless parent that normalising adds above ":Odd", so it
    // stops here without it.
    ASSERT_EQ(l.categories[0].name, "");
    l.transactions = {txn(1, MARCH, "", -5)};
    const budget::RenameOutcome out = budget::rename_category(l, "", "Misc");
    EXPECT_EQ(out.new_path, "Misc");
    // The two blanks are right: the old name between them is empty.
    EXPECT_EQ(out.status, "Renamed  to Misc.");
    EXPECT_TRUE(l.category_kind("Misc").has_value());
    // An empty category on a line means that it has none, so it mustn't be taken for a use of the
    // nameless category and moved to Misc.
    EXPECT_EQ(l.transactions[0].category, "") << "an uncategorised line stays uncategorised";
}

// ---------------------------------------------------------------- deleting

TEST(CategoryDelete, RemovesItAndItsBudgetsOfEveryMonth) {
    Ledger l = food_ledger();
    // Budgets in two months, one of which holds nothing else, show that the deletion reaches
    // beyond a single month and what it leaves of a month it empties.
    l.set_budget(ymd(2026, 1, 1), "Food:Dining", 50);
    l.set_budget(MARCH, "Food:Dining", 60);
    l.set_budget(MARCH, "Rent", 1450);
    EXPECT_EQ(budget::delete_category(l, "Food:Dining"), "Deleted the category Dining.");
    EXPECT_FALSE(l.category_kind("Food:Dining").has_value());
    EXPECT_TRUE(l.category_kind("Food").has_value());
    // Asked first because operator[] on the next line would create the month if it were gone and
    // hide the loss.
    ASSERT_TRUE(l.budgets.contains("2026-01"));
    EXPECT_TRUE(l.budgets["2026-01"].empty()) << "the month stays, now empty";
    EXPECT_EQ(l.budgets["2026-03"], (model::BudgetMonth{{"Rent", 1450}}));
}
