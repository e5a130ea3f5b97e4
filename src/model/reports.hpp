// The report engine: the date range of each report period, the tables of the
// four report kinds with their comma-separated text, the figures their
// charts show, and the month totals that the budget and home pages share.
//
// Everything is recomputed on every call. Reports are drawn every frame, so
// the figures that would take one ledger scan per month or per (month,
// account) are gathered in a single pass that adds the same amounts in the
// same order as those scans would, giving the same doubles. The report
// kinds take their sums from a `Sums`: the plain passes over the ledger, or
// sums the program keeps between frames (app/report_cache.hpp) that give
// the same doubles without a pass over the whole ledger.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/date.hpp"
#include "model/ledger.hpp"

namespace reports {

// An inclusive range of dates.
struct DateRange {
    model::Date start;
    model::Date end;
    bool operator==(const DateRange&) const = default;
};

// The dates of a period as seen on `today`. Every period but LastMonth runs
// to the last day of the current month.
DateRange range(model::Period period, model::Date today);

// The first day of every month from the month of `from` through the last
// month whose first day is not after `to`.
std::vector<model::Date> months_in(model::Date from, model::Date to);

// Category totals summed by top-level category (the text before the first
// ":").
model::Totals top_totals(const model::Totals& totals);

// part ÷ base as a whole percentage ("12%", halves to even, "-0%" kept), or
// "—" when the base is below 0.005 in magnitude.
std::string pct(double part, double base);

// "January 2026" and "Jan 26": the month labels of tables and charts.
std::string month_year(model::Date d);
std::string month_short(model::Date d);

// A computed report: cell texts, already formatted, and the rows shown bold.
struct Table {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::vector<size_t> bold;  // ascending indexes into `rows`

    Table() = default;
    explicit Table(std::vector<std::string> column_titles) : headers(std::move(column_titles)) {}
    void push(std::vector<std::string> row) { rows.push_back(std::move(row)); }
    void push_bold(std::vector<std::string> row) {
        bold.push_back(rows.size());
        rows.push_back(std::move(row));
    }
    bool is_bold(size_t row) const;
    // The header and every row as comma-separated lines joined by "\n".
    std::string csv() const;
};

// --- shared figures ---

// Income and spending from `from` through the last day of its month.
struct MonthTotals {
    double income = 0.0;
    double expenses = 0.0;
    bool operator==(const MonthTotals&) const = default;
};
MonthTotals month_totals(const model::Ledger& ledger, model::Date from);
// The same for every first-of-month date of `months` (ascending), in one
// pass over the transactions.
std::vector<MonthTotals> month_totals_each(const model::Ledger& ledger, const std::vector<model::Date>& months);

// The day a month's balances are taken: its last day, or today when that
// is earlier.
model::Date month_end(model::Date month, model::Date today);
// Ledger::balance_at of every account (in ledger order) at each date of
// `dates` (ascending), in one pass: result[k][i] is account i at dates[k].
std::vector<std::vector<double>> balances_at_each(const model::Ledger& ledger, const std::vector<model::Date>& dates);

// The budget of a category with every listed category below it, over the
// months of a range: one figure per listed category, in list order.
std::vector<double> rolled_budgets(const model::Ledger& ledger, model::Date start, model::Date end);

// The three kinds of sum the reports are made of. Every one gives exactly
// the doubles of the plain pass it is named after.
class Sums {
public:
    virtual ~Sums() = default;
    // Ledger::actuals.
    virtual model::Totals actuals(model::Date first, model::Date last) = 0;
    // month_totals_each.
    virtual std::vector<MonthTotals> month_totals_each(const std::vector<model::Date>& months) = 0;
    // balances_at_each.
    virtual std::vector<std::vector<double>> balances_at_each(const std::vector<model::Date>& dates) = 0;
};

// The plain passes over one ledger.
class PlainSums final : public Sums {
public:
    explicit PlainSums(const model::Ledger& ledger) : ledger_(ledger) {}
    model::Totals actuals(model::Date first, model::Date last) override { return ledger_.actuals(first, last); }
    std::vector<MonthTotals> month_totals_each(const std::vector<model::Date>& months) override {
        return reports::month_totals_each(ledger_, months);
    }
    std::vector<std::vector<double>> balances_at_each(const std::vector<model::Date>& dates) override {
        return reports::balances_at_each(ledger_, dates);
    }

private:
    const model::Ledger& ledger_;
};

// --- the four report kinds ---
// Each with the sums taken from `sums`, or from plain passes over the ledger.
Table budget_vs_actual(const model::Ledger& ledger, Sums& sums, model::Date start, model::Date end);
Table spending(const model::Ledger& ledger, Sums& sums, model::Date start, model::Date end);
Table income_expense(Sums& sums, model::Date start, model::Date end);
Table net_worth(Sums& sums, model::Date start, model::Date end, model::Date today);
Table report_table(const model::Ledger& ledger, Sums& sums, model::ReportKind kind, model::Date start,
                   model::Date end, model::Date today);
Table budget_vs_actual(const model::Ledger& ledger, model::Date start, model::Date end);
Table spending(const model::Ledger& ledger, model::Date start, model::Date end);
Table income_expense(const model::Ledger& ledger, model::Date start, model::Date end);
Table net_worth(const model::Ledger& ledger, model::Date start, model::Date end, model::Date today);
Table report_table(const model::Ledger& ledger, model::ReportKind kind, model::Date start, model::Date end,
                   model::Date today);

// --- what the charts show ---

// Colours as 0xRRGGBB.
inline constexpr uint32_t CHART_BLUE = 0x2B62C4;
inline constexpr uint32_t CHART_GREEN = 0x2F9A3A;
inline constexpr uint32_t CHART_RED = 0xD02C2C;
inline constexpr uint32_t CHART_GREY = 0xBEBEBE;

// A top-level expense category against its budget.
struct PairedItem {
    std::string path;
    double budget = 0.0;
    double actual = 0.0;
};
std::vector<PairedItem> budget_chart(const model::Ledger& ledger, Sums& sums, model::Date start, model::Date end);
std::vector<PairedItem> budget_chart(const model::Ledger& ledger, model::Date start, model::Date end);

// A labelled amount of a horizontal bar chart.
struct BarItem {
    std::string label;
    double amount = 0.0;
};
// Top-level spending above zero, largest first.
std::vector<BarItem> spending_chart(const model::Ledger& ledger, Sums& sums, model::Date start, model::Date end);
std::vector<BarItem> spending_chart(const model::Ledger& ledger, model::Date start, model::Date end);

// Groups of side-by-side columns: one value per label in each series.
struct Series {
    uint32_t colour = 0;
    std::vector<double> values;
};
struct ColumnData {
    std::vector<std::string> labels;
    std::vector<Series> series;
};
ColumnData income_expense_chart(Sums& sums, model::Date start, model::Date end);
ColumnData net_worth_chart(Sums& sums, model::Date start, model::Date end, model::Date today);
ColumnData income_expense_chart(const model::Ledger& ledger, model::Date start, model::Date end);
ColumnData net_worth_chart(const model::Ledger& ledger, model::Date start, model::Date end, model::Date today);

}  // namespace reports
