// The report view's family: the engine and the catalogue as operations on
// the application state, the report view with its band, the report charts
// and the report table.
#include "app/reports.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/combo.hpp"
#include "app/grid.hpp"
#include "model/money.hpp"
#include "model/report_charts.hpp"

using widgets::rgb;

// ---------------------------------------------------------------- the engine

reports::DateRange App::period_range(model::Period period) const { return reports::range(period, today()); }

// The KeptSums made here holds nothing but a reference to this App, so one per call costs little,
// and what it keeps lasts beyond the call. The view, the chart and the CSV take their sums this
// way and so work from the same kept ones.
reports::Table App::report_table(model::ReportKind kind, model::Date start, model::Date end) {
    reports::KeptSums sums(*this);
    return reports::report_table(ledger, sums, kind, start, end, today());
}

// Builds its table through report_table, as the view does, so the text agrees with the table on
// screen for the same kind and period.
std::string App::report_csv(model::ReportKind kind, model::Period period) {
    const reports::DateRange r = period_range(period);
    return report_table(kind, r.start, r.end).csv();
}

// Goes straight to the ledger with a plain pass and does not use the kept sums.
reports::MonthTotals App::month_totals(model::Date from) const { return reports::month_totals(ledger, from); }

// ---------------------------------------------------------------- the catalogue

std::vector<library::Entry> App::all_reports() const { return library::all_reports(ledger); }

// Empty when the key names no report, for example a saved one since deleted. Callers must test the
// result before using it, as open_report and report_view do.
std::optional<library::Entry> App::report_entry(const ReportKey& key) const {
    return library::report_entry(ledger, key);
}

// The entry is looked up before any state changes, so a key without a report leaves the present
// view as it was. Kind and period are both taken from the entry, which is why a built-in report
// loses a period picked earlier when it is opened again.
void App::open_report(const ReportKey& key) {
    const std::optional<library::Entry> entry = report_entry(key);
    if (!entry) return;
    report_kind = entry->kind;
    report_period = entry->period;
    opened_report = key;
    // A one-time request: report_view takes it and clears it when it next draws the scrolling
    // part, so a newly opened report starts at its top rather than where the previous one was
    // left.
    report_scroll_top = true;
    selected_report = key;
    library::remember(recent_reports, key);
    view = View::Reports;
}


// ---------------------------------------------------------------- the view

namespace {

// The page header of a report: its name and description, each on one line
// and cut with an ellipsis when too long; the header's hover text then
// shows both whole.
void report_heading(std::string_view name, std::string_view description) {
    // Measured before the title is drawn, since both lines are cut to this same width.
    const float avail = ImGui::GetContentRegionAvail().x;
    const std::string title = widgets::ellipsize(grid::one_line(name), avail, 24);
    const std::string subtitle = widgets::ellipsize(grid::one_line(description), avail, 14);
    // Compared with the texts as given, not with their one-line forms. A name holding a line break
    // therefore counts as cut even when it is short enough, and the tooltip shows it as written.
    const bool cut = title != name || subtitle != description;
    widgets::page_title(title, subtitle, std::nullopt);
    // ImGui gives the rectangle of the last item submitted, so nothing may be drawn between
    // page_title and these two calls.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const bool over = ImGui::IsMouseHoveringRect(min, max);
    // The rectangle test is geometry alone and also succeeds under a popup lying over the header;
    // IsWindowHovered rules that case out.
    if (cut && over && ImGui::IsWindowHovered()) {
        std::string whole(name);
        whole += "\n";
        whole += description;
        widgets::tooltip_for(min, max, whole, grid::TOOLTIP_WRAP);
    }
}

}  // namespace

// Draws one frame of the open report. Clicks in the way back and the band only set flags in `req`;
// apply_view_requests acts on them once the band is finished, so state doesn't change halfway
// through the band's layout. The chart and the table then follow in a scrolling child.
void App::report_view() {
    // Looked up anew in each frame, and held as a copy: the entry and the subtitle taken from it
    // stay valid when a request changes the ledger's reports or resets opened_report further down.
    const std::optional<library::Entry> entry = opened_report ? report_entry(*opened_report) : std::nullopt;
    if (!entry) {
        // Deleted elsewhere: the library shows from the next frame.
        opened_report.reset();
        return;
    }
    // The kind follows the entry in every frame, so an edit of a saved report's kind shows at
    // once. The period is not taken again here, as that would undo one picked for a built-in
    // report.
    report_kind = entry->kind;
    library::ViewRequests req;
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // The way back, named after the library's folder.
    {
        const std::string back = fmt::format("\u2039 {}", library::folder_label(report_folder));
        const ImVec2 bs = widgets::text_size(back, 15, widgets::Family::Semibold);
        const widgets::Response r = widgets::interact("##report_back", bs);
        widgets::paint_text(dl, r.min, back, 15, widgets::ACCENT, widgets::Family::Semibold);
        widgets::hand_cursor_when(r);
        if (r.clicked) req.back = true;
    }
    // A saved report's description is never empty in its entry: the kind's
    // own stands in for none.
    const std::string& subtitle = entry->description;
    report_heading(entry->name, subtitle);
    widgets::gap(10);

    // This frame's range and table serve the band's actions and the panels;
    // a period picked now shows from the next frame.
    const reports::DateRange range = period_range(report_period);
    // Needs report_kind as set above. The same table goes to the export and to the Details panel,
    // so what is copied is what is shown.
    const reports::Table table = report_table(report_kind, range.start, range.end);
    const bool saved = !entry->key.builtin;
    // The band's content ends at its right margin of 10.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x - 10;
    widgets::band([&] {
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float row_h = 30;
        const ImVec2 row = ImGui::GetCursorScreenPos();
        ImDrawList* bdl = ImGui::GetWindowDrawList();
        float x = row.x;
        float y = row.y;
        // Draws at the running x, centred in the row's height, and moves x to the text's end. The
        // spacing after it is left to the caller.
        auto text_item = [&](std::string_view text, ImU32 colour) {
            const ImVec2 ts = widgets::text_size(text, widgets::BODY);
            widgets::paint_text(bdl, ImVec2(x, y + (row_h - ts.y) * 0.5f), text, widgets::BODY, colour);
            x += ts.x;
        };
        // `clicked` points at a flag in `req`, so one routine can draw the buttons without knowing
        // what they do. `hover` may be null, as it is for Edit.
        struct Button {
            const char* id;
            int icon;
            const char* label;
            const char* hover;
            bool* clicked;
        };
        std::vector<Button> buttons = {
            {"##report_export", widgets::Copy, "Export", "Copy the table to paste into a spreadsheet", &req.export_csv},
            {"##report_print", widgets::Print, "Print", "Print this report (Ctrl+P)", &req.print}};
        if (saved) buttons.push_back({"##report_edit", widgets::Edit, "Edit", nullptr, &req.edit});
        // Places are worked out from this width before a button is drawn. It has to cover what
        // tool_text_button takes, or neighbours would overlap.
        auto width = [](const Button& b) { return widgets::text_size(b.label, 15.5f).x + 34; };
        const std::string dates = fmt::format("{} \u2013 {}", model::fmt_date(range.start), model::fmt_date(range.end));
        // From the dates' end to the last button's, on the dates' line.
        float buttons_w = 12 - spacing;
        // The sum starts with the gap of 12 less one spacing, because the loop adds a spacing
        // after the last button too. With a spacing of 8 and buttons of 80 and 70: 4 + 88 + 78 =
        // 170, which is 12 + 80 + 8 + 70.
        for (const Button& b : buttons) buttons_w += width(b) + spacing;
        float picker_w = 180;
        const float dates_end = x + widgets::text_size("Date range:", widgets::BODY).x + spacing + picker_w + spacing +
                                widgets::text_size(dates, widgets::BODY).x;
        // Both must hold: too little room for the right-aligned layout chosen below by the same
        // 272, and a left-to-right run that would pass the edge. Otherwise the picker keeps its
        // 180.
        if (right - dates_end < 272 && dates_end + buttons_w > right) {
            // The buttons keep to the dates' line: the period picker gives
            // up the width its longest period's name doesn't need.
            float longest = 0;
            for (model::Period p : model::PERIODS) longest = std::max(longest, ImGui::CalcTextSize(model::label(p)).x);
            // The longest name with the frame's padding on both sides, and a square as high as the
            // frame, which is what an ImGui combo's arrow takes.
            const float least = longest + 2 * ImGui::GetStyle().FramePadding.x + ImGui::GetFrameHeight();
            // Gives up just what is missing: 30 too many makes 180 into 150, and the buttons then
            // end exactly at the right edge. If `least` is 165 it stops there, and the last button
            // may go on to a further line.
            picker_w = std::max(least, picker_w - (dates_end + buttons_w - right));
        }
        text_item("Date range:", rgb(0x3C3C3C));
        x += spacing;
        const float field_h = ImGui::GetFrameHeight();
        ImGui::SetCursorScreenPos(ImVec2(x, y + (row_h - field_h) * 0.5f));
        ImGui::SetNextItemWidth(picker_w);
        // EndCombo may be called only when the combo reports itself open, so it stays inside this
        // block.
        if (widgets::begin_plain_combo("##period", model::label(report_period))) {
            for (model::Period p : model::PERIODS) {
                // Choosing the period already set also makes a request; apply_view_requests
                // ignores it.
                if (ImGui::Selectable(model::label(p), p == report_period)) req.period = p;
            }
            ImGui::EndCombo();
        }
        x += picker_w + spacing;
        text_item(dates, widgets::MUTED);

        auto button_at = [&](const Button& b, float bx, float by) {
            ImGui::SetCursorScreenPos(ImVec2(bx, by));
            const widgets::Response r = widgets::tool_text_button(b.id, b.icon, b.label, true, false);
            if (b.hover) widgets::hover_text(r, b.hover);
            if (r.clicked) *b.clicked = true;
        };
        // x is now at the end of the dates, so this is the room really left, after any narrowing
        // of the picker.
        if (right - x >= 272) {
            // From the right edge leftwards: Export rightmost.
            float bx = right;
            // The list is walked from the right edge, so the order on screen is the reverse of the
            // list: Edit, Print, Export. In the other layout Export comes first from the left.
            for (const Button& b : buttons) {
                bx -= width(b);
                button_at(b, bx, y);
                bx -= spacing;
            }
        } else {
            // After the dates, left to right; what doesn't fit goes on to a
            // further line rather than past the band's edge.
            float bx = x + 12;
            for (const Button& b : buttons) {
                const float w = width(b);
                // A button already at the row's start is not moved on, even if it is wider than
                // the band: another line would give it no more room and would only leave an empty
                // one.
                if (bx > row.x && bx + w > right) {
                    bx = row.x;
                    y += row_h + 6;
                }
                button_at(b, bx, y);
                bx += w + spacing;
            }
        }
        // The items above were placed by absolute position. Going back to the start and submitting
        // one item over the whole area makes the band's height count any further lines: 30 for one
        // line, 66 for two.
        ImGui::SetCursorScreenPos(row);
        ImGui::Dummy(ImVec2(right - row.x, y + row_h - row.y));
    });
    // Comes after the range and table were made, so the rest of this frame still draws the old
    // period, with chart and table in agreement.
    apply_view_requests(*entry, subtitle, table, req);

    widgets::gap(8);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Applies to the next window begun, so it must stay directly before BeginChild. The exchange
    // clears the flag, leaving the user free to scroll from the next frame on.
    if (std::exchange(report_scroll_top, false)) ImGui::SetNextWindowScroll(ImVec2(0, 0));
    // ImGui reads a child height of zero or less as "fill what is left", so the height is kept at
    // 1 or more. EndChild is due whatever BeginChild returns.
    ImGui::BeginChild("##report_scroll", ImVec2(avail.x, std::max(avail.y, 1.0f)), false, ImGuiWindowFlags_NoNavFocus);
    widgets::panel(model::label(report_kind), [&] { report_chart(range.start, range.end); });
    widgets::gap(12);
    widgets::panel("Details", [&] { reports::show_table(table); });
    ImGui::EndChild();
}

// Carries out what the band collected. The period goes first, so that printing uses the one just
// picked; going back goes last and only closes the report for the next frame, as the caller still
// draws this one from its own copy.
void App::apply_view_requests(const library::Entry& entry, const std::string& subtitle, const reports::Table& table,
                              const library::ViewRequests& req) {
    if (req.period && *req.period != report_period) {
        report_period = *req.period;
        // A built-in report's period is stored nowhere: reopened, it starts
        // from its own again.
        if (!entry.key.builtin) {
            // The key's value is matched against saved reports' ids only for a key that isn't
            // built in. The change is marked after the ledger holds the new period.
            for (model::SavedReport& r : ledger.reports) {
                if (r.id == entry.key.value) r.period = report_period;
            }
            mark_reports_changed();
        }
    }
    if (req.export_csv) {
        // The clipboard hook may be unset, so it is tested before the call.
        if (desktop.set_clipboard) desktop.set_clipboard(table.csv());
        status = fmt::format("Copied {}. Paste it into a spreadsheet.", grid::one_line(entry.name));
    }
    if (req.edit) edit_report(entry.key);
    if (req.print) print_report(entry.name, subtitle, report_kind, report_period);
    if (req.back) opened_report.reset();
}

// ---------------------------------------------------------------- the table

namespace reports {

// Works in passes: measure the cells, fit the first column, reserve the whole area, then paint the
// rows in sight at absolute positions.
void show_table(const Table& table) {
    const size_t n = table.headers.size();
    // Without columns there is no widths[0], and n - 1 below would wrap round to a huge number.
    if (n == 0) return;
    constexpr float GAP_X = 32;
    constexpr float GAP_Y = 6;
    const float line_h = widgets::font(widgets::Family::Regular, widgets::BODY)->FontSize;
    const float pitch = line_h + GAP_Y;
    auto family = [](bool strong) { return strong ? widgets::Family::Semibold : widgets::Family::Regular; };

    // Columns as wide as their widest text, at least 90.
    std::vector<float> widths(n, 90.0f);
    for (size_t c = 0; c < n; ++c) {
        // Measured in the semibold face the headers are painted in; the regular one would give too
        // narrow a column.
        widths[c] = std::max(widths[c], widgets::text_size(table.headers[c], widgets::BODY, family(true)).x);
    }
    // `bold` lists row numbers; this turns it into one flag per row, so that measuring and
    // painting look it up directly. Numbers past the last row are passed over.
    std::vector<char> strong(table.rows.size(), 0);
    for (size_t b : table.bold) {
        if (b < strong.size()) strong[b] = 1;
    }
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const std::vector<std::string>& row = table.rows[i];
        // A row may be shorter than the headers, and its missing cells stay blank. Cells beyond
        // the headers are neither measured nor painted.
        for (size_t c = 0; c < n && c < row.size(); ++c) {
            widths[c] = std::max(widths[c], widgets::text_size(row[c], widgets::BODY, family(strong[i])).x);
        }
    }
    // In a narrow window the first column (category names and months)
    // gives up room and its texts are cut, so that the figures stay whole.
    float total = GAP_X * static_cast<float>(n - 1);
    for (float w : widths) total += w;
    const float avail = ImGui::GetContentRegionAvail().x;
    const float first_w = widths[0];
    if (total > avail) {
        // Widths of 200, 100 and 100 with two gaps make 464. With 400 available the first column
        // becomes 136 and the total 400. With 300 it stops at 90, and the table stays 354 wide,
        // past the room there is.
        widths[0] = std::max(90.0f, first_w - (total - avail));
        total -= first_w - widths[0];
    }

    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float height = pitch * static_cast<float>(table.rows.size() + 1) - GAP_Y;
    // Reserved for all the rows before any is painted, so the scroll range is right although rows
    // out of sight are skipped. The height is one pitch per row and one for the header, less the
    // gap after the last.
    ImGui::Dummy(ImVec2(total, height));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    std::vector<float> xs(n);
    float x = top.x;
    for (size_t c = 0; c < n; ++c) {
        xs[c] = x;
        x += widths[c] + GAP_X;
    }
    // One cell's text: the first column left-aligned and cut to its width,
    // the figures right-aligned.
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // Views a text of the table itself, which outlives this call's painting, so no copy is needed.
    std::optional<std::string_view> hover;
    auto paint = [&](size_t c, float y, std::string_view text, ImU32 colour, widgets::Family fam) {
        if (c == 0) {
            // Cells are not ImGui items, so the pointer is tested by hand against the cell's box.
            // The text is kept for the tooltip only when cell_text returns true as well.
            if (grid::cell_text(dl, xs[0], xs[0] + widths[0], y + line_h * 0.5f, text, colour, fam) &&
                mouse.x >= xs[0] && mouse.x < xs[0] + widths[0] && mouse.y >= y && mouse.y < y + line_h)
                hover = text;
            return;
        }
        // Measured in the same face as the column was, so the figure ends at the column's right
        // edge and doesn't reach into the one before.
        const float w = widgets::text_size(text, widgets::BODY, fam).x;
        widgets::paint_text(dl, ImVec2(xs[c] + widths[c] - w, y), text, widgets::BODY, colour, fam);
    };
    for (size_t c = 0; c < n; ++c) paint(c, top.y, table.headers[c], rgb(0x464646), family(true));
    const ImVec2 clip_min = dl->GetClipRectMin();
    const ImVec2 clip_max = dl->GetClipRectMax();
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const float y = top.y + pitch * static_cast<float>(i + 1);
        // Rows above the clip are skipped; the first one below ends the loop, since y only grows.
        // The slack of GAP_Y covers the stripe, which reaches half of that beyond the text.
        if (y + line_h + GAP_Y < clip_min.y) continue;
        if (y - GAP_Y > clip_max.y) break;
        // Goes by the row's number in the table, not among those in sight, so the stripes stay
        // with their rows while scrolling.
        if (i % 2 == 1) {
            dl->AddRectFilled(ImVec2(top.x - 4, y - GAP_Y * 0.5f), ImVec2(top.x + total + 4, y + line_h + GAP_Y * 0.5f),
                              rgb(0xF6F6F6));
        }
        const std::vector<std::string>& row = table.rows[i];
        for (size_t c = 0; c < n && c < row.size(); ++c) {
            const std::string& cell = row[c];
            // A figure is negative when its text starts with a hyphen: "-12.50" is red, an empty
            // cell is not. The first column is left out, as a name may start with a hyphen too.
            const ImU32 colour = c > 0 && !cell.empty() && cell[0] == '-' ? widgets::RED : widgets::TEXT;
            paint(c, y, cell, colour, family(strong[i]));
        }
    }
    // Shown after the rows are painted, once at most, and not while another window covers this
    // one.
    if (hover && ImGui::IsWindowHovered()) grid::tooltip(*hover);
}

}  // namespace reports

// ---------------------------------------------------------------- charts

namespace {

constexpr ImU32 GRID = rgb(0xEBEBEB);
constexpr ImU32 ZERO_LINE = rgb(0x969696);
constexpr ImU32 GROUP_LABEL = rgb(0x3C3C3C);
constexpr ImU32 CATEGORY_NAME = rgb(0x282828);
constexpr ImU32 FIGURES = rgb(0x323232);

// A 1-point horizontal line on the pixel row under `y`, so that it stays
// one crisp row wherever the layout puts it.
void hline(ImDrawList* dl, float x0, float x1, float y, ImU32 colour) {
    const float row = std::floor(y) + 0.5f;
    dl->AddLine(ImVec2(x0, row), ImVec2(x1, row), colour, 1.0f);
}

}  // namespace

namespace reports {

// column_layout works out the geometry in screen coordinates, and this only paints it. Grid and
// zero line come before the columns, so that the columns cover them.
void column_chart(const std::vector<std::string>& labels, const std::vector<Series>& series) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::Dummy(ImVec2(width, COLUMN_CHART_HEIGHT));
    const ColumnLayout l = column_layout({at.x, at.y, at.x + width, at.y + COLUMN_CHART_HEIGHT}, labels.size(), series);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (const ColumnLayout::Grid& g : l.grid) {
        hline(dl, l.plot.x0, l.plot.x1, g.y, GRID);
        const ImVec2 size = widgets::text_size(g.label, 11);
        widgets::paint_text(dl, ImVec2(l.plot.x0 - 6 - size.x, g.y - size.y * 0.5f), g.label, 11, widgets::MUTED);
    }
    hline(dl, l.plot.x0, l.plot.x1, l.zero_y, ZERO_LINE);
    for (const ColumnLayout::Column& c : l.columns) {
        // A zero column is no column: its anti-aliased edge alone would
        // look like a small amount.
        if (c.box.y1 - c.box.y0 < 0.5f) continue;
        // The layout's column carries its series' position in `series`, so the same list must
        // serve for both the layout and the colours.
        dl->AddRectFilled(ImVec2(c.box.x0, c.box.y0), ImVec2(c.box.x1, c.box.y1), rgb(series[c.series].colour), 2);
    }
    for (size_t i = 0; i < l.label_centres.size(); ++i) {
        const ImVec2 size = widgets::text_size(labels[i], 11.5f);
        widgets::paint_text(dl, ImVec2(l.label_centres[i] - size.x * 0.5f, l.plot.y1 + 6), labels[i], 11.5f,
                            GROUP_LABEL);
    }
}

// One scale is taken over all the items before the loop, so bar lengths can be compared from row
// to row.
void paired_bars(const std::vector<PairedItem>& items) {
    const double scale = paired_scale(items);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (size_t i = 0; i < items.size(); ++i) {
        const PairedItem& item = items[i];
        const float width = ImGui::GetContentRegionAvail().x;
        // The rows share the name "##paired", so the position in the list keeps their ImGui ids
        // apart, even for two items with the same path.
        ImGui::PushID(static_cast<int>(i));
        const widgets::Response r = widgets::interact("##paired", ImVec2(width, PAIRED_ROW_HEIGHT));
        ImGui::PopID();
        const PairedRow row = paired_row(item, scale, width);
        const float cy = (r.min.y + r.max.y) * 0.5f;
        // A long name is cut before the bars; the hover text has it whole.
        const std::string name = widgets::ellipsize(item.path, PAIRED_BAR_LEFT - 8, 13.5f);
        const ImVec2 ns = widgets::text_size(name, 13.5f);
        widgets::paint_text(dl, ImVec2(r.min.x, cy - ns.y * 0.5f), name, 13.5f, CATEGORY_NAME);
        const float x = r.min.x + PAIRED_BAR_LEFT;
        // Budget above, actual below: each bar is 11 high, at 3 to 14 and 16 to 27 from the row's
        // top, which leaves 2 between them. PAIRED_ROW_HEIGHT has to leave room for both.
        dl->AddRectFilled(ImVec2(x, r.min.y + 3), ImVec2(x + row.budget_length, r.min.y + 14), rgb(CHART_GREY), 2);
        dl->AddRectFilled(ImVec2(x, r.min.y + 16), ImVec2(x + row.actual_length, r.min.y + 27),
                          rgb(row.over ? CHART_RED : CHART_GREEN), 2);
        const ImVec2 fs = widgets::text_size(row.figures, 13);
        widgets::paint_text(dl, ImVec2(r.max.x - fs.x, cy - fs.y * 0.5f), row.figures, 13, FIGURES);
        widgets::hover_text_at_pointer(r, row.hover);
    }
}

void legend(const std::vector<LegendEntry>& entries) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // A sample with an ascender and a descender gives the height, so it doesn't depend on the
    // entries' texts and holds for an empty list too.
    const float h = widgets::text_size("Ag", widgets::SMALL).y;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float x = at.x;
    for (const LegendEntry& e : entries) {
        const float top = at.y + std::round((h - 12) * 0.5f);
        dl->AddRectFilled(ImVec2(x, top), ImVec2(x + 12, top + 12), rgb(e.colour), 2);
        x += 12 + 5;
        widgets::paint_text(dl, ImVec2(x, at.y), e.text, widgets::SMALL, widgets::MUTED);
        x += widgets::text_size(e.text, widgets::SMALL).x + 8;
    }
    // The entries were painted without moving ImGui's cursor, so their area is reserved here. An
    // empty list would give a width of 0, hence the minimum of 1.
    ImGui::Dummy(ImVec2(std::max(x - at.x, 1.0f), h));
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
}

}  // namespace reports

// Takes its sums in the same way as report_table, so for one range the chart and the table below
// it rest on the same kept sums.
void App::report_chart(model::Date start, model::Date end) {
    reports::KeptSums sums(*this);
    // Each kind returns from its own case and there is no default, so a compiler that warns about
    // unhandled enumerators can point here when a kind is added.
    switch (report_kind) {
        case model::ReportKind::BudgetVsActual:
            reports::legend({{reports::CHART_GREY, "Budget"},
                             {reports::CHART_GREEN, "Actual (within budget)"},
                             {reports::CHART_RED, "Actual (over budget)"}});
            reports::paired_bars(reports::budget_chart(ledger, sums, start, end));
            return;
        case model::ReportKind::Spending: {
            std::vector<widgets::Bar> bars;
            for (reports::BarItem& item : reports::spending_chart(ledger, sums, start, end)) {
                bars.push_back({std::move(item.label), item.amount});
            }
            // The message stands in for the missing bars; hbars is still called, with an empty
            // list.
            if (bars.empty()) widgets::label("No spending in this period.", widgets::BODY, widgets::MUTED);
            widgets::hbars(bars, widgets::ACCENT);
            return;
        }
        case model::ReportKind::IncomeExpense: {
            const reports::ColumnData data = reports::income_expense_chart(sums, start, end);
            reports::legend({{reports::CHART_GREEN, "Income"}, {reports::CHART_RED, "Expenses"}});
            reports::column_chart(data.labels, data.series);
            return;
        }
        case model::ReportKind::NetWorth: {
            // Takes today's date besides the range, which the other charts do without.
            const reports::ColumnData data = reports::net_worth_chart(sums, start, end, today());
            reports::column_chart(data.labels, data.series);
            return;
        }
    }
}
