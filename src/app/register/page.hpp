// The register's rows, filters and chart slices (the caches that keep them
// fast on big ledgers are in cache.hpp). Everything here is plain data and
// rules: the page (page.cpp), its table (table.cpp) and its chart
// (chart.cpp) draw from it, and tests call it without a window.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ledger.hpp"

// Defined beside the rest of the application state (app.hpp).
namespace reg {
enum class DateFilter : uint8_t;
enum class StatusFilter : uint8_t;
}  // namespace reg
enum class RegisterView : uint8_t;

namespace reg {

// One line of the shown register, computed, never stored.
struct Row {
    size_t index = 0;      // position of the transaction in Ledger.transactions
    double amount = 0.0;   // as seen from `account`
    double balance = 0.0;  // running balance after this row, unfiltered
    uint32_t account = 0;  // the account from whose side the row is seen

    bool operator==(const Row&) const = default;
};

// One top-level category of the register's chart.
struct Slice {
    std::string name;
    uint64_t count = 0;
    double value = 0.0;

    bool operator==(const Slice&) const = default;
};

// The filters in the order their pop-ups list them, and their labels.
inline constexpr int DATE_FILTER_COUNT = 6;
inline constexpr int STATUS_FILTER_COUNT = 4;
DateFilter date_filter_menu(int i);  // This Year, This Month, …, All Dates
const char* label(DateFilter f);
const char* label(StatusFilter f);
const char* label(RegisterView v);

// Whether the date filter keeps a transaction dated `date` when today is
// `today`.
bool keeps(DateFilter filter, model::Date date, model::Date today);
bool keeps(StatusFilter filter, model::Cleared cleared);

// The first day kept and the first day no longer kept by a date filter,
// as day numbers (none: unbounded); the year filter keeps one year.
struct DateRange {
    int64_t from = INT64_MIN;
    int64_t until = INT64_MAX;  // exclusive
    bool contains(model::Date d) const {
        int64_t n = d.days();
        return n >= from && n < until;
    }
};
DateRange date_range(DateFilter filter, model::Date today);

// An amount with exactly two decimals, rounded to whole cents first: "-" for
// negative, no "$", no separators, never "-0.00".
std::string two_decimals(double amount);
// The register's amount text (the money text without "$"), written into
// `out` without allocating; gives its length. Same text as widgets::num.
size_t num_into(double amount, char (&out)[48]);
// The filter band's count of the shown rows and their sum: "12 items
// (-1,234.56)".
std::string count_text(size_t rows, double sum);
// A clipboard text field: in double quotes, inner quotes doubled.
std::string csv_quote(std::string_view text);

// The table's row band: the first step of every cell of a register-style
// line. Paints the selected line's blue band over the cell, widened over the
// gap to the previous column (to the line's edges in the first and last
// column), and counts the column.
void row_band(ImDrawList* dl, ImVec2 cell_min, ImVec2 cell_max, bool highlighted, int& column, float band_left,
              float band_right, int last_column, float item_spacing);

// --- the chart's table ---

// Where the chart table's columns end, from the line's left edge, for lines
// `width` wide (the headers use the same width as the lines, without the
// list's scroll bar). Wide enough, the count and value end at 62 and 82 per
// cent of the width; narrower, they are placed from the right end so that
// every column stays in view: the value `gap` left of the widest share's
// pill, the count `gap` left of the widest value.
struct ChartColumns {
    float count_right = 0;
    float value_right = 0;
    float percent_right = 0;  // the PERCENT heading's right end
};
inline constexpr float CHART_PROPORTIONAL_WIDTH = 460;
ChartColumns chart_columns(float width, float widest_value, float widest_share);

// Where the chart's row puts its pieces in `avail_w` by `avail_h`: the chart
// box (330 wide) and 16 points, then the table column, at most 780 wide, in
// a row 300 high. Where the table would be narrower than `table_least` (the
// width its 62 and 82 per cent columns and its names need), the box gives
// up width first, down to CHART_BOX_LEAST, and its ring shrinks with it;
// only then does the table narrow. Where the row's height would leave the
// register table under it less than `keep_below`, the row is lower, down
// to CHART_HEIGHT_LEAST, and the ring shrinks so that the total and the
// note under it stay inside: the note (`note_width` wide, 0: none) takes
// two lines in a box narrower than it.
struct ChartLayout {
    float box = 0;     // the chart box's width
    float table = 0;   // the table column's width
    float height = 0;  // the row's height
    float centre_x = 0, centre_y = 0;  // the ring's centre, from the box's top left
    float outer = 0, inner = 0;        // the ring's radii
    float total_y = 0, note_y = 0;     // the total's and the note's (first line's) centres, from the box's top
    bool note_wraps = false;
};
inline constexpr float CHART_NOTE_LINE = 18;
inline constexpr float CHART_BOX = 330;
inline constexpr float CHART_BOX_LEAST = 150;
inline constexpr float CHART_GAP = 16;
inline constexpr float CHART_HEIGHT = 300;
inline constexpr float CHART_HEIGHT_LEAST = 180;
inline constexpr float CHART_TABLE_MOST = 780;
inline constexpr float CHART_TABLE_LEAST = 260;
ChartLayout chart_layout(float avail_w, float avail_h, float table_least, float keep_below, float note_width);

// --- the table ---

// Column edges of the register table, from its left edge, and its width: the
// fixed columns, PAYEE taking what is left but at least 120 points, the
// item spacing between columns and a small margin at both ends. Where the
// exact widths don't fit the room, the text columns give way first: PAYEE
// is at its 120 already, and CHECK #, CATEGORY and ACCOUNT narrow towards
// their least widths (a few letters and the ellipsis), each in proportion
// to what it can give, so that the dot, DATE, AMOUNT and BALANCE keep their
// widths and stay in view. Only a room too small even for the least widths
// makes the table wider than the room, to be scrolled sideways.
struct Columns {
    std::vector<float> left;
    std::vector<float> right;
    float width = 0;
};
inline constexpr float TABLE_MARGIN = 6;
inline constexpr float COLUMN_GAP = 8;
inline constexpr float HEADER_HEIGHT = 26;
inline constexpr float BODY_TOP = 30;  // the header, its line and a little air
inline constexpr float LINE_HEIGHT = 28;
inline constexpr float LEAST_PAYEE = 120;
inline constexpr float LEAST_CHECK = 30;     // four digits whole
inline constexpr float LEAST_CATEGORY = 36;  // "Groc…"
inline constexpr float LEAST_ACCOUNT = 36;
Columns table_columns(float available, bool all_accounts);
// The column titles, left to right.
const char* column_title(int column);

// The scroll that shows the body's span from `top`, `height` high, in a
// view `view_height` high now scrolled to `scroll`: the least move that
// shows all of it, or its top when it is taller than the view; unchanged
// when it is in view already.
float reveal_scroll(float scroll, float view_height, float top, float height);

// Which slot holds the entry row: the first line of the edited transaction
// on the form's side, else its first line, else a new slot before the first
// line. `at` is the slot's position; `replaces` tells whether it takes a
// line's place.
struct EntrySlot {
    size_t at = 0;
    bool replaces = false;
};
EntrySlot entry_slot(const std::vector<Row>& rows, const model::Ledger& ledger, bool edit, uint64_t id,
                     uint32_t account);

}  // namespace reg
