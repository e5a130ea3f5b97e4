// The home page's figures as of a day: net worth and its change since the
// end of last month, the month's income, spending and spending budget, the
// largest spending categories, every account's balance and the most recent
// transactions.
#pragma once

#include <cstddef>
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

// The positions of the `n` latest transactions by date, then id, newest
// first; of two with the same date and id the earlier in the list first.
std::vector<size_t> most_recent(const model::Ledger& ledger, size_t n);

// "Monday, March 2, 2026".
std::string long_date(model::Date d);

}  // namespace home
