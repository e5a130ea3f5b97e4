#include "model/home.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "model/money.hpp"
#include "model/reports.hpp"

namespace home {

using model::Date;
using model::Ledger;

std::vector<size_t> most_recent(const Ledger& ledger, size_t n) {
    // One pass keeping the n newest seen so far, newest first: a ledger of
    // any size costs one comparison per transaction once the list is full
    // of newer ones.
    struct Kept {
        int64_t date;
        uint64_t id;
        size_t index;
    };
    const auto newer = [](const Kept& a, const Kept& b) {
        if (a.date != b.date) return a.date > b.date;
        if (a.id != b.id) return a.id > b.id;
        return a.index < b.index;
    };
    std::vector<Kept> kept;
    kept.reserve(n + 1);
    if (n == 0) return {};
    const std::vector<model::Transaction>& txns = ledger.transactions;
    for (size_t i = 0; i < txns.size(); ++i) {
        const Date d = txns[i].date;
        const Kept k{(int64_t{d.year} * 16 + d.month) * 32 + d.day, txns[i].id, i};
        if (kept.size() == n && !newer(k, kept.back())) continue;
        kept.insert(std::upper_bound(kept.begin(), kept.end(), k, newer), k);
        if (kept.size() > n) kept.pop_back();
    }
    std::vector<size_t> out;
    out.reserve(kept.size());
    for (const Kept& k : kept) out.push_back(k.index);
    return out;
}

Figures figures(const Ledger& ledger, Date today) {
    Figures f;
    const Date first = model::first_of_month(today);
    const Date last = model::last_of_month(first);

    // Balances on the last day of last month and over all dates (a day no
    // transaction or opening date can pass), in one pass.
    const Date end_of_time{Date::MAX_YEAR, 12, 31};
    const std::vector<std::vector<double>> at =
        reports::balances_at_each(ledger, {first.plus_days(-1), end_of_time});
    f.balances = at[1];
    for (double b : at[0]) f.net_worth_last_month += b;
    for (double b : at[1]) f.net_worth += b;

    const reports::MonthTotals month = reports::month_totals(ledger, first);
    f.income = month.income;
    f.spending = month.expenses;
    for (const model::Category& c : ledger.categories) {
        if (c.kind == model::CatKind::Expense) f.budgeted_spending += ledger.budgeted(c.name, first, last);
    }

    for (reports::BarItem& item : reports::spending_chart(ledger, first, last)) {
        if (f.top.size() == TOP_CATEGORIES) break;
        f.top.push_back({std::move(item.label), item.amount});
    }
    f.recent = most_recent(ledger, RECENT);
    return f;
}

std::string long_date(Date d) {
    static constexpr const char* DAYS[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    return fmt::format("{}, {} {}, {}", DAYS[d.weekday()], model::month_name(d.month), d.day, d.year);
}

}  // namespace home
