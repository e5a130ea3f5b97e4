/*
 * Gathers the home page's numbers from a ledger in one walk over its transactions. Each
 * transaction feeds three collectors: running balances per account, the month's actuals and the
 * list of latest entries. Once the walk is over, balances are summed into net worth, and
 * month_figures turns the month's totals into income, spending, budget and top categories. The
 * latest entries are kept as positions in the ledger's list, so they hold good while that list is
 * unchanged.
 */
#include "model/home.hpp"

#include <algorithm>
#include <compare>
#include <unordered_map>

#include <fmt/format.h>

#include "model/actuals.hpp"
#include "model/money.hpp"
#include "model/reports.hpp"

namespace home {

using model::Date;
using model::Ledger;

namespace {

// A strict order in which the newest sorts first; the index settles full ties, so equal dates and
// ids keep ledger order.
bool newer(const Latest::Kept& a, const Latest::Kept& b) {
    if (a.date != b.date) return a.date > b.date;
    if (a.id != b.id) return a.id > b.id;
    return a.index < b.index;
}

}  // namespace

void Latest::offer(int64_t date, uint64_t id, size_t index) {
    // Needed for n of 0: the full-list test below would otherwise call back() on an empty vector.
    if (n_ == 0) return;
    const Kept k{date, id, index};
    if (kept_.size() == n_ && !newer(k, kept_.back())) return;
    // The list stays sorted and briefly holds n + 1 entries, the room the constructor reserved,
    // before the oldest drops off.
    kept_.insert(std::upper_bound(kept_.begin(), kept_.end(), k, newer), k);
    if (kept_.size() > n_) kept_.pop_back();
}

std::vector<size_t> Latest::positions() const {
    std::vector<size_t> out;
    out.reserve(kept_.size());
    for (const Kept& k : kept_) out.push_back(k.index);
    return out;
}

std::vector<size_t> most_recent(const Ledger& ledger, size_t n) {
    Latest latest(n);
    for (size_t i = 0; i < ledger.transactions.size(); ++i) latest.offer(ledger.transactions[i], i);
    return latest.positions();
}

Figures figures(const Ledger& ledger, Date today) {
    Figures f;
    const Date first = model::first_of_month(today);
    const Date last = model::last_of_month(first);
    // The last day of the previous month: for 15 March 2026 this is 28 February.
    const Date before = first.plus_days(-1);

    // Every figure in one pass over the transactions, each sum adding its
    // amounts in ledger order as the plain query would. Accounts sharing an
    // id all take the first one's balance, as Ledger::balance finds it.
    const std::vector<model::Account>& accounts = ledger.accounts;
    std::unordered_map<uint32_t, size_t> slot;
    slot.reserve(accounts.size() * 2);
    std::vector<double> now(accounts.size(), 0.0);
    std::vector<double> then(accounts.size(), 0.0);
    for (size_t i = 0; i < accounts.size(); ++i) {
        const model::Account& a = accounts[i];
        // A repeated id keeps its first slot; the later account's own entries in the sums stay
        // zero and go unread.
        if (!slot.emplace(a.id, i).second) continue;
        now[i] = a.opening_balance;
        // An account opened after last month's end starts from zero in the earlier balance.
        then[i] = before >= a.opening_date ? a.opening_balance : 0.0;
    }
    model::ActualsPass month(ledger);
    Latest latest(RECENT);
    const model::TxnList& txns = ledger.transactions;
    for (size_t i = 0; i < txns.size(); ++i) {
        const model::Transaction& t = txns[i];
        const bool by_then = t.date <= before;
        const auto add = [&](uint32_t id, double amount) {
            const auto it = slot.find(id);
            // Amounts for an id without an account are left out of the balances.
            if (it == slot.end()) return;
            now[it->second] += amount;
            if (by_then) then[it->second] += amount;
        };
        add(t.account, t.amount);
        // The other side of a transfer gets the opposite sign: -50 here adds 50 there. A transfer
        // to its own account is booked once, as a plain amount.
        if (t.transfer && *t.transfer != t.account) add(*t.transfer, -t.amount);
        if (t.date >= first && t.date <= last) month.add(t);
        latest.offer(t, i);
    }
    f.balances.reserve(accounts.size());
    for (const model::Account& a : accounts) {
        const size_t s = slot.find(a.id)->second;
        f.balances.push_back(now[s]);
        f.net_worth += now[s];
        f.net_worth_last_month += then[s];
    }
    f.recent = latest.positions();
    month_figures(f, ledger, today, month.take());
    return f;
}

// Adds to the sums and list already in f, so f must come in with these fields at their initial
// values.
void month_figures(Figures& f, const Ledger& ledger, Date today, const model::Totals& actuals) {
    const Date first = model::first_of_month(today);
    const Date last = model::last_of_month(first);
    const model::IncomeKinds kinds(ledger);
    // Income and spending over the month's paths in path order.
    for (const auto& [path, amount] : actuals) (kinds.income(path) ? f.income : f.spending) += amount;
    for (const model::Category& c : ledger.categories) {
        if (c.kind == model::CatKind::Expense) f.budgeted_spending += ledger.budgeted(c.name, first, last);
    }
    // Spending by top level above zero, largest first; a stable sort keeps
    // equal amounts in path order.
    for (const auto& [top, amount] : reports::top_totals(actuals)) {
        if (amount > 0 && !kinds.income(top)) f.top.push_back({top, amount});
    }
    std::stable_sort(f.top.begin(), f.top.end(),
                     [](const Spent& a, const Spent& b) { return std::strong_order(a.amount, b.amount) > 0; });
    // Cut after sorting, so that the largest amounts are the ones that stay.
    if (f.top.size() > TOP_CATEGORIES) f.top.resize(TOP_CATEGORIES);
}

std::string long_date(Date d) {
    static constexpr const char* DAYS[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    return fmt::format("{}, {} {}, {}", DAYS[d.weekday()], model::month_name(d.month), d.day, d.year);
}

}  // namespace home
