/*
 * Turns a ledger's transactions, budgets and account balances into the text tables and chart
 * series of the reports. report_table picks a builder by kind; the builders take their amounts
 * from a Sums, add them up as unrounded doubles and format them as money only when a row is
 * pushed. month_totals_each and balances_at_each do the heavy work, walking the transactions once
 * for a whole list of dates, which must be ascending. The overloads that take no Sums make a
 * PlainSums for a single call, while a caller with its own Sums can pass it to several builders.
 */
#include "model/reports.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "model/actuals.hpp"
#include "model/money.hpp"
#include "model/spreadsheet.hpp"

namespace reports {

using model::Date;
using model::Ledger;
using model::Totals;

// ---------------------------------------------------------------- periods

DateRange range(model::Period period, Date today) {
    const Date first = model::first_of_month(today);
    const Date last_day = model::last_of_month(first);
    switch (period) {
        case model::Period::ThisMonth: return {first, last_day};
        // The day before the first of this month is the last day of the previous one, whatever its
        // length: for March 15 this gives February 1 to February 28, or 29 in a leap year.
        case model::Period::LastMonth: return {model::add_months(first, -1), first.plus_days(-1)};
        // The current month is one of the three, hence -2: any day in March gives January 1 to
        // March 31. Last12 counts the same way with -11.
        case model::Period::Last3: return {model::add_months(first, -2), last_day};
        case model::Period::YearToDate: return {*Date::make(today.year, 1, 1), last_day};
        case model::Period::Last12: return {model::add_months(first, -11), last_day};
    }
    return {first, last_day};
}

// Gives the first day of each month the range touches, ascending, even when the range starts or
// ends inside a month: January 20 to March 5 gives January 1, February 1 and March 1. When `to`
// lies before the month of `from`, the list is empty, and callers must cope with that.
std::vector<Date> months_in(Date from, Date to) {
    std::vector<Date> out;
    for (Date m = model::first_of_month(from); m <= to; m = model::add_months(m, 1)) {
        out.push_back(m);
        // The last month the date type holds has no month after it.
        if (m.year == Date::MAX_YEAR && m.month == 12) break;
    }
    return out;
}

// The current month is cut off at today, and a month still to come gives today as well, so a list
// of month ends can hold the same date more than once.
Date month_end(Date month, Date today) { return std::min(model::last_of_month(month), today); }

// ---------------------------------------------------------------- texts

Totals top_totals(const Totals& totals) {
    Totals out;
    for (const auto& [path, amount] : totals) out[std::string(model::cat_top(path))] += amount;
    return out;
}

std::string pct(double part, double base) {
    // A base under half a cent would print as zero money, so a percentage of it has no meaning;
    // the dash also avoids dividing by zero. Otherwise 1 of 8 is 12.5 and gives "12%".
    if (std::fabs(base) < 0.005) return "\u2014";
    // Fixed notation without decimals rounds exact halves to even and keeps
    // the sign of a small negative value ("-0").
    return fmt::format("{:.0f}%", part / base * 100.0);
}

std::string month_year(Date d) { return fmt::format("{} {}", model::month_name(d.month), d.year); }

std::string month_short(Date d) {
    // The remainder of a negative year is negative in C++, so 100 is added and the remainder taken
    // again: 2026 gives 26 and -1 gives 99.
    const int64_t yy = ((int64_t{d.year} % 100) + 100) % 100;
    return fmt::format("{} {:02}", model::month_abbrev(d.month), yy);
}

// The binary search needs `bold` in ascending order, so bold rows have to be recorded in the order
// they are added.
bool Table::is_bold(size_t row) const { return std::binary_search(bold.begin(), bold.end(), row); }

std::string Table::csv() const {
    std::string out;
    // The first cell of a line is its name (a category, a total, a month or
    // a month end) and the only text a user or a bank could have written;
    // the others are money and percentages, whose "-" and "+" must paste as
    // numbers.
    const auto line = [&out](const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) out.push_back(',');
            const std::string& c = cells[i];
            const std::string_view guard = i == 0 ? model::spreadsheet_guard(c) : std::string_view();
            if (c.find_first_of("\",") == std::string::npos) {
                out += guard;
                out += c;
                continue;
            }
            // The guard goes inside the quotes so that it stays part of the cell. Quotes in the
            // text are doubled: the cell Food, "fast" is written as "Food, ""fast""".
            out.push_back('"');
            out += guard;
            for (char ch : c) {
                if (ch == '"') out.push_back('"');
                out.push_back(ch);
            }
            out.push_back('"');
        }
    };
    line(headers);
    for (const auto& row : rows) {
        out.push_back('\n');
        line(row);
    }
    return out;
}

// ---------------------------------------------------------------- shared passes

namespace {

// Position of `d` among ascending `dates`: the first date on or after it.
size_t first_on_or_after(const std::vector<Date>& dates, Date d) {
    // Returns dates.size() when `d` is after the last date, so callers must test the result before
    // using it as an index.
    return static_cast<size_t>(std::lower_bound(dates.begin(), dates.end(), d) - dates.begin());
}

double find_or_zero(const Totals& totals, const std::string& path) {
    const auto it = totals.find(path);
    return it == totals.end() ? 0.0 : it->second;
}

// Larger first under the total order of doubles; a stable sort keeps equal
// amounts in the order they came (ascending path).
template <class T>
void sort_largest_first(std::vector<T>& items) {
    // Plain > on doubles is no valid sort order once a NaN is among them; strong_order places
    // every value, so the sort stays well defined.
    std::stable_sort(items.begin(), items.end(),
                     [](const T& a, const T& b) { return std::strong_order(a.amount, b.amount) > 0; });
}

}  // namespace

MonthTotals month_totals(const Ledger& ledger, Date from) { return month_totals_each(ledger, {from}).front(); }

// Sums income and expenses for each of `months`, which must be first days of months in ascending
// order; gaps between them are allowed. The result has one entry per month, in the same order, and
// zeros where nothing counted.
std::vector<MonthTotals> month_totals_each(const Ledger& ledger, const std::vector<Date>& months) {
    std::vector<MonthTotals> out(months.size());
    if (months.empty()) return out;
    const model::IncomeKinds kinds(ledger);
    const size_t n = months.size();
    std::vector<Date> ends;
    ends.reserve(n);
    for (Date m : months) ends.push_back(model::last_of_month(m));

    // Each distinct category text becomes a slot the first time it counts;
    // a slot keeps its total for every month, added in ledger order as
    // Ledger::actuals adds a month's parts.
    struct Slot {
        std::string_view path;
        bool income;
        std::vector<double> totals;
    };
    std::vector<Slot> slots;
    // The keys are views of the transactions' category text, so the ledger must stay unchanged
    // during the pass. Texts that do not count are remembered too, so the tests on a category run
    // once per distinct text.
    std::unordered_map<std::string_view, size_t> slot_of;  // NONE: does not count
    constexpr size_t NONE = static_cast<size_t>(-1);
    const auto slot = [&](std::string_view category) -> size_t {
        if (auto it = slot_of.find(category); it != slot_of.end()) return it->second;
        size_t s = NONE;
        if (!category.empty() && !model::is_transfer_category(category)) {
            s = slots.size();
            slots.push_back({category, kinds.income(category), std::vector<double>(n, 0.0)});
        }
        slot_of.emplace(category, s);
        return s;
    };

    const Date first = months.front();
    const Date last = ends.back();
    for (const model::Transaction& t : ledger.transactions) {
        // A transfer only moves money between accounts, so it is neither income nor expense. The
        // date test is a quick way out that relies on the months being ascending.
        if (t.transfer || t.date < first || t.date > last) continue;
        // The month whose end is the first on or after the date, when the
        // date is not before that month's own start.
        const size_t k = first_on_or_after(ends, t.date);
        // This matters when months are missing from the list. With January and March, a
        // transaction of February 10 finds the end of March first, but is before March 1 and must
        // not count there.
        if (k >= n || t.date < months[k]) continue;
        t.for_each_part([&](std::string_view category, double amount) {
            const size_t s = slot(category);
            if (s == NONE) return;
            // Expenses are kept as positive figures: a purchase of -40 adds 40, and a refund of 10
            // in the same category brings it down to 30. Income keeps its sign.
            slots[s].totals[k] += slots[s].income ? amount : -amount;
        });
    }

    // Each month's sums run over its paths in path order, as over the map
    // Ledger::actuals returns.
    std::vector<size_t> order(slots.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return slots[a].path < slots[b].path; });
    for (size_t k = 0; k < n; ++k) {
        for (size_t s : order) {
            if (slots[s].income) out[k].income += slots[s].totals[k];
            else out[k].expenses += slots[s].totals[k];
        }
    }
    return out;
}

// Gives the balance of each account at the end of each date, as result[date][account] with
// accounts in ledger order. `dates` must be ascending and may repeat; repeated dates get equal
// balances.
std::vector<std::vector<double>> balances_at_each(const Ledger& ledger, const std::vector<Date>& dates) {
    const size_t n = dates.size();
    const size_t accounts = ledger.accounts.size();
    // Accounts sharing an id all take the first one's balance, as
    // Ledger::balance_at finds the first. Row `slot` of `sums` holds an
    // account's balance at every date, each summed in ledger order.
    std::unordered_map<uint32_t, size_t> slot;
    slot.reserve(accounts * 2);
    std::vector<double> sums(accounts * n, 0.0);
    for (size_t i = 0; i < accounts; ++i) {
        const model::Account& a = ledger.accounts[i];
        // emplace fails for an id already seen, so a later account with that id adds no opening
        // balance; its own row of `sums` stays zero and is never read.
        if (!slot.emplace(a.id, i).second) continue;
        for (size_t k = 0; k < n; ++k) sums[i * n + k] = dates[k] >= a.opening_date ? a.opening_balance : 0.0;
    }
    if (n > 0 && accounts > 0) {
        const auto add = [&](uint32_t id, size_t from, double amount) {
            const auto it = slot.find(id);
            if (it == slot.end()) return;
            double* row = &sums[it->second * n];
            // A transaction changes the balance on its own date and from then on. With dates
            // January 31, February 28 and March 31, one of February 10 starts at index 1 and is
            // added to the last two.
            for (size_t k = from; k < n; ++k) row[k] += amount;
        };
        for (const model::Transaction& t : ledger.transactions) {
            const size_t from = first_on_or_after(dates, t.date);
            if (from >= n) continue;
            add(t.account, from, t.amount);
            // The other side of a transfer gets the opposite amount: -100 on one account is +100
            // on the other. An account named as its own counterpart gets the amount just once, and
            // an id that matches no account is ignored by `add`.
            if (t.transfer && *t.transfer != t.account) add(*t.transfer, from, -t.amount);
        }
    }
    std::vector<std::vector<double>> out(n, std::vector<double>(accounts, 0.0));
    for (size_t i = 0; i < accounts; ++i) {
        // The lookup cannot fail, since the first loop entered the id of each account. Accounts
        // that share an id read the same row here.
        const size_t s = slot.find(ledger.accounts[i].id)->second;
        for (size_t k = 0; k < n; ++k) out[k][i] = sums[s * n + k];
    }
    return out;
}

// Gives, for each category in list order, its budget over the range plus the budgets of the listed
// categories below it. Whole months count, even if the range starts or ends inside one, and a
// month without a stored budget adds nothing.
std::vector<double> rolled_budgets(const Ledger& ledger, Date start, Date end) {
    const std::vector<model::Category>& cats = ledger.categories;
    // The stored months of the range, in month order.
    std::vector<const model::BudgetMonth*> stored;
    // The pointers refer to the ledger's own budget maps, which are looked up once here rather
    // than again for each category.
    for (Date m : months_in(start, end)) {
        const auto it = ledger.budgets.find(model::month_key(m));
        if (it != ledger.budgets.end()) stored.push_back(&it->second);
    }
    // Ledger::budgeted of each listed path on its own.
    std::vector<double> own(cats.size(), 0.0);
    for (size_t j = 0; j < cats.size(); ++j) {
        for (const model::BudgetMonth* month : stored) {
            const auto e = month->find(cats[j].name);
            if (e != month->end()) own[j] += e->second;
        }
    }
    // Every listed category under each path that it is or lies below, in
    // list order: the order a walk over the whole list adds them in.
    std::unordered_map<std::string_view, std::vector<size_t>> under;
    under.reserve(cats.size() * 2);
    for (size_t j = 0; j < cats.size(); ++j) {
        const std::string_view path = cats[j].name;
        under[path].push_back(j);
        // Each colon ends one ancestor path: "Food:Dining:Lunch" is entered under itself, then
        // "Food", then "Food:Dining". Cutting at colons keeps "Foodstuff" from counting as part of
        // "Food". An ancestor that is not a listed category gets an entry that is never read.
        for (size_t pos = path.find(':'); pos != std::string_view::npos; pos = path.find(':', pos + 1)) {
            under[path.substr(0, pos)].push_back(j);
        }
    }
    std::vector<double> out(cats.size(), 0.0);
    for (size_t i = 0; i < cats.size(); ++i) {
        for (size_t j : under[cats[i].name]) out[i] += own[j];
    }
    return out;
}

// ---------------------------------------------------------------- report kinds

Table budget_vs_actual(const Ledger& ledger, Sums& sums, Date start, Date end) {
    Table table({"Category", "Budget", "Actual", "Difference", "% used"});
    const Totals actuals = model::roll_up(sums.actuals(start, end));
    const std::vector<double> budgets = rolled_budgets(ledger, start, end);
    // Categories that another listed category names as its parent. Their rows are bold even when
    // the child's own row is left out for having no figures.
    std::unordered_set<std::string_view> parents;
    for (const model::Category& c : ledger.categories) {
        if (auto p = model::cat_parent(c.name)) parents.insert(*p);
    }
    const struct {
        model::CatKind kind;
        const char* total;
    } groups[] = {{model::CatKind::Income, "Total income"}, {model::CatKind::Expense, "Total expenses"}};
    for (const auto& g : groups) {
        double total_budget = 0.0;
        double total_actual = 0.0;
        for (size_t i = 0; i < ledger.categories.size(); ++i) {
            const model::Category& c = ledger.categories[i];
            if (c.kind != g.kind) continue;
            const double budget = budgets[i];
            const double actual = find_or_zero(actuals, c.name);
            // A row is dropped only if both figures are exactly zero, so spending without a budget
            // still shows, with a dash for "% used".
            if (budget == 0.0 && actual == 0.0) continue;
            // A subcategory's figures are already inside its top level's.
            if (c.name.find(':') == std::string::npos) {
                // With 500 budgeted for "Food", of which 200 is for "Food:Dining", the total must
                // grow by 500, not 700.
                total_budget += budget;
                total_actual += actual;
            }
            // The difference is budget minus actual in both groups: an actual of 120 against 100
            // gives -20 and 120%.
            std::vector<std::string> row{model::tree_label(c.name), model::money(budget), model::money(actual),
                                         model::money(budget - actual), pct(actual, budget)};
            if (parents.contains(c.name)) table.push_bold(std::move(row));
            else table.push(std::move(row));
        }
        table.push_bold({g.total, model::money(total_budget), model::money(total_actual),
                         model::money(total_budget - total_actual), pct(total_actual, total_budget)});
    }
    return table;
}

Table spending(const Ledger& ledger, Sums& sums, Date start, Date end) {
    Table table({"Category", "Spent", "Share", "Per month"});
    const Totals raw = sums.actuals(start, end);
    const Totals rolled = model::roll_up(raw);
    const model::IncomeKinds kinds(ledger);
    double total = 0.0;
    // The total comes from the raw amounts, where each amount stands under one path. In the
    // rolled-up map it would be counted again for each ancestor.
    for (const auto& [path, amount] : raw) {
        if (!kinds.income(path)) total += amount;
    }
    // Divides by the calendar months the range touches, not by its days. The minimum of 1 covers
    // an empty range, where months_in gives nothing.
    const double months = static_cast<double>(std::max<size_t>(months_in(start, end).size(), 1));

    // The children of every parent, largest first (the map gives them in
    // ascending path order, which a stable sort keeps among equals).
    struct Child {
        std::string_view path;
        double amount;
    };
    std::vector<Child> top;
    std::unordered_map<std::string_view, std::vector<Child>> below;
    for (const auto& [path, amount] : rolled) {
        if (kinds.income(path)) continue;
        // The last colon splits off the direct parent, so "Food:Dining:Lunch" goes below
        // "Food:Dining". A child is reached only through its parent's row, so this relies on
        // roll_up giving each parent an entry of its own.
        const size_t colon = path.rfind(':');
        if (colon == std::string::npos) top.push_back({path, amount});
        else below[std::string_view(path).substr(0, colon)].push_back({path, amount});
    }
    sort_largest_first(top);
    for (auto& [parent, kids] : below) sort_largest_first(kids);

    // Depth first, each parent's row directly before its subtree; a stack
    // rather than recursion, however deep the paths go.
    std::vector<std::pair<const std::vector<Child>*, size_t>> stack{{&top, 0}};
    while (!stack.empty()) {
        auto& [list, next] = stack.back();
        if (next == list->size()) {
            stack.pop_back();
            continue;
        }
        // `next` must move on before a child list is pushed: the push can reallocate the stack and
        // leave `list` and `next` dangling. `c` refers into the list itself, not the stack.
        const Child& c = (*list)[next++];
        std::vector<std::string> row{c.path.empty() ? std::string("Uncategorized") : model::tree_label(c.path),
                                     model::money(c.amount), pct(c.amount, total), model::money(c.amount / months)};
        // The empty path stands for uncategorized amounts and is never looked up as a parent, so
        // its row is always a plain one.
        const auto kids = c.path.empty() ? below.end() : below.find(c.path);
        if (kids != below.end() && !kids->second.empty()) {
            table.push_bold(std::move(row));
            stack.push_back({&kids->second, 0});
        } else {
            table.push(std::move(row));
        }
    }
    // The share is fixed text, so it reads 100% even when nothing was spent and pct would give a
    // dash.
    table.push_bold({"Total", model::money(total), "100%", model::money(total / months)});
    return table;
}

Table income_expense(Sums& sums, Date start, Date end) {
    Table table({"Month", "Income", "Expenses", "Net", "Saved"});
    const std::vector<Date> months = months_in(start, end);
    const std::vector<MonthTotals> totals = sums.month_totals_each(months);
    double income = 0.0;
    double expenses = 0.0;
    for (size_t k = 0; k < months.size(); ++k) {
        const MonthTotals& m = totals[k];
        // The saved share is net over income: 5000 in and 4000 out gives 20%, and a month without
        // income gives a dash. The total row works it out from the summed figures, since an
        // average of monthly percentages would weigh small months too heavily.
        table.push({month_year(months[k]), model::money(m.income), model::money(m.expenses),
                    model::money(m.income - m.expenses), pct(m.income - m.expenses, m.income)});
        income += m.income;
        expenses += m.expenses;
    }
    table.push_bold({"Total", model::money(income), model::money(expenses), model::money(income - expenses),
                     pct(income - expenses, income)});
    return table;
}

namespace {

std::vector<Date> month_ends(const std::vector<Date>& months, Date today) {
    std::vector<Date> ends;
    ends.reserve(months.size());
    for (Date m : months) ends.push_back(month_end(m, today));
    return ends;
}

}  // namespace

// Splits balances into assets and debts by their sign on each date, not by the kind of account, so
// an overdrawn account counts as a debt for that month. Debts stay negative, which is why net
// worth is a sum.
Table net_worth(Sums& sums, Date start, Date end, Date today) {
    Table table({"Month end", "Assets", "Debts", "Net worth", "Change"});
    const std::vector<Date> ends = month_ends(months_in(start, end), today);
    const std::vector<std::vector<double>> balances = sums.balances_at_each(ends);
    double previous = 0.0;
    for (size_t k = 0; k < ends.size(); ++k) {
        double assets = 0.0;
        double debts = 0.0;
        for (double b : balances[k]) {
            if (b >= 0) assets += b;
            else debts += b;
        }
        const double net = assets + debts;
        table.push({model::fmt_date(ends[k]), model::money(assets), model::money(debts), model::money(net),
                    k == 0 ? std::string() : model::signed_money(net - previous)});
        previous = net;
    }
    return table;
}

Table report_table(const Ledger& ledger, Sums& sums, model::ReportKind kind, Date start, Date end, Date today) {
    switch (kind) {
        case model::ReportKind::BudgetVsActual: return budget_vs_actual(ledger, sums, start, end);
        case model::ReportKind::Spending: return spending(ledger, sums, start, end);
        case model::ReportKind::IncomeExpense: return income_expense(sums, start, end);
        case model::ReportKind::NetWorth: return net_worth(sums, start, end, today);
    }
    // Reached only for a value outside the listed kinds. Having no default case lets compilers
    // warn when a new kind is not handled above.
    return Table();
}

// This and the similar overloads below build a PlainSums that lives for one call, then use the
// same builder as callers that bring their own Sums, so both paths share one set of rules.
Table budget_vs_actual(const Ledger& ledger, Date start, Date end) {
    PlainSums sums(ledger);
    return budget_vs_actual(ledger, sums, start, end);
}

Table spending(const Ledger& ledger, Date start, Date end) {
    PlainSums sums(ledger);
    return spending(ledger, sums, start, end);
}

Table income_expense(const Ledger& ledger, Date start, Date end) {
    PlainSums sums(ledger);
    return income_expense(sums, start, end);
}

Table net_worth(const Ledger& ledger, Date start, Date end, Date today) {
    PlainSums sums(ledger);
    return net_worth(sums, start, end, today);
}

Table report_table(const Ledger& ledger, model::ReportKind kind, Date start, Date end, Date today) {
    PlainSums sums(ledger);
    return report_table(ledger, sums, kind, start, end, today);
}

// ---------------------------------------------------------------- charts

std::vector<PairedItem> budget_chart(const Ledger& ledger, Sums& sums, Date start, Date end) {
    const Totals actuals = model::roll_up(sums.actuals(start, end));
    const std::vector<double> budgets = rolled_budgets(ledger, start, end);
    std::vector<PairedItem> items;
    for (size_t i = 0; i < ledger.categories.size(); ++i) {
        const model::Category& c = ledger.categories[i];
        // Subcategories are skipped because the rolled-up figures of their top level already
        // include them. The items keep the order of the category list.
        if (c.kind != model::CatKind::Expense || c.name.find(':') != std::string::npos) continue;
        const double actual = find_or_zero(actuals, c.name);
        // One positive figure is enough. A category with no budget whose refunds exceed its
        // spending has nothing to draw and is left out.
        if (budgets[i] > 0 || actual > 0) items.push_back({c.name, budgets[i], actual});
    }
    return items;
}

std::vector<BarItem> spending_chart(const Ledger& ledger, Sums& sums, Date start, Date end) {
    const model::IncomeKinds kinds(ledger);
    std::vector<BarItem> items;
    for (const auto& [top, amount] : top_totals(sums.actuals(start, end))) {
        // Unlike the spending table, the chart drops zero and negative amounts, so its bars need
        // not add up to the table's total.
        if (amount > 0 && !kinds.income(top)) items.push_back({top, amount});
    }
    sort_largest_first(items);
    return items;
}

ColumnData income_expense_chart(Sums& sums, Date start, Date end) {
    const std::vector<Date> months = months_in(start, end);
    ColumnData data;
    // The order is fixed: series 0 is income and series 1 is expenses. Both get one value per
    // month, matching the labels by position.
    data.series = {{CHART_GREEN, {}}, {CHART_RED, {}}};
    for (const MonthTotals& m : sums.month_totals_each(months)) {
        data.series[0].values.push_back(m.income);
        data.series[1].values.push_back(m.expenses);
    }
    for (Date m : months) data.labels.push_back(month_short(m));
    return data;
}

ColumnData net_worth_chart(Sums& sums, Date start, Date end, Date today) {
    const std::vector<Date> months = months_in(start, end);
    ColumnData data;
    data.series = {{CHART_BLUE, {}}};
    // The plain sum of the balances is the table's net worth. Labels come from the months, so the
    // current month's point carries its month name although its balance is taken as of today.
    for (const std::vector<double>& balances : sums.balances_at_each(month_ends(months, today))) {
        double sum = 0.0;
        for (double b : balances) sum += b;
        data.series[0].values.push_back(sum);
    }
    for (Date m : months) data.labels.push_back(month_short(m));
    return data;
}

std::vector<PairedItem> budget_chart(const Ledger& ledger, Date start, Date end) {
    PlainSums sums(ledger);
    return budget_chart(ledger, sums, start, end);
}

std::vector<BarItem> spending_chart(const Ledger& ledger, Date start, Date end) {
    PlainSums sums(ledger);
    return spending_chart(ledger, sums, start, end);
}

ColumnData income_expense_chart(const Ledger& ledger, Date start, Date end) {
    PlainSums sums(ledger);
    return income_expense_chart(sums, start, end);
}

ColumnData net_worth_chart(const Ledger& ledger, Date start, Date end, Date today) {
    PlainSums sums(ledger);
    return net_worth_chart(sums, start, end, today);
}

}  // namespace reports
