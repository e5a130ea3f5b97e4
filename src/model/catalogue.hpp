// Reports as things: how a report is named inside the program, the built-in
// reports, the texts that go with each report kind, the line that describes
// one report, the folders of the report library and the Recently Opened
// list's rule.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ledger.hpp"

// A report of the library: a saved report's id, or the position of a
// built-in report.
struct ReportKey {
    bool builtin = false;
    uint64_t value = 0;
    static ReportKey saved(uint64_t id) { return {false, id}; }
    static ReportKey standard(uint64_t index) { return {true, index}; }
    bool operator==(const ReportKey&) const = default;
};

// The folder the report library shows: one of the four kind folders (0 to
// 3, in report-kind order), all reports (4), Recently Opened (5) or the
// user's saved reports (6).
struct Folder {
    uint8_t value = 4;

    static constexpr Folder standard(model::ReportKind kind) { return Folder{static_cast<uint8_t>(kind)}; }
    static const Folder All;
    static const Folder Recent;
    static const Folder Mine;
    // The kind of a kind folder; none for the other three.
    std::optional<model::ReportKind> kind() const {
        if (value > 3) return std::nullopt;
        return static_cast<model::ReportKind>(value);
    }
    bool operator==(const Folder&) const = default;
};
inline constexpr Folder Folder::All{4};
inline constexpr Folder Folder::Recent{5};
inline constexpr Folder Folder::Mine{6};

namespace library {

struct StandardReport {
    const char* name;
    model::ReportKind kind;
    model::Period period;
};

inline constexpr std::array<StandardReport, 8> STANDARD_REPORTS{{
    {"Budget vs. Actual This Month", model::ReportKind::BudgetVsActual, model::Period::ThisMonth},
    {"Budget vs. Actual Year to Date", model::ReportKind::BudgetVsActual, model::Period::YearToDate},
    {"Spending by Category", model::ReportKind::Spending, model::Period::ThisMonth},
    {"Spending, Last 3 Months", model::ReportKind::Spending, model::Period::Last3},
    {"Income vs. Expense by Month", model::ReportKind::IncomeExpense, model::Period::Last12},
    {"Income vs. Expense Year to Date", model::ReportKind::IncomeExpense, model::Period::YearToDate},
    {"Net Worth Over Time", model::ReportKind::NetWorth, model::Period::Last12},
    {"Net Worth This Year", model::ReportKind::NetWorth, model::Period::YearToDate},
}};

// "Budget", "Summary", "Comparison", "Net Worth".
const char* folder_name(model::ReportKind kind);
const char* default_description(model::ReportKind kind);
// What a report's rows are: "Category" or "Month".
const char* rows_cell(model::ReportKind kind);
// The folder's title: a kind folder's name, "All Reports", "Recently
// Opened" or "My Reports".
const char* folder_label(Folder folder);
inline constexpr const char* MY_REPORTS = "My Reports";

// One report as the library, the report view and printing see it.
struct Entry {
    ReportKey key;
    std::string name;
    std::string description;  // never empty: the kind's default stands in
    std::string folder;
    model::ReportKind kind = model::ReportKind::BudgetVsActual;
    model::Period period = model::Period::ThisMonth;
    bool operator==(const Entry&) const = default;
};

// The built-in reports in their order, then the saved ones in ledger order.
std::vector<Entry> all_reports(const model::Ledger& ledger);
// The entry with that key; none for a deleted report or an index past 7.
std::optional<Entry> report_entry(const model::Ledger& ledger, const ReportKey& key);

// The lines a library folder lists, in the order it shows them: the folder's
// reports (Recently Opened in its own order, a key it doesn't find left
// out), narrowed by the search when it isn't empty (matched, lowercased, in
// the name, the description or the folder name), then, except for Recently
// Opened, sorted by the lowercased name, ties kept in their order.
std::vector<Entry> folder_lines(const std::vector<Entry>& all, Folder folder, const std::vector<ReportKey>& recent,
                                std::string_view search);

// What a saved report is stored under: the typed name trimmed, or the kind's
// label when that leaves nothing.
std::string saved_name(std::string_view typed, model::ReportKind kind);

// The most Recently Opened reports kept.
inline constexpr size_t RECENT_LIMIT = 12;
// Puts `key` at the front of the list, once, keeping at most RECENT_LIMIT.
void remember(std::vector<ReportKey>& recent, const ReportKey& key);

}  // namespace library
