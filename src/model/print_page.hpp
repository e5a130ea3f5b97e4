// The printed report: a self-contained HTML page with an inline SVG bar
// chart and the report's table, its file name, and writing it into the
// print folder under the temporary folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/date.hpp"
#include "model/ledger.hpp"
#include "model/reports.hpp"

namespace print {

// One bar group of the printed chart: one or two bars for a table row, each
// with its colour as "#rrggbb".
struct Bar {
    std::string label;
    std::vector<std::pair<double, std::string>> values;
    bool operator==(const Bar&) const = default;
};

// The bars of every row that is not bold, read back from its money cells.
std::vector<Bar> bars(const reports::Table& table, model::ReportKind kind);
// The chart, 700 wide, one row per bar.
std::string chart_svg(const std::vector<Bar>& bars);
// Escapes &, <, > and the double quote.
std::string esc(std::string_view text);
// The report's name as a file name: every character but letters, digits,
// "-" and spaces made "_", trimmed, cut to at most MAX_NAME_BYTES on a
// character boundary, with ".html" appended.
inline constexpr size_t MAX_NAME_BYTES = 250;
std::string file_name(std::string_view report_name);
// "March 2, 2026 at 3:07 PM".
std::string printed_at(const model::LocalTime& when);

struct PageInput {
    std::string name;
    std::string subtitle;
    model::ReportKind kind = model::ReportKind::BudgetVsActual;
    model::Period period = model::Period::ThisMonth;
    reports::DateRange range;
    reports::Table table;
    std::string printed;  // printed_at() of the local time of printing
};
// The whole page, asking the browser to print once it has loaded.
std::string page_html(const PageInput& input);

// The folder the page goes in: the temporary folder ($TMPDIR, else /tmp)
// and "Quorly Print" in it.
inline constexpr const char* PRINT_FOLDER = "Quorly Print";
std::string temp_folder();

// Writes the page as `file` into `temp`/"Quorly Print". The folder is made
// private to the user (it lives in a folder every user can write to) and
// must stay so: a real folder, the user's own, writable by nobody else. The
// page is written beside its name and renamed over it, so whatever stood
// there (a symbolic link too) is replaced, never written through.
struct Written {
    std::string path;                  // on success
    std::optional<std::string> error;  // the reason it wasn't written
};
Written write_page(const std::string& temp, const std::string& file, const std::string& html);

}  // namespace print
