// The home page's figures as of a day: net worth and its change since the
// end of last month, the month's income, spending and spending budget, the
// largest spending categories, every account's balance and the most recent
// transactions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/date.hpp"
#include "model/ledger.hpp"

namespace home {

inline constexpr size_t TOP_CATEGORIES = 8;
inline constexpr size_t RECENT = 10;

struct Spent {
    std::string category;  // top level
    double amount = 0.0;
    bool operator==(const Spent&) const = default;
};

struct Figures {
    // All accounts, hidden ones included: every transaction whatever its
    // date, and as of the last day of the month before today's.
    double net_worth = 0.0;
    double net_worth_last_month = 0.0;
    double income = 0.0;
    double spending = 0.0;
    double budgeted_spending = 0.0;
    // This month's top-level spending above zero, largest first.
    std::vector<Spent> top;
    // Ledger::balance of every account, in ledger order.
    std::vector<double> balances;
    // Positions in Ledger.transactions, newest first.
    std::vector<size_t> recent;
};
Figures figures(const model::Ledger& ledger, model::Date today);
// The month's part of the figures (income, spending, budgeted spending and
// the largest spending categories) from the actuals of today's month.
void month_figures(Figures& f, const model::Ledger& ledger, model::Date today, const model::Totals& actuals);

// The n newest transactions offered so far, newest first, by date, then id,
// then the earlier position: a ledger of any size costs one comparison per
// transaction once the list is full of newer ones.
class Latest {
public:
    struct Kept {
        int64_t date;  // orders as the date does
        uint64_t id;
        size_t index;
    };
    explicit Latest(size_t n) : n_(n) { kept_.reserve(n + 1); }
    static int64_t date_key(model::Date d) { return (int64_t{d.year} * 16 + d.month) * 32 + d.day; }
    void offer(int64_t date, uint64_t id, size_t index);
    void offer(const model::Transaction& t, size_t index) { offer(date_key(t.date), t.id, index); }
    std::vector<size_t> positions() const;
    std::vector<Kept>& kept() { return kept_; }

private:
    size_t n_;
    std::vector<Kept> kept_;
};

// The positions of the `n` latest transactions by date, then id, newest
// first; of two with the same date and id the earlier in the list first.
std::vector<size_t> most_recent(const model::Ledger& ledger, size_t n);

// "Monday, March 2, 2026".
std::string long_date(model::Date d);

}  // namespace home
