// The report view's family: the engine and the catalogue as operations on
// the application state, and the report charts.
#include "app/reports.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "model/report_charts.hpp"

using widgets::rgb;

// ---------------------------------------------------------------- the engine

reports::DateRange App::period_range(model::Period period) const { return reports::range(period, today()); }

reports::Table App::report_table(model::ReportKind kind, model::Date start, model::Date end) const {
    return reports::report_table(ledger, kind, start, end, today());
}

std::string App::report_csv(model::ReportKind kind, model::Period period) const {
    const reports::DateRange r = period_range(period);
    return report_table(kind, r.start, r.end).csv();
}

reports::MonthTotals App::month_totals(model::Date from) const { return reports::month_totals(ledger, from); }

// ---------------------------------------------------------------- the catalogue

std::vector<library::Entry> App::all_reports() const { return library::all_reports(ledger); }

std::optional<library::Entry> App::report_entry(const ReportKey& key) const {
    return library::report_entry(ledger, key);
}

void App::open_report(const ReportKey& key) {
    const std::optional<library::Entry> entry = report_entry(key);
    if (!entry) return;
    report_kind = entry->kind;
    report_period = entry->period;
    opened_report = key;
    selected_report = key;
    library::remember(recent_reports, key);
    view = View::Reports;
}

// The view and the library are drawn by their own family.
void App::report_view() { widgets::page_title("Reports", "", std::nullopt); }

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
        dl->AddRectFilled(ImVec2(c.box.x0, c.box.y0), ImVec2(c.box.x1, c.box.y1), rgb(series[c.series].colour), 2);
    }
    for (size_t i = 0; i < l.label_centres.size(); ++i) {
        const ImVec2 size = widgets::text_size(labels[i], 11.5f);
        widgets::paint_text(dl, ImVec2(l.label_centres[i] - size.x * 0.5f, l.plot.y1 + 6), labels[i], 11.5f,
                            GROUP_LABEL);
    }
}

void paired_bars(const std::vector<PairedItem>& items) {
    const double scale = paired_scale(items);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (size_t i = 0; i < items.size(); ++i) {
        const PairedItem& item = items[i];
        const float width = ImGui::GetContentRegionAvail().x;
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
        dl->AddRectFilled(ImVec2(x, r.min.y + 3), ImVec2(x + row.budget_length, r.min.y + 14), rgb(CHART_GREY), 2);
        dl->AddRectFilled(ImVec2(x, r.min.y + 16), ImVec2(x + row.actual_length, r.min.y + 27),
                          rgb(row.over ? CHART_RED : CHART_GREEN), 2);
        const ImVec2 fs = widgets::text_size(row.figures, 13);
        widgets::paint_text(dl, ImVec2(r.max.x - fs.x, cy - fs.y * 0.5f), row.figures, 13, FIGURES);
        widgets::hover_text(r, row.hover);
    }
}

void legend(const std::vector<LegendEntry>& entries) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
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
    ImGui::Dummy(ImVec2(std::max(x - at.x, 1.0f), h));
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
}

}  // namespace reports

void App::report_chart(model::Date start, model::Date end) {
    switch (report_kind) {
        case model::ReportKind::BudgetVsActual:
            reports::legend({{reports::CHART_GREY, "Budget"},
                             {reports::CHART_GREEN, "Actual (within budget)"},
                             {reports::CHART_RED, "Actual (over budget)"}});
            reports::paired_bars(reports::budget_chart(ledger, start, end));
            return;
        case model::ReportKind::Spending: {
            std::vector<widgets::Bar> bars;
            for (reports::BarItem& item : reports::spending_chart(ledger, start, end)) {
                bars.push_back({std::move(item.label), item.amount});
            }
            if (bars.empty()) widgets::label("No spending in this period.", widgets::BODY, widgets::MUTED);
            widgets::hbars(bars, widgets::ACCENT);
            return;
        }
        case model::ReportKind::IncomeExpense: {
            const reports::ColumnData data = reports::income_expense_chart(ledger, start, end);
            reports::legend({{reports::CHART_GREEN, "Income"}, {reports::CHART_RED, "Expenses"}});
            reports::column_chart(data.labels, data.series);
            return;
        }
        case model::ReportKind::NetWorth: {
            const reports::ColumnData data = reports::net_worth_chart(ledger, start, end, today());
            reports::column_chart(data.labels, data.series);
            return;
        }
    }
}
