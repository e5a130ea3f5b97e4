// The ledger's enumerations, its read-only queries (accounts, balances, the
// register, payees) and its budgets and actuals.

#include "model/ledger.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "model/actuals.hpp"
#include "model/money.hpp"

namespace model {

// --- enumerations ---

const char* stored_name(AccountKind k) {
    // The ledger's writer puts these texts in the file, and ACCOUNT_KINDS_STORED in
    // ledger_json.cpp lists the same ones in enumerator order for the reader, so a changed
    // spelling here needs the same change there. The other stored names are tied to their own
    // lists in the same way.
    switch (k) {
        case AccountKind::Checking: return "Checking";
        case AccountKind::Savings: return "Savings";
        case AccountKind::CreditCard: return "CreditCard";
        case AccountKind::Cash: return "Cash";
        case AccountKind::Investment: return "Investment";
        case AccountKind::Asset: return "Asset";
        case AccountKind::Loan: return "Loan";
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so a
    // compiler that warns of unhandled enumerators can point here when one is added.
    return "";
}

const char* stored_name(CatKind k) {
    switch (k) {
        case CatKind::Income: return "Income";
        case CatKind::Expense: return "Expense";
    }
    return "";
}

const char* stored_name(Cleared c) {
    switch (c) {
        case Cleared::No: return "No";
        case Cleared::Cleared: return "Cleared";
        case Cleared::Reconciled: return "Reconciled";
    }
    return "";
}

const char* stored_name(ReportKind k) {
    switch (k) {
        case ReportKind::BudgetVsActual: return "BudgetVsActual";
        case ReportKind::Spending: return "Spending";
        case ReportKind::IncomeExpense: return "IncomeExpense";
        case ReportKind::NetWorth: return "NetWorth";
    }
    return "";
}

const char* stored_name(Period p) {
    switch (p) {
        case Period::ThisMonth: return "ThisMonth";
        case Period::LastMonth: return "LastMonth";
        case Period::Last3: return "Last3";
        case Period::YearToDate: return "YearToDate";
        case Period::Last12: return "Last12";
    }
    return "";
}

const char* label(AccountKind k) {
    switch (k) {
        case AccountKind::CreditCard: return "Credit Card";
        case AccountKind::Investment: return "Brokerage";
        // The other kinds show their stored name, so changing a stored name changes the label too.
        default: return stored_name(k);
    }
}

const char* label(ReportKind k) {
    switch (k) {
        case ReportKind::BudgetVsActual: return "Budget vs. Actual";
        case ReportKind::Spending: return "Spending by Category";
        case ReportKind::IncomeExpense: return "Income vs. Expense";
        case ReportKind::NetWorth: return "Net Worth";
    }
    return "";
}

const char* label(Period p) {
    switch (p) {
        case Period::ThisMonth: return "This Month";
        case Period::LastMonth: return "Last Month";
        case Period::Last3: return "Last 3 Months";
        case Period::YearToDate: return "Year to Date";
        case Period::Last12: return "Last 12 Months";
    }
    return "";
}

// The texts must stay the same as those in ACCOUNT_GROUPS, which sets the order the groups are
// shown in.
const char* group(AccountKind k) {
    switch (k) {
        case AccountKind::Checking:
        case AccountKind::Savings:
        case AccountKind::CreditCard:
        case AccountKind::Cash: return "Banking";
        case AccountKind::Investment: return "Investing";
        case AccountKind::Asset:
        case AccountKind::Loan: return "Property & Debt";
    }
    return "";
}

// --- transactions ---

std::vector<Part> Transaction::parts() const {
    std::vector<Part> out;
    out.reserve(splits.empty() ? 1 : splits.size());
    // The category views borrow from this transaction, so the list must not outlive it or a change
    // to its categories.
    for_each_part([&](std::string_view category, double amount) { out.push_back({category, amount}); });
    return out;
}

// --- accounts and balances ---

const Account* Ledger::account(uint32_t id) const {
    // The first account with the id wins when several share it; balances_at keeps to the same
    // choice. The pointer is into the vector, so adding or removing accounts can invalidate it.
    for (const Account& a : accounts) {
        if (a.id == id) return &a;
    }
    return nullptr;
}

Account* Ledger::account(uint32_t id) {
    for (Account& a : accounts) {
        if (a.id == id) return &a;
    }
    return nullptr;
}

std::string Ledger::account_name(uint32_t id) const {
    const Account* a = account(id);
    return a ? a->name : std::string("(deleted)");
}

std::optional<uint64_t> Ledger::claim_id() {
    if (next_id == std::numeric_limits<uint64_t>::max()) return std::nullopt;
    return ++next_id;
}

uint32_t Ledger::next_account_id() const {
    uint32_t highest = 0;
    for (const Account& a : accounts) highest = std::max(highest, a.id);
    // Gaps are not filled: ids 1, 5 and 3 give 6. The sum is unsigned, so 4294967295 + 1 wraps to
    // 0, the sign that no id is left.
    return highest + 1;
}

double Ledger::balance(uint32_t id) const { return balance_at(id, std::nullopt); }

double Ledger::balance_at(uint32_t id, std::optional<Date> date) const {
    const Account* a = account(id);
    if (!a) return 0.0;
    // The opening balance counts from its own day on, but transactions dated before it count
    // regardless. With 100 opened on 10 March and -20 spent on 5 March, 7 March gives -20 and 10
    // March gives 80.
    double sum = (!date || *date >= a->opening_date) ? a->opening_balance : 0.0;
    for (const Transaction& t : transactions) {
        if (!t.touches(id)) continue;
        if (date && t.date > *date) continue;
        sum += t.seen_from(id);
    }
    return sum;
}

double Ledger::cleared_balance(uint32_t id) const {
    const Account* a = account(id);
    if (!a) return 0.0;
    double sum = a->opening_balance;
    for (const Transaction& t : transactions) {
        // Cleared and Reconciled both count. A transfer has one cleared state, which holds for
        // both of its accounts.
        if (t.cleared == Cleared::No || !t.touches(id)) continue;
        sum += t.seen_from(id);
    }
    return sum;
}

std::vector<double> Ledger::balances_at(std::optional<Date> date) const {
    // One pass over the transactions, each account's sum kept in the order
    // its own balance_at would add them: the same doubles as asking account
    // by account. Accounts that share an id all get the first one's
    // balance, as balance_at finds the first.
    std::unordered_map<uint32_t, size_t> slot;  // id -> index of its first account
    slot.reserve(accounts.size() * 2);
    std::vector<double> sums(accounts.size(), 0.0);
    for (size_t i = 0; i < accounts.size(); ++i) {
        const Account& a = accounts[i];
        // A later account with an id already seen gets no slot; its sum stays 0 until the last
        // loop copies the first one's.
        if (!slot.emplace(a.id, i).second) continue;
        sums[i] = (!date || *date >= a.opening_date) ? a.opening_balance : 0.0;
    }
    if (accounts.empty()) return sums;

    for (const Transaction& t : transactions) {
        if (date && t.date > *date) continue;
        if (auto it = slot.find(t.account); it != slot.end()) sums[it->second] += t.amount;
        // A transfer naming its own account counts once, as in seen_from, which tests the own
        // account first. Without this test the amount would be added and taken away again.
        if (t.transfer && *t.transfer != t.account) {
            if (auto it = slot.find(*t.transfer); it != slot.end()) sums[it->second] += -t.amount;
        }
    }
    // The lookup can't fail, as every account's id was put in the map above. A first account
    // copies its own sum, and a duplicate copies from an earlier index that is already final.
    for (size_t i = 0; i < accounts.size(); ++i) sums[i] = sums[slot.find(accounts[i].id)->second];
    return sums;
}

double Ledger::net_worth_at(std::optional<Date> date) const {
    double total = 0.0;
    // A transfer of 50 between two listed accounts adds -50 and 50 and leaves the total alone;
    // with only one side listed it moves the total. Closed accounts count as well.
    for (double b : balances_at(date)) total += b;
    return total;
}

std::vector<RegisterRow> Ledger::register_rows(uint32_t id) const {
    // The sort compares copies of each transaction's (date, id), the date
    // packed into one number that orders as the date does.
    struct Entry {
        int64_t date;
        uint64_t id;
        size_t index;
    };
    // A month fits below 16 and a day below 32, so neither spills into the field above it.
    // 2026-03-15 becomes (2026 * 16 + 3) * 32 + 15 = 1037423.
    const auto packed = [](Date d) { return (int64_t{d.year} * 16 + d.month) * 32 + d.day; };
    std::vector<Entry> entries;
    for (size_t i = 0; i < transactions.size(); ++i) {
        const Transaction& t = transactions[i];
        if (t.touches(id)) entries.push_back({packed(t.date), t.id, i});
    }
    // Rows with equal date and id keep the list's order, since the sort is stable.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.date != b.date) return a.date < b.date;
        return a.id < b.id;
    });

    const Account* a = account(id);
    // The opening balance comes before every row, whatever its date, so early rows start from it
    // too. An id without an account still gets its rows, counted from 0.
    double running = a ? a->opening_balance : 0.0;
    std::vector<RegisterRow> rows;
    rows.reserve(entries.size());
    for (const Entry& e : entries) {
        const double amount = transactions[e.index].seen_from(id);
        running += amount;
        rows.push_back({e.index, amount, running});
    }
    return rows;
}

// --- room to grow ---

size_t transaction_headroom(size_t count) { return std::max(count / 4, MIN_TRANSACTION_HEADROOM); }

void make_room_for(TxnList& transactions, size_t more) {
    const size_t needed = transactions.size() + more;
    if (transactions.capacity() >= needed) return;
    // For 10000 held and 6000 more, needed is 16000; a quarter of that is below the 4096 minimum,
    // so room is made for 20096.
    transactions.reserve(needed + transaction_headroom(needed));
}

// --- payees ---

std::vector<std::string> Ledger::known_payees() const {
    // Lowercase each distinct payee once; equal lowercase forms share a rank,
    // and the stable order by rank is the stable order by lowercase text.
    std::unordered_map<std::string_view, size_t> distinct;  // payee -> index in `texts`
    distinct.reserve(1024);
    std::vector<std::string_view> texts;
    std::vector<std::string> lowered;
    std::vector<size_t> payee_key(transactions.size());
    for (size_t i = 0; i < transactions.size(); ++i) {
        const std::string& p = transactions[i].payee;
        // The map's keys are views of the payees inside the transactions, which is sound only
        // because nothing here changes the list.
        auto [it, fresh] = distinct.try_emplace(p, texts.size());
        if (fresh) {
            texts.push_back(p);
            lowered.push_back(to_lower(p));
        }
        payee_key[i] = it->second;
    }

    std::vector<size_t> order(texts.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    // This sort needn't be stable: payees with equal lowercase text get the same rank below, so
    // their order here has no effect.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lowered[a] < lowered[b]; });
    std::vector<size_t> rank(texts.size());
    size_t ranks = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        // The rank rises only where the text changes: "acme", "acme", "bob" get 0, 0, 1.
        // Afterwards `ranks` is the highest rank, not their number.
        if (k > 0 && lowered[order[k]] != lowered[order[k - 1]]) ++ranks;
        rank[order[k]] = ranks;
    }

    // A counting sort by rank keeps transaction order within a rank; only
    // the payees' distinct indices are sorted, not the transactions.
    std::vector<size_t> start(texts.empty() ? 0 : ranks + 2, 0);
    // Counts are stored one place up, so that the running sum turns start[r] into the first
    // position of rank r. Two transactions of rank 0 and one of rank 1 give 0, 2, 1 and then 0, 2,
    // 3.
    for (size_t key : payee_key) ++start[rank[key] + 1];
    for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    std::vector<size_t> sorted(payee_key.size());
    // Each placement moves its rank's start on by one, so the next of that rank lands behind it.
    for (size_t key : payee_key) sorted[start[rank[key]]++] = key;

    std::vector<std::string> out;
    size_t last = 0;
    for (size_t key : sorted) {
        // The comparison is with the last payee taken, so of spellings that match it the one from
        // the earliest transaction is kept. Testing `out` first matters because `last` starts at
        // 0, which is also a real index.
        if (!out.empty() && (key == last || equals_ascii_nocase(texts[key], texts[last]))) continue;
        out.emplace_back(texts[key]);
        last = key;
    }
    return out;
}

const Transaction* Ledger::last_for_payee(std::string_view payee) const {
    const Transaction* best = nullptr;
    for (const Transaction& t : transactions) {
        if (!equals_ascii_nocase(t.payee, payee)) continue;
        // The latest date wins, then the higher id; with both equal, the one later in the list.
        if (!best || t.date > best->date || (t.date == best->date && t.id >= best->id)) best = &t;
    }
    return best;
}

// --- budgets and actuals ---

void Ledger::set_budget(Date month, const std::string& category, double amount) {
    BudgetMonth& entries = budgets[month_key(month)];
    // A budget that isn't a finite amount can't be kept either: the file has
    // no form for it.
    if (!std::isfinite(amount) || std::fabs(amount) < 0.005) {
        // Less than half a cent either way, such as 0.004 or -0.004, means no budget and removes
        // the entry. Larger negative amounts are kept.
        entries.erase(category);
    } else {
        entries.insert_or_assign(category, amount);
    }
}

namespace {

// The keys of the months from `first`'s month through `last`'s month.
std::vector<std::string> month_keys(Date first, Date last) {
    std::vector<std::string> keys;
    // Starting at the first of the month makes the day of `first` irrelevant: 20 January through 1
    // March gives three keys. A `first` in a later month than `last` gives none.
    for (Date m = first_of_month(first); m <= last; m = add_months(m, 1)) {
        keys.push_back(month_key(m));
        // Stops at the last month a date can hold, before add_months is asked to go past it.
        if (m.year == Date::MAX_YEAR && m.month == 12) break;
    }
    return keys;
}

double budgeted_in(const Budgets& budgets, const std::vector<std::string>& keys,
                   std::string_view category) {
    // The budget maps are searched by std::string, so the name is built once for all the months.
    const std::string name(category);
    double sum = 0.0;
    for (const std::string& key : keys) {
        const auto month = budgets.find(key);
        if (month == budgets.end()) continue;
        const auto entry = month->second.find(name);
        if (entry != month->second.end()) sum += entry->second;
    }
    return sum;
}

}  // namespace

double Ledger::budgeted(std::string_view category, Date first, Date last) const {
    // Budgets belong to whole months, so a range that covers part of a month counts that month's
    // full amount.
    return budgeted_in(budgets, month_keys(first, last), category);
}

double Ledger::budgeted_rolled(std::string_view category, Date first, Date last) const {
    const std::vector<std::string> keys = month_keys(first, last);
    double total = 0.0;
    for (const Category& c : categories) {
        const std::string_view name = c.name;
        // The ":" must follow directly, so "Auto" takes in "Auto:Fuel" but not "Automobile". The
        // size test comes first because it keeps the index within the name.
        const bool below = name.size() > category.size() && name.starts_with(category) &&
                           name[category.size()] == ':';
        // Only categories in the ledger's list are summed; a budget entry for an unlisted path is
        // left out here, though budgeted would find it.
        if (name == category || below) total += budgeted_in(budgets, keys, name);
    }
    return total;
}

ActualsPass::ActualsPass(const Ledger& ledger) : kinds_(ledger) {}

const ActualsPass::Target& ActualsPass::target(std::string_view category) {
    if (auto it = targets_.find(category); it != targets_.end()) return it->second;
    // The first occurrence is also the first counted amount, so a total
    // exists exactly for the paths that received one.
    Target t{nullptr, false};
    if (!category.empty() && !is_transfer_category(category)) {
        t.income = kinds_.income(category);
        // This address is kept for later amounts of the same category, so totals_ must be a
        // container that leaves its elements in place as others are added.
        t.total = &totals_[std::string(category)];
    }
    // Paths that aren't counted are remembered too, with a null total, so each path is judged
    // once.
    return targets_.emplace(category, t).first->second;
}

Totals Ledger::actuals(Date first, Date last) const {
    ActualsPass pass(*this);
    for (const Transaction& t : transactions) {
        // Both end dates are included.
        if (t.date < first || t.date > last) continue;
        pass.add(t);
    }
    return pass.take();
}

Totals roll_up(const Totals& totals) {
    Totals out;
    for (const auto& [path, amount] : totals) {
        out[path] += amount;
        std::string_view p = path;
        // The search goes on before the ":" just found. At position 0, pos - 1 would wrap to npos
        // and find the last ":" again without end, hence the separate case.
        for (size_t pos = p.rfind(':'); pos != std::string_view::npos;
             pos = pos == 0 ? std::string_view::npos : p.rfind(':', pos - 1)) {
            // Ancestors appear even when they had no amount of their own: "Food:Out:Lunch" with 10
            // and "Food" with 5 give "Food:Out" 10 and "Food" 15.
            out[std::string(p.substr(0, pos))] += amount;
        }
    }
    return out;
}

}  // namespace model
