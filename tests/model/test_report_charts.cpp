// What the report charts show and where: the column chart's scale, grid
// and columns, the paired budget bars, and the figures of each kind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/dates_util.hpp"
#include "model/ledger.hpp"
#include "model/report_charts.hpp"

using model::CatKind;
using model::Ledger;
using reports::Box;
using reports::ColumnLayout;
using reports::Series;
using test::txn;
using test::ymd;

namespace {

// Collects the labels in grid order, lowest value first, so that a test can compare the whole
// scale at once.
std::vector<std::string> grid_labels(const ColumnLayout& l) {
    std::vector<std::string> out;
    for (const auto& g : l.grid) out.push_back(g.label);
    return out;
}

}  // namespace

// With no value other than zero the range would be empty, so the span becomes 1 and positions can
// still be divided by it.
TEST(ColumnChart, AllZeroValuesSpanOneWithRoundedGridLabels) {
    const ColumnLayout l = reports::column_layout({0, 0, 800, 230}, 3, {{0x2F9A3A, {0, 0, 0}}});
    EXPECT_EQ(l.lo, 0);
    EXPECT_EQ(l.span, 1);
    // 0.25, 0.5 and 0.75 round to whole units, halves away from zero.
    EXPECT_EQ(grid_labels(l), (std::vector<std::string>{"$0.00", "$0.00", "$1.00", "$1.00", "$1.00"}));
    // The plot lies inside the box with margins of 80 on the left, 24 at the bottom and 8 on the
    // other two sides.
    EXPECT_EQ(l.plot, (Box{80, 8, 792, 206}));
    EXPECT_FLOAT_EQ(l.zero_y, 206);
    ASSERT_EQ(l.columns.size(), 3u);
    // A zero still gets its column, with both edges on the zero line and so without height.
    for (const auto& c : l.columns) {
        EXPECT_FLOAT_EQ(c.box.y0, l.zero_y);
        EXPECT_FLOAT_EQ(c.box.y1, l.zero_y);
    }
}

TEST(ColumnChart, NegativeValuesHangBelowTheZeroLine) {
    const ColumnLayout l = reports::column_layout({10, 100, 810, 330}, 2, {{0x2B62C4, {-500, 1500}}});
    // The scale takes in zero and all the values: from -500 to 1500 is a span of 2000, and the
    // five grid lines are a quarter of that, 500, apart.
    EXPECT_EQ(l.lo, -500);
    EXPECT_EQ(l.span, 2000);
    EXPECT_EQ(grid_labels(l),
              (std::vector<std::string>{"-$500.00", "$0.00", "$500.00", "$1,000.00", "$1,500.00"}));
    // The plot runs from 108 to 306; zero sits a quarter of the way up.
    EXPECT_FLOAT_EQ(l.grid[0].y, 306);
    EXPECT_FLOAT_EQ(l.grid[4].y, 108);
    // 500 / 2000 of the height of 198 is 49.5, which puts the zero line at 256.5.
    EXPECT_FLOAT_EQ(l.zero_y, 306 - 198 / 4.0f);
    ASSERT_EQ(l.columns.size(), 2u);
    // Coordinates grow downwards and y0 is the upper edge for either sign: a negative column
    // starts at the zero line, a positive one ends there.
    EXPECT_FLOAT_EQ(l.columns[0].box.y0, l.zero_y);
    EXPECT_FLOAT_EQ(l.columns[0].box.y1, 306);
    EXPECT_FLOAT_EQ(l.columns[1].box.y0, 108);
    EXPECT_FLOAT_EQ(l.columns[1].box.y1, l.zero_y);
}

TEST(ColumnChart, SlotsGroupsAndColumns) {
    // 800 wide: a plot 712 wide.
    const ColumnLayout twenty = reports::column_layout({0, 0, 800, 230}, 20, {{1, {}}, {2, {}}});
    // 712 / 20 = 35.6 for a slot. The group takes 70% of it, 24.92, and the two series share that
    // as 12.46 each.
    EXPECT_FLOAT_EQ(twenty.slot_width, 35.6f);
    EXPECT_NEAR(twenty.group_width, 24.92f, 1e-4);
    EXPECT_NEAR(twenty.column_width, 12.46f, 1e-4);
    // Series without values draw flat columns on the zero line.
    ASSERT_EQ(twenty.columns.size(), 40u);
    EXPECT_FLOAT_EQ(twenty.columns[0].box.y0, twenty.zero_y);
    EXPECT_FLOAT_EQ(twenty.columns[0].box.y1, twenty.zero_y);
    const ColumnLayout one = reports::column_layout({0, 0, 800, 230}, 1, {{1, {100}}, {2, {40}}});
    // 70% of a slot of 712 would be 498.4, so the cap of 90 applies and each series gets 45.
    EXPECT_FLOAT_EQ(one.group_width, 90);
    ASSERT_EQ(one.label_centres.size(), 1u);
    // The only slot fills the plot, so its centre is half of 712 to the right of the plot's left
    // edge at 80.
    EXPECT_FLOAT_EQ(one.label_centres[0], 80 + 356);
    // Income left of expenses, a point of air on each side.
    ASSERT_EQ(one.columns.size(), 2u);
    EXPECT_FLOAT_EQ(one.columns[0].box.x0, 436 - 45 + 1);
    EXPECT_FLOAT_EQ(one.columns[0].box.x1, 436 - 1);
    EXPECT_FLOAT_EQ(one.columns[1].box.x0, 436 + 1);
    EXPECT_FLOAT_EQ(one.columns[1].box.x1, 436 + 45 - 1);
    // The larger value reaches higher, which means a smaller y.
    EXPECT_LT(one.columns[0].box.y0, one.columns[1].box.y0);
}

TEST(ColumnChart, NothingToShowStillHasItsGrid) {
    // Zero slots must not lead to a division by zero, and the scale falls back to a span of 1 as
    // it does for zeros.
    const ColumnLayout none = reports::column_layout({0, 0, 800, 230}, 0, {});
    EXPECT_EQ(none.span, 1);
    EXPECT_EQ(none.grid.size(), 5u);
    EXPECT_TRUE(none.columns.empty());
    EXPECT_TRUE(none.label_centres.empty());
    // NaN values take no part in the scale and draw no column.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ColumnLayout l = reports::column_layout({0, 0, 800, 230}, 2, {{1, {nan, 300}}});
    EXPECT_EQ(l.lo, 0);
    EXPECT_EQ(l.span, 300);
    // There can be fewer columns than labels times series, so a column carries the index of its
    // label; its position in the list doesn't tell which slot it belongs to.
    ASSERT_EQ(l.columns.size(), 1u);
    EXPECT_EQ(l.columns[0].label, 1u);
}

TEST(PairedBars, LengthsColoursAndTexts) {
    const std::vector<reports::PairedItem> items = {
        {"Groceries", 400, 400}, {"Dining", 100, 100.01}, {"Gifts", 0, -20}, {"Rent", 800, 0}};
    // The bars of all rows share one scale, here the 800 budgeted for rent, so their lengths can
    // be compared between rows.
    const double scale = reports::paired_scale(items);
    EXPECT_EQ(scale, 800);
    // The expected row for one item; item is an index into items and is printed when a check
    // fails.
    struct Case {
        size_t item;
        float budget, actual;
        bool over;
        const char* figures;
    };
    // A row 840 wide: a bar area of 500.
    const Case cases[] = {
        {0, 250, 250, false, "$400.00 of $400.00"},  // equal to its budget: within it
        {1, 62.5, 62.50625f, true, "$100.01 of $100.00"},
        {2, 1, 1, false, "-$20.00 of $0.00"},  // never shorter than a point
        {3, 500, 1, false, "$0.00 of $800.00"},
    };
    for (const Case& c : cases) {
        const reports::PairedRow row = reports::paired_row(items[c.item], scale, 840);
        EXPECT_FLOAT_EQ(row.bar_width, 500) << c.item;
        EXPECT_FLOAT_EQ(row.budget_length, c.budget) << c.item;
        EXPECT_FLOAT_EQ(row.actual_length, c.actual) << c.item;
        EXPECT_EQ(row.over, c.over) << c.item;
        EXPECT_EQ(row.figures, c.figures) << c.item;
    }
    EXPECT_EQ(reports::paired_row(items[0], scale, 840).hover, "Groceries\nBudget $400.00\nActual $400.00");
    // Narrow rows keep a bar area of 40; tiny figures scale against 1.
    EXPECT_FLOAT_EQ(reports::paired_row(items[0], scale, 300).bar_width, 40);
    // A budget of 0.5 against a scale of 1 fills half of the 500. The NaN takes no part in the
    // scale and draws the shortest bar, a length of 1.
    const std::vector<reports::PairedItem> small = {{"A", 0.5, std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_EQ(reports::paired_scale(small), 1);
    EXPECT_FLOAT_EQ(reports::paired_row(small[0], 1, 840).budget_length, 250);
    EXPECT_FLOAT_EQ(reports::paired_row(small[0], 1, 840).actual_length, 1);
    // No items give 1 as well, so the scale can be divided by in any case.
    EXPECT_EQ(reports::paired_scale({}), 1);
}

TEST(ChartFigures, BudgetChartShowsTopLevelExpensesWithABudgetOrSpending) {
    Ledger l;
    l.categories = {{"Salary", CatKind::Income}, {"Food", CatKind::Expense},  {"Food:Dining", CatKind::Expense},
                    {"Gifts", CatKind::Expense}, {"Hobby", CatKind::Expense}, {"Refunds", CatKind::Expense}};
    const model::Date jan = ymd(2026, 1, 1);
    // Income doesn't belong in this chart, whether budgeted or received.
    l.set_budget(jan, "Salary", 3000);
    // Food has no budget of its own; the 50 of its subcategory rolls up to it.
    l.set_budget(jan, "Food:Dining", 50);
    l.set_budget(jan, "Hobby", -10);  // a negative budget and no spending: left out
    // Money coming into Refunds makes its spending -15, and without a budget that leaves it out.
    // Gifts has no budget either, but its spending of 35 brings it in.
    l.transactions = {txn(1, ymd(2026, 1, 4), "Food", -20), txn(1, ymd(2026, 1, 5), "Gifts", -35),
                      txn(1, ymd(2026, 1, 6), "Refunds", 15), txn(1, ymd(2026, 1, 7), "Salary", 3000)};
    const std::vector<reports::PairedItem> items = reports::budget_chart(l, jan, ymd(2026, 1, 31));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].path, "Food");
    EXPECT_EQ(items[0].budget, 50);
    EXPECT_EQ(items[0].actual, 20);
    EXPECT_EQ(items[1].path, "Gifts");
    EXPECT_EQ(items[1].budget, 0);
    EXPECT_EQ(items[1].actual, 35);
}

TEST(ChartFigures, SpendingChartShowsTopLevelSpendingLargestFirst) {
    Ledger l;
    l.categories = {{"Salary", CatKind::Income}, {"Food", CatKind::Expense}, {"Auto", CatKind::Expense}};
    // Zoo and Refunds are not in the category list and count as expenses. Salary:Bonus is not
    // listed either, but takes the kind of its listed parent and stays out as income. Zoo comes
    // before Auto here, so the order of the result can't come from the transactions.
    l.transactions = {txn(1, ymd(2026, 1, 4), "Food:Dining", -25), txn(1, ymd(2026, 1, 5), "Food", -30),
                      txn(1, ymd(2026, 1, 5), "Zoo", -50),          txn(1, ymd(2026, 1, 5), "Auto", -50),
                      txn(1, ymd(2026, 1, 6), "Refunds", 15),       txn(1, ymd(2026, 1, 7), "Salary:Bonus", 300)};
    const std::vector<reports::BarItem> items = reports::spending_chart(l, ymd(2026, 1, 1), ymd(2026, 1, 31));
    // Refunds would have -15 of spending, and only amounts above zero are charted.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].label, "Food");  // its subcategory's spending included
    EXPECT_EQ(items[0].amount, 55);
    EXPECT_EQ(items[1].label, "Auto");  // equal to Zoo, earlier by name
    EXPECT_EQ(items[2].label, "Zoo");

    // Refunds only: nothing to chart.
    Ledger refunds;
    // Money coming in under expense categories is negative spending, so no bar is left for either.
    refunds.transactions = {txn(1, ymd(2026, 1, 6), "Shopping", 15), txn(1, ymd(2026, 1, 8), "Food", 4)};
    EXPECT_TRUE(reports::spending_chart(refunds, ymd(2026, 1, 1), ymd(2026, 1, 31)).empty());
}

TEST(ChartFigures, ColumnChartsByMonth) {
    Ledger l;
    l.categories = {{"Salary", CatKind::Income}};
    l.accounts = {{1, "Checking", model::AccountKind::Checking, 100, ymd(2025, 1, 1), false},
                  {2, "Card", model::AccountKind::CreditCard, -300, ymd(2025, 1, 1), true}};
    // Rent is not listed, which makes it an expense by default.
    l.transactions = {txn(1, ymd(2025, 12, 3), "Salary", 1000), txn(1, ymd(2026, 1, 3), "Rent", -400)};
    // One day before the rent, so that the two charts differ: the income and expense chart takes
    // the whole of January, while net worth stops today.
    const model::Date today = ymd(2026, 1, 2);
    const reports::ColumnData ie = reports::income_expense_chart(l, ymd(2025, 12, 1), ymd(2026, 1, 31));
    EXPECT_EQ(ie.labels, (std::vector<std::string>{"Dec 25", "Jan 26"}));
    ASSERT_EQ(ie.series.size(), 2u);
    EXPECT_EQ(ie.series[0].colour, reports::CHART_GREEN);
    // Each series has one value per label, with 0 for a month without any, so values and labels
    // stay in step.
    EXPECT_EQ(ie.series[0].values, (std::vector<double>{1000, 0}));
    EXPECT_EQ(ie.series[1].colour, reports::CHART_RED);
    // Expenses are drawn as positive amounts: the -400 becomes 400.
    EXPECT_EQ(ie.series[1].values, (std::vector<double>{0, 400}));
    // Net worth at each month's end, or today: the rent of 3 January is not
    // in yet; the hidden card counts.
    const reports::ColumnData nw = reports::net_worth_chart(l, ymd(2025, 12, 1), ymd(2026, 1, 31), today);
    ASSERT_EQ(nw.series.size(), 1u);
    EXPECT_EQ(nw.series[0].colour, reports::CHART_BLUE);
    // 100 - 300 + 1000 = 800 on 31 December, and the same on 2 January.
    EXPECT_EQ(nw.series[0].values, (std::vector<double>{800, 800}));
}
