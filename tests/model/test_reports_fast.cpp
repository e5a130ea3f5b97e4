// The report engine gathers its figures in single passes; here every table
// and chart figure is recomputed the plain way (one ledger query per month,
// per account, per category and descendant) over random ledgers, and the
// two must agree to the last bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/dates_util.hpp"
#include "model/ledger.hpp"
#include "model/money.hpp"
#include "model/reports.hpp"

using model::CatKind;
using model::Date;
using model::Ledger;
using model::Totals;
using reports::Table;

namespace plain {

// The match is on the whole path, so an unlisted path and the empty one both give false. Callers
// that negate the result therefore count such amounts as spending.
bool listed_income(const Ledger& l, std::string_view path) {
    for (const model::Category& c : l.categories) {
        if (c.name == path && c.kind == CatKind::Income) return true;
    }
    return false;
}

// Every amount lands in exactly one of the two sums. The additions follow the order in which the
// ledger hands out its totals, and with doubles that order can decide the last bit.
reports::MonthTotals month_totals(const Ledger& l, Date m) {
    reports::MonthTotals out;
    for (const auto& [path, amount] : l.actuals(m, model::last_of_month(m))) {
        if (listed_income(l, path)) out.income += amount;
        else out.expenses += amount;
    }
    return out;
}

// Asks the ledger once for each listed category at or below the path. A budget set on an unlisted
// path such as "Food:Snacks" gets no query of its own.
double budget_of(const Ledger& l, const std::string& path, Date start, Date end) {
    double sum = 0.0;
    for (const model::Category& d : l.categories) {
        // The colon test keeps a longer name that merely starts alike out of the branch: for
        // "Food", "Food:Dining" counts but "Foodstuff" would not. The size test before it keeps
        // the index inside the name.
        if (d.name == path || (d.name.size() > path.size() && d.name.starts_with(path) && d.name[path.size()] == ':')) {
            sum += l.budgeted(d.name, start, end);
        }
    }
    return sum;
}

// A path with no entry reads as zero. The lookup uses find because operator[] would insert and
// can't be called on a const map.
double get(const Totals& t, const std::string& path) {
    auto it = t.find(path);
    return it == t.end() ? 0.0 : it->second;
}

// Builds an income block and then an expense block, each in the order of the category list. The
// total row closes a block even when no category in it had a row.
Table budget_vs_actual(const Ledger& l, Date start, Date end) {
    Table t({"Category", "Budget", "Actual", "Difference", "% used"});
    const Totals actuals = model::roll_up(l.actuals(start, end));
    for (auto [kind, label] : {std::pair{CatKind::Income, "Total income"}, std::pair{CatKind::Expense, "Total expenses"}}) {
        double tb = 0.0, ta = 0.0;
        for (const model::Category& c : l.categories) {
            if (c.kind != kind) continue;
            const double budget = budget_of(l, c.name, start, end);
            const double actual = get(actuals, c.name);
            if (budget == 0.0 && actual == 0.0) continue;
            // Only top-level rows enter the totals, because their figures already hold the
            // descendants. With budgets of 100 on Food and 40 on Food:Dining, Food shows 140;
            // adding the Food:Dining row as well would give 180.
            if (c.name.find(':') == std::string::npos) {
                tb += budget;
                ta += actual;
            }
            std::vector<std::string> row{model::tree_label(c.name), model::money(budget), model::money(actual),
                                         model::money(budget - actual), reports::pct(actual, budget)};
            // A row is bold when a listed category names it as direct parent, even if that child
            // was itself skipped for having no figures.
            bool parent = false;
            for (const model::Category& d : l.categories) {
                if (auto p = model::cat_parent(d.name); p && *p == c.name) parent = true;
            }
            if (parent) t.push_bold(row);
            else t.push(row);
        }
        t.push_bold({label, model::money(tb), model::money(ta), model::money(tb - ta), reports::pct(ta, tb)});
    }
    return t;
}

// Works from the paths that have amounts, not from the category list, so unlisted paths get rows
// here too.
Table spending(const Ledger& l, Date start, Date end) {
    Table t({"Category", "Spent", "Share", "Per month"});
    const Totals raw = l.actuals(start, end);
    const Totals rolled = model::roll_up(raw);
    // The total is summed from the raw figures. Rolled-up ones repeat an amount at each level: 40
    // spent under Food:Dining:Late would count three times.
    double total = 0.0;
    for (const auto& [p, a] : raw) {
        if (!listed_income(l, p)) total += a;
    }
    // The floor of one keeps the per-month divisions from dividing by zero when the range holds no
    // month.
    const double months = static_cast<double>(std::max<size_t>(reports::months_in(start, end).size(), 1));
    using Kids = std::vector<std::pair<std::string, double>>;
    // With no parent given it returns the top-level paths, otherwise the direct children of that
    // parent, largest amount first.
    const auto children = [&](const std::optional<std::string>& parent) {
        Kids out;
        for (const auto& [p, a] : rolled) {
            if (listed_income(l, p)) continue;
            const auto par = model::cat_parent(p);
            if (parent ? (par && *par == *parent) : !par) out.push_back({p, a});
        }
        // strong_order gives a total order over doubles, even placing 0.0 above -0.0. Equal
        // amounts keep their order from the rolled-up map because the sort is stable.
        std::stable_sort(out.begin(), out.end(),
                         [](const auto& x, const auto& y) { return std::strong_order(x.second, y.second) > 0; });
        return out;
    };
    // Depth first: a parent's row is pushed before its children's. It is a std::function so that
    // the lambda can call itself by name. The list from children() lives until the loop ends, so p
    // and a stay valid during the recursion.
    std::function<void(const std::optional<std::string>&)> walk = [&](const std::optional<std::string>& parent) {
        for (const auto& [p, a] : children(parent)) {
            std::vector<std::string> row{p.empty() ? "Uncategorized" : model::tree_label(p), model::money(a),
                                         reports::pct(a, total), model::money(a / months)};
            // The empty path is treated as a leaf and isn't asked for children.
            if (!p.empty() && !children(p).empty()) {
                t.push_bold(row);
                walk(p);
            } else {
                t.push(row);
            }
        }
    };
    walk(std::nullopt);
    t.push_bold({"Total", model::money(total), "100%", model::money(total / months)});
    return t;
}

// Each month is queried up to its own last day, whatever day the range ends on. The total row adds
// the unrounded monthly figures, not the formatted ones.
Table income_expense(const Ledger& l, Date start, Date end) {
    Table t({"Month", "Income", "Expenses", "Net", "Saved"});
    double si = 0.0, se = 0.0;
    for (Date m : reports::months_in(start, end)) {
        const auto [i, e] = month_totals(l, m);
        t.push({reports::month_year(m), model::money(i), model::money(e), model::money(i - e), reports::pct(i - e, i)});
        si += i;
        se += e;
    }
    t.push_bold({"Total", model::money(si), model::money(se), model::money(si - se), reports::pct(si - se, si)});
    return t;
}

Table net_worth(const Ledger& l, Date start, Date end, Date today) {
    Table t({"Month end", "Assets", "Debts", "Net worth", "Change"});
    // Stays empty until one month is done, so the first row's change is blank instead of being
    // measured from zero.
    std::optional<double> previous;
    for (Date m : reports::months_in(start, end)) {
        // A month that isn't over is valued as of today: with today at 10 March 2024, the March
        // row is dated and computed for the 10th, while February keeps the 29th.
        const Date e = std::min(model::last_of_month(m), today);
        double assets = 0.0, debts = 0.0;
        for (const model::Account& a : l.accounts) {
            // The query goes by id, once for each entry in the list, so an id shared by two
            // accounts is asked for twice and both answers are added.
            const double b = l.balance_at(a.id, e);
            if (b >= 0) assets += b;
            else debts += b;
        }
        const double net = assets + debts;
        t.push({model::fmt_date(e), model::money(assets), model::money(debts), model::money(net),
                previous ? model::signed_money(net - *previous) : ""});
        previous = net;
    }
    return t;
}

}  // namespace plain

namespace {

// A ledger of every kind of awkward thing: unsorted dates, split and
// transfer lines, unlisted and transfer categories, shared account ids,
// amounts that are no whole cents, budgets of unlisted paths.
Ledger random_ledger(uint32_t seed) {
    // The standard fixes this generator's sequence for a given seed, and taking remainders avoids
    // the library's distributions, whose results may differ between implementations. Adding or
    // moving a draw changes everything drawn after it.
    std::mt19937 rng(seed);
    const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    Ledger l;
    const Date first = test::ymd(2024, 1, 1);
    for (uint32_t id = 1; id <= 6; ++id) {
        // Subtracting the double 1500.0 makes the arithmetic signed, so negative amounts come out
        // as such. A draw of 1600 gives 100 * 7.3 = 730, and 730 / 7 = 104.2857..., which is no
        // whole number of cents.
        l.accounts.push_back({id, "A", model::ACCOUNT_KINDS[pick(7)], std::round((pick(4000) - 1500.0) * 7.3) / 7.0,
                              first.plus_days(static_cast<int64_t>(pick(900))), pick(4) == 0});
    }
    l.accounts.push_back({3, "Same id as another", model::AccountKind::Cash, 99.5, first, false});
    l.categories = {{"Salary", CatKind::Income},      {"Salary:Bonus", CatKind::Income}, {"Gifts In", CatKind::Income},
                    {"Food", CatKind::Expense},       {"Food:Dining", CatKind::Expense}, {"Food:Dining:Late", CatKind::Expense},
                    {"Food:Groceries", CatKind::Expense}, {"Home", CatKind::Expense},   {"Home:Rent", CatKind::Expense},
                    {"Travel", CatKind::Expense},     {"Travel:Air", CatKind::Expense}};
    l.normalize_categories();
    const std::vector<std::string> texts = {"Salary",      "Salary:Bonus", "Gifts In",       "Food",     "Food:Dining",
                                            "Food:Dining:Late", "Food:Groceries", "Home",   "Home:Rent", "Travel",
                                            "Travel:Air",  "Unlisted",     "Unlisted:Deep",  "",         "Transfer:Out",
                                            "[Savings]",   "Credit Card Payment", "Food:Snacks"};
    const auto amount = [&] {
        // Runs from -1200.00 (a draw of 0) to 799.99 (a draw of 199999), so refunds and spending
        // both occur. The cast comes before the subtraction, which would wrap around in size_t.
        double v = (static_cast<double>(pick(200000)) - 120000.0) / 100.0;
        if (pick(5) == 0) v /= 3.0;  // not a whole number of cents
        return v;
    };
    for (int i = 0; i < 600; ++i) {
        model::Transaction t;
        t.id = static_cast<uint64_t>(i + 1);
        t.account = static_cast<uint32_t>(1 + pick(8));  // 8 is no account
        t.date = first.plus_days(static_cast<int64_t>(pick(1100)));
        t.amount = amount();
        // One draw in ten makes a transfer, one a split of one to three lines, and the other eight
        // a plain category. Split amounts are drawn on their own and needn't add up to the
        // transaction's amount.
        const size_t shape = pick(10);
        if (shape == 0) {
            t.transfer = static_cast<uint32_t>(1 + pick(7));  // sometimes to itself
        } else if (shape == 1) {
            for (size_t k = 0, n = 1 + pick(3); k < n; ++k) t.splits.push_back({texts[pick(texts.size())], amount(), ""});
        } else {
            t.category = texts[pick(texts.size())];
        }
        l.transactions.push_back(t);
    }
    for (int i = 0; i < 80; ++i) {
        const Date month = model::add_months(first, static_cast<int64_t>(pick(36)));
        // A month and path drawn twice keep the later amount, since this assigns and doesn't add.
        // Budgets can be negative, as they share the amount range above.
        l.budgets[model::month_key(month)][texts[pick(texts.size())]] = amount();
    }
    return l;
}

}  // namespace

TEST(FastReports, AgreeWithAPlainRecomputation) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const Ledger l = random_ledger(seed);
        // A generator of its own keeps the choice of today independent of how many draws the
        // ledger took.
        std::mt19937 rng(seed * 7919);
        const Date today = test::ymd(2024, 1, 1).plus_days(static_cast<int64_t>(rng() % 1300));
        for (model::Period p : model::PERIODS) {
            const reports::DateRange r = reports::range(p, today);
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << model::iso_date(today) << ", "
                                              << model::label(p));

            const Table fast_bva = reports::budget_vs_actual(l, r.start, r.end);
            const Table plain_bva = plain::budget_vs_actual(l, r.start, r.end);
            // Rows hold formatted text, so this checks what a reader would see; the chart checks
            // further down compare the doubles themselves.
            EXPECT_EQ(fast_bva.rows, plain_bva.rows);
            EXPECT_EQ(fast_bva.bold, plain_bva.bold);
            const Table fast_sp = reports::spending(l, r.start, r.end);
            const Table plain_sp = plain::spending(l, r.start, r.end);
            EXPECT_EQ(fast_sp.rows, plain_sp.rows);
            EXPECT_EQ(fast_sp.bold, plain_sp.bold);
            EXPECT_EQ(reports::income_expense(l, r.start, r.end).rows, plain::income_expense(l, r.start, r.end).rows);
            EXPECT_EQ(reports::net_worth(l, r.start, r.end, today).rows,
                      plain::net_worth(l, r.start, r.end, today).rows);

            // The charts' figures, to the bit.
            const std::vector<Date> months = reports::months_in(r.start, r.end);
            const reports::ColumnData ie = reports::income_expense_chart(l, r.start, r.end);
            const reports::ColumnData nw = reports::net_worth_chart(l, r.start, r.end, today);
            // These are fatal checks because the loop below indexes the values by month.
            ASSERT_EQ(ie.series[0].values.size(), months.size());
            ASSERT_EQ(nw.series[0].values.size(), months.size());
            for (size_t k = 0; k < months.size(); ++k) {
                const reports::MonthTotals m = plain::month_totals(l, months[k]);
                // EXPECT_EQ on doubles allows no tolerance, so both sides must add in an order
                // that gives the same rounding.
                EXPECT_EQ(ie.series[0].values[k], m.income);
                EXPECT_EQ(ie.series[1].values[k], m.expenses);
                // Added straight down the account list. Summing assets and debts apart first, as
                // the table does, could round differently in the last bit.
                double sum = 0.0;
                for (const model::Account& a : l.accounts) {
                    sum += l.balance_at(a.id, std::min(model::last_of_month(months[k]), today));
                }
                EXPECT_EQ(nw.series[0].values[k], sum);
            }
            const std::vector<reports::PairedItem> pairs = reports::budget_chart(l, r.start, r.end);
            const Totals rolled = model::roll_up(l.actuals(r.start, r.end));
            // Position of the next expected pair. It moves only for categories that qualify, so
            // the chart must list them in category order.
            size_t at = 0;
            for (const model::Category& c : l.categories) {
                if (c.kind != CatKind::Expense || c.name.find(':') != std::string::npos) continue;
                const double budget = plain::budget_of(l, c.name, r.start, r.end);
                const double actual = plain::get(rolled, c.name);
                // One positive figure is enough: a budget of -50 with 20 spent stays, while -50
                // with nothing spent is left out, though the table would show it.
                if (!(budget > 0 || actual > 0)) continue;
                ASSERT_LT(at, pairs.size());
                EXPECT_EQ(pairs[at].path, c.name);
                EXPECT_EQ(pairs[at].budget, budget);
                EXPECT_EQ(pairs[at].actual, actual);
                ++at;
            }
            // Catches surplus pairs at the end, which the loop alone would not notice.
            EXPECT_EQ(at, pairs.size());
        }
    }
}

TEST(FastReports, BalancesAtManyDatesMatchOneQueryEach) {
    const Ledger l = random_ledger(99);
    std::vector<Date> dates;
    // Steps of 31 days run from a month before the ledger's first possible date to 24 March 2027,
    // past its last possible transaction on 4 January 2027, so both quiet ends are covered.
    for (int k = 0; k < 40; ++k) dates.push_back(test::ymd(2023, 12, 1).plus_days(k * 31));
    dates.push_back(dates.back());  // the same day twice
    const std::vector<std::vector<double>> fast = reports::balances_at_each(l, dates);
    ASSERT_EQ(fast.size(), dates.size());
    for (size_t k = 0; k < dates.size(); ++k) {
        ASSERT_EQ(fast[k].size(), l.accounts.size());
        for (size_t i = 0; i < l.accounts.size(); ++i) {
            // The outer index follows the dates as given and the inner one the account list, so
            // accounts sharing an id still have a column each.
            EXPECT_EQ(fast[k][i], l.balance_at(l.accounts[i].id, dates[k])) << k << " " << i;
        }
    }
}
