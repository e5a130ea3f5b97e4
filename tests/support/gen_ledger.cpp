/*
 * Builds large ledgers and category lists that come out the same for the same options.
 * generate_ledger lays out accounts, categories and payees, then draws the transactions from one
 * seeded Rng, then adds budgets and a report. Since that generator feeds every random choice,
 * adding, dropping or reordering a draw changes the data after it. categories_lacking_parents
 * draws nothing: it spends its bytes on deep paths first and on long tops for what remains.
 */
#include "support/gen_ledger.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "model/money.hpp"

namespace testsupport {

namespace {

struct Rng {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 31 bits, since the low bits of such a generator repeat with short periods.
        // Results stay below 2^31, so unit() stays below 1.
        return static_cast<uint32_t>(state >> 33);
    }
    double unit() { return next() / 2147483648.0; }
    size_t pick(size_t n) { return next() % n; }
};

// Rounds to whole cents, halves away from zero: -17.238 becomes -17.24.
double cents(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

model::Ledger generate_ledger(const GenOptions& o) {
    using namespace model;
    Ledger l;
    Rng rng{o.seed};
    // The span is 12 * years months, the last one included: for 2026-12-15 and 10 years, 119
    // months back from 2026-12-01 is 2017-01-01.
    Date first = add_months(first_of_month(o.last_day), -12 * o.years + 1);

    struct A { const char* name; AccountKind kind; double opening; };
    const A accounts[] = {
        {"Everyday Checking", AccountKind::Checking, 2500}, {"Joint Checking", AccountKind::Checking, 1200},
        {"Rainy Day Savings", AccountKind::Savings, 8000},  {"Holiday Savings", AccountKind::Savings, 500},
        {"Rewards Card", AccountKind::CreditCard, -300},    {"Travel Card", AccountKind::CreditCard, -50},
        {"Wallet", AccountKind::Cash, 120},                 {"Retirement Fund", AccountKind::Investment, 41000},
        {"Brokerage", AccountKind::Investment, 12000},      {"House", AccountKind::Asset, 250000},
        {"Car Loan", AccountKind::Loan, -9800},             {"Mortgage", AccountKind::Loan, -180000},
    };
    uint32_t id = 0;
    for (const A& a : accounts) {
        // Ids run from 1 to 12 in array order. The draws of 1 + pick(12) below count on that, so a
        // longer or shorter list needs them changed too.
        l.accounts.push_back({++id, a.name, a.kind, a.opening, first, false});
    }
    l.accounts[3].closed = true;

    const char* income_tops[] = {"Salary", "Interest", "Other Income"};
    const char* expense_tops[] = {"Housing", "Food", "Transport", "Utilities", "Health", "Leisure",
                                  "Shopping", "Family", "Travel", "Personal Care", "Gifts", "Insurance"};
    const char* subs[] = {"General", "Monthly", "Extra", "Online", "Local", "Seasonal"};
    for (const char* t : income_tops) {
        l.categories.push_back({t, CatKind::Income});
        l.categories.push_back({std::string(t) + ":Bonus", CatKind::Income});
    }
    for (const char* t : expense_tops) {
        l.categories.push_back({t, CatKind::Expense});
        for (const char* s : subs) l.categories.push_back({std::string(t) + ":" + s, CatKind::Expense});
    }
    l.normalize_categories();
    std::vector<std::string> leafs;
    // Holds the tops as well as their subcategories, so transactions land on both levels.
    for (const Category& c : l.categories) leafs.push_back(c.name);

    const char* payees[] = {"Green Basket Market", "Corner Bistro", "Daily Grind Coffee", "QuickFuel Station",
                            "City Power & Light", "Brightline Wireless", "Online Marketplace", "Streamly",
                            "Neighborhood Pharmacy", "Harbor Insurance", "Acme Corp Payroll",
                            "Maple Street Apartments", "Starlight Cinema", "Hardware Depot", "Book Nook",
                            "Pet Palace", "Garden Center", "Shoe Stop", "Bakery Bliss", "Taxi Co"};
    std::vector<std::string> payee_list(std::begin(payees), std::end(payees));
    for (int i = 0; i < 180; ++i) payee_list.push_back("Shop " + std::to_string(i));

    int64_t day0 = first.days();
    int64_t span = o.last_day.days() - day0 + 1;
    for (size_t i = 0; i < o.transactions; ++i) {
        Transaction t;
        t.id = ++l.next_id;
        // Dates rise evenly. Multiplying first keeps the fraction: with 100,000 transactions over
        // 3,636 days, the first 28 fall on day 0 and the last on day 3,635, which is last_day.
        t.date = Date::from_days(day0 + static_cast<int64_t>(i * span / o.transactions));
        t.account = static_cast<uint32_t>(1 + rng.pick(12));
        t.payee = payee_list[rng.pick(payee_list.size())];
        if (rng.pick(7) == 0) t.number = std::to_string(1000 + rng.pick(9000));
        if (rng.pick(5) == 0) t.memo = "note " + std::to_string(rng.pick(1000));
        // One draw decides the kind: 0 to 4 a transfer, 5 to 9 a split, the other 90 a single
        // category.
        uint32_t kind = rng.pick(100);
        bool income = rng.pick(10) == 0;
        t.amount = cents((income ? 1 : -1) * (5 + rng.unit() * (income ? 3000 : 250)));
        if (kind < 5) {
            uint32_t other = static_cast<uint32_t>(1 + rng.pick(12));
            // A transfer needs two different accounts: 5 moves on to 6, and 12 wraps round to 1.
            if (other == t.account) other = other % 12 + 1;
            t.transfer = other;
        } else if (kind < 10) {
            size_t parts = 2 + rng.pick(3);
            double sum = 0;
            for (size_t k = 0; k < parts; ++k) {
                double a = cents(-(2 + rng.unit() * 80));
                t.splits.push_back({leafs[rng.pick(leafs.size())], a, k == 0 ? "first part" : ""});
                sum += a;
            }
            // Replaces the amount drawn above. The parts are in whole cents already; rounding
            // their sum removes binary drift, so the total matches them.
            t.amount = cents(sum);
        } else {
            t.category = leafs[rng.pick(leafs.size())];
        }
        int64_t age = o.last_day.days() - t.date.days();
        t.cleared = age > 60 ? Cleared::Reconciled : age > 7 ? Cleared::Cleared : Cleared::No;
        l.transactions.push_back(std::move(t));
    }

    for (Date m = first; m <= o.last_day; m = add_months(m, 1)) {
        // Every other category gets a budget that grows with its index: 25 for index 0, 35 for
        // index 2.
        for (size_t k = 0; k < leafs.size(); k += 2) {
            l.set_budget(m, leafs[k], 25.0 + static_cast<double>(k) * 5.0);
        }
    }
    l.reports.push_back({++l.next_id, "Monthly Spending", ReportKind::Spending, Period::ThisMonth, ""});
    return l;
}

std::vector<model::Category> categories_lacking_parents(size_t bytes) {
    std::vector<model::Category> out;
    size_t left = bytes;
    const std::string level(60, 'x');
    // A path "Deep N" and 63 levels of 60 bytes: its 63 parents are the top
    // and the paths ending at each of the next 62 colons.
    while (left > 130000) {
        std::string path = "Deep " + std::to_string(out.size());
        size_t parents = 0;
        for (int i = 1; i < 64; ++i) {
            // Added before the path grows, so the full path isn't counted. "Deep 0" takes 63 * 6 +
            // 61 * (0 + ... + 62) = 119,511 bytes, less than the 130,000 the loop asks for, so
            // left can't wrap below zero.
            parents += path.size();
            path += ":" + level;
        }
        left -= parents;
        out.push_back({std::move(path), model::CatKind::Expense});
    }
    // The rest in tops of about 4,000 bytes each, each above one leaf.
    const size_t tops = (left + 3999) / 4000;
    for (size_t i = 0; i < tops; ++i) {
        std::string top = "Top " + std::to_string(i) + " ";
        // Shares the bytes out exactly, the first left % tops getting one more: 10,490 bytes make
        // tops of 3,497, 3,497 and 3,496.
        top.resize(left / tops + (i < left % tops ? 1 : 0), 'y');
        out.push_back({top + ":Leaf", model::CatKind::Income});
    }
    return out;
}

}  // namespace testsupport
