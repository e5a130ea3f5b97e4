// The demonstration ledger shown on a first start, and the nearly empty
// starter ledger offered by a fresh start. Both come from fixed tables and a
// fixed-seed generator, so they depend on nothing but today's date.

#include <cmath>

#include "model/ledger.hpp"
#include "model/money.hpp"

namespace model {

namespace {

// A 32-bit linear congruential generator giving 0 to 0.9999 in steps of
// 0.0001.
class Draws {
public:
    double next() {
        // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus, so the state
        // must stay an unsigned 32-bit value.
        state_ = state_ * 1103515245u + 12345u;
        // The low eight bits are dropped because, with a power-of-two modulus, they repeat in
        // short cycles. The first state is 3554416254; shifted it is 13884438, whose last four
        // digits give 0.4438.
        return static_cast<double>((state_ >> 8) % 10000) / 10000.0;
    }

    // base + span * u in whole cents, negated for money going out.
    double amount(double base, double span, bool out) {
        const double u = next();
        // With the first draw, base 68 and span 44 give 68 + 19.5272 = 87.5272, kept as 87.53 and
        // returned as -87.53 when `out` is set.
        const double v = std::round((base + span * u) * 100.0) / 100.0;
        return out ? -v : v;
    }

private:
    uint32_t state_ = 12345;
};

constexpr const char* INCOME_CATEGORIES[] = {"Salary", "Interest", "Other Income"};
constexpr const char* EXPENSE_CATEGORIES[] = {
    "Rent",          "Groceries", "Dining Out", "Utilities", "Phone & Internet", "Gas & Fuel",
    "Auto Loan",     "Insurance", "Entertainment", "Shopping", "Health",         "Gifts",
    "Travel",        "Personal Care"};

struct MonthlyBudget {
    const char* category;
    double amount;
};
// Matched to the category tables by name, so a renamed category must change here and in add_month
// too. Salary is the month's two paydays together: 2 * 2185.40 = 4370.80.
constexpr MonthlyBudget BUDGETS[] = {
    {"Salary", 4370.80},    {"Interest", 8.00},       {"Rent", 1450.00},
    {"Groceries", 450.00},  {"Dining Out", 200.00},   {"Utilities", 100.00},
    {"Phone & Internet", 95.00}, {"Gas & Fuel", 100.00}, {"Insurance", 130.00},
    {"Entertainment", 60.00}, {"Shopping", 100.00},   {"Health", 40.00},
    {"Gifts", 50.00},       {"Travel", 150.00},       {"Personal Care", 30.00}};

// Adds the month's scheduled entries that fall on or before `today`.
class MonthBuilder {
public:
    MonthBuilder(Ledger& ledger, Draws& draws, Date month_start, Date today)
        : ledger_(ledger), draws_(draws), start_(month_start), today_(today) {}

    // `amount` is stored as given, so the caller passes money going out as a negative number.
    void fixed(int day, uint32_t account, const char* payee, const char* category, double amount) {
        add(day, account, payee, category, std::nullopt, amount);
    }
    void drawn(int day, uint32_t account, const char* payee, const char* category, double base,
               double span, bool out) {
        // The draw is made whether or not the entry is kept.
        const double amount = draws_.amount(base, span, out);
        add(day, account, payee, category, std::nullopt, amount);
    }
    // A transfer has an empty category and names the receiving account in `to`; its amount is
    // negative, as seen from the paying account.
    void transfer(int day, uint32_t account, const char* payee, uint32_t to, double amount) {
        add(day, account, payee, "", to, amount);
    }
    void drawn_transfer(int day, uint32_t account, const char* payee, uint32_t to, double base,
                        double span) {
        // Drawn before add() can drop the entry, so that a skipped payment doesn't shift the
        // amounts that follow.
        const double amount = draws_.amount(base, span, true);
        add(day, account, payee, "", to, amount);
    }

private:
    void add(int day, uint32_t account, const char* payee, const char* category,
             std::optional<uint32_t> to, double amount) {
        // Day 1 is start_ itself.
        const Date date = start_.plus_days(day - 1);
        if (date > today_) return;
        Transaction t;
        // Taken only after the date check, so dropped entries use up no ids.
        t.id = ++ledger_.next_id;
        t.account = account;
        t.date = date;
        t.payee = payee;
        t.category = category;
        t.amount = amount;
        // An entry at least a week old counts as cleared: with today the 15th, those up to the 8th
        // are cleared and those from the 9th on are not.
        t.cleared = today_.days() - date.days() >= 7 ? Cleared::Cleared : Cleared::No;
        t.transfer = to;
        ledger_.transactions.push_back(std::move(t));
    }

    Ledger& ledger_;
    Draws& draws_;
    Date start_;
    Date today_;
};

// The order of the calls decides both the ids and which draw each amount gets, so moving or adding
// a drawn entry changes the amounts after it. Entries are appended in this order, not by date.
void add_month(MonthBuilder& m) {
    m.fixed(1, 1, "Maple Street Apartments", "Rent", -1450.00);
    m.fixed(1, 1, "Acme Corp Payroll", "Salary", 2185.40);
    m.fixed(15, 1, "Acme Corp Payroll", "Salary", 2185.40);
    m.drawn(4, 1, "City Power & Light", "Utilities", 68, 44, true);
    m.fixed(9, 1, "Brightline Wireless", "Phone & Internet", -95.00);
    m.transfer(12, 1, "Lakeside Auto Finance", 6, -325.00);
    m.transfer(16, 1, "Transfer to savings", 2, -400.00);
    m.drawn_transfer(20, 1, "Rewards Card payment", 3, 300, 100);
    m.fixed(22, 1, "Harbor Insurance", "Insurance", -128.75);
    m.drawn(28, 2, "Interest earned", "Interest", 6, 3.5, false);
    m.transfer(6, 1, "ATM withdrawal", 4, -100.00);
    // Weekly entries: groceries fall on days 3, 10, 17 and 24. No day in this schedule goes past
    // 28, so a month begun on its first day never spills into the next, even in February.
    for (int w = 0; w < 4; ++w) {
        m.drawn(3 + 7 * w, 1, "Green Basket Market", "Groceries", 62, 86, true);
        m.drawn(5 + 7 * w, 3, "Corner Bistro", "Dining Out", 18, 46, true);
        m.drawn(2 + 7 * w, 4, "Daily Grind Coffee", "Dining Out", 4.5, 4.5, true);
    }
    m.drawn(7, 3, "QuickFuel Station", "Gas & Fuel", 38, 17, true);
    m.drawn(21, 3, "QuickFuel Station", "Gas & Fuel", 38, 17, true);
    m.drawn(11, 3, "Starlight Cinema", "Entertainment", 24, 18, true);
    m.drawn(18, 3, "Online Marketplace", "Shopping", 25, 115, true);
    m.fixed(25, 3, "Streamly", "Entertainment", -15.99);
    m.drawn(14, 1, "Neighborhood Pharmacy", "Health", 12, 33, true);
}

}  // namespace

Ledger Ledger::sample(Date today) {
    Ledger l;
    const Date first = add_months(today, -3);

    // add_month refers to these ids as plain numbers, so the two must be changed together. Money
    // owed opens as a negative balance.
    const struct {
        uint32_t id;
        const char* name;
        AccountKind kind;
        double opening;
    } accounts[] = {{1, "Everyday Checking", AccountKind::Checking, 2450.00},
                    {2, "Rainy Day Savings", AccountKind::Savings, 8000.00},
                    {3, "Rewards Card", AccountKind::CreditCard, -312.40},
                    {4, "Wallet", AccountKind::Cash, 120.00},
                    {5, "Retirement Fund", AccountKind::Investment, 41250.00},
                    {6, "Car Loan", AccountKind::Loan, -9800.00}};
    for (const auto& a : accounts) {
        l.accounts.push_back(Account{a.id, a.name, a.kind, a.opening, first, false});
    }

    for (const char* name : INCOME_CATEGORIES) l.categories.push_back({name, CatKind::Income});
    for (const char* name : EXPENSE_CATEGORIES) l.categories.push_back({name, CatKind::Expense});

    // One generator serves all four months; making a new one per month would repeat the same
    // amounts in each.
    Draws draws;
    // From three months back through the current month, whose entries after today are left out.
    for (int i = 0; i < 4; ++i) {
        MonthBuilder month(l, draws, add_months(first, i), today);
        add_month(month);
    }

    for (int i = 0; i < 4; ++i) {
        const Date month = add_months(first, i);
        // Budgets are set whole for each month, the current one included, whatever day today is.
        for (const MonthlyBudget& b : BUDGETS) l.set_budget(month, b.category, b.amount);
    }

    const struct {
        const char* name;
        const char* description;
        ReportKind kind;
        Period period;
    } reports[] = {
        {"Monthly Spending", "Where the money went this month, by category", ReportKind::Spending,
         Period::ThisMonth},
        {"Budget Check-in", "This month's spending against the budget", ReportKind::BudgetVsActual,
         Period::ThisMonth},
        {"Year at a Glance", "Income and expenses for each month this year", ReportKind::IncomeExpense,
         Period::YearToDate}};
    for (const auto& r : reports) {
        // Report ids continue the same counter as the transactions.
        l.reports.push_back(SavedReport{++l.next_id, r.name, r.kind, r.period, r.description});
    }
    return l;
}

// The date is read once, so every month and cleared mark is measured from the same day.
Ledger Ledger::sample() { return sample(model::today()); }

// Builds the whole demonstration ledger and takes only its categories and saved reports; accounts,
// transactions and budgets are left behind.
Ledger Ledger::starter(Date today) {
    Ledger demo = sample(today);
    Ledger l;
    l.categories = std::move(demo.categories);
    l.reports = std::move(demo.reports);
    // The reports keep their ids from the demonstration ledger, so the counter comes along: the
    // next id taken by incrementing it can't repeat one of theirs.
    l.next_id = demo.next_id;
    return l;
}

Ledger Ledger::starter() { return starter(model::today()); }

}  // namespace model
