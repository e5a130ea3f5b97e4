// The report dialog: makes a new saved report or changes a saved one (its
// name, kind, date range and description). The fields change the editor
// taken out for the frame; the outcome is applied once everything is drawn.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/combo.hpp"
#include "app/filemenu.hpp"
#include "app/grid.hpp"

using widgets::rgb;

// ---------------------------------------------------------------- operations

void App::new_report() { report_editor = ReportEditor{std::nullopt, "", "", true, model::ReportKind::Spending,
                                                      model::Period::ThisMonth}; }

void App::edit_report(const ReportKey& key) {
    if (key.builtin) return;
    for (const model::SavedReport& r : ledger.reports) {
        if (r.id == key.value) {
            report_editor = ReportEditor{r.id, r.name, r.description, true, r.kind, r.period};
            return;
        }
    }
}

void App::commit_report(const ReportEditor& editor) {
    const std::string name = library::saved_name(editor.name, editor.kind);
    const std::string description(model::trim(editor.description));
    if (editor.editing) {
        const uint64_t id = *editor.editing;
        // A report deleted meanwhile is not made again.
        for (model::SavedReport& r : ledger.reports) {
            if (r.id != id) continue;
            r.name = name;
            r.description = description;
            r.kind = editor.kind;
            r.period = editor.period;
            break;
        }
        // The view shows the change at once.
        if (opened_report == ReportKey::saved(id)) {
            report_kind = editor.kind;
            report_period = editor.period;
        }
        status = fmt::format("Saved the report \"{}\".", grid::one_line(name));
    } else {
        const uint64_t id = ++ledger.next_id;
        ledger.reports.push_back(model::SavedReport{id, name, editor.kind, editor.period, description});
        report_folder = Folder::Mine;
        open_report(ReportKey::saved(id));
        status = fmt::format("Created the report \"{}\" in My Reports.", grid::one_line(name));
    }
    mark_reports_changed();
}

// ---------------------------------------------------------------- drawing

namespace {

constexpr float WIDTH = 540;
constexpr float INNER = 488;  // the body inside its margins of 26

// Extra space before the next item, on top of the item spacing.
void gap(float h) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + h); }

// A first-column label: right-aligned in a cell 130 by 30, centred in it.
void grid_label(std::string_view text) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(130, 30));
    const ImVec2 ts = widgets::text_size(text, 15.5f);
    widgets::paint_text(ImGui::GetWindowDrawList(), ImVec2(pos.x + 130 - ts.x, pos.y + (30 - ts.y) * 0.5f), text,
                        15.5f, rgb(0x1E1E1E));
}

// The heading's picture: a green square with three rising white bars.
void report_picture(ImDrawList* dl, ImVec2 area) {
    const ImVec2 sq(area.x + 2, area.y + 2);
    dl->AddRectFilled(sq, ImVec2(sq.x + 36, sq.y + 36), rgb(0x4CA84A), 7);
    const float base = sq.y + 36 - 6;
    const float bars[3][2] = {{7, 9}, {15, 16}, {23, 24}};
    for (const auto& b : bars) {
        dl->AddRectFilled(ImVec2(sq.x + b[0], base - b[1]), ImVec2(sq.x + b[0] + 5, base), widgets::WHITE, 1);
    }
}

}  // namespace

void App::report_dialog(const std::function<void()>& nested) {
    ReportEditor ed = std::move(*report_editor);
    report_editor.reset();
    if (!begin_dialog("report_dialog", WIDTH)) {
        report_editor = std::move(ed);
        return;
    }
    const bool editing = ed.editing.has_value();
    const char* title = editing ? "Edit Report" : "New Report";
    const ImVec2 o = ImGui::GetCurrentWindow()->Pos;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    bool close = false;
    bool save = false;

    if (filemenu::title_bar(o, WIDTH, title)) close = true;

    // Body.
    ImGui::SetCursorScreenPos(ImVec2(o.x + 26, o.y + 40 + 20));
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    {
        const ImVec2 top = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(40, 40));
        report_picture(dl, top);
        const ImVec2 hs = widgets::text_size(title, 26);
        widgets::paint_text(dl, ImVec2(top.x + 40 + 12, top.y + 20 - hs.y * 0.5f), title, 26, widgets::HEADING);
    }
    gap(10);
    {
        const ImVec2 line = ImGui::GetCursorScreenPos();
        dl->AddLine(ImVec2(line.x, line.y + 0.5f), ImVec2(line.x + INNER, line.y + 0.5f), widgets::LINE, 1);
        ImGui::Dummy(ImVec2(INNER, 1));
    }
    gap(12);

    // The grid: a label cell, 12 points, the control; 14 points between rows.
    ImGui::PushID("report_grid");
    const float x = ImGui::GetCursorScreenPos().x;
    float y = ImGui::GetCursorScreenPos().y;
    bool first = true;
    auto row = [&](std::string_view label, const std::function<void()>& control) {
        if (!first) y += 14;
        first = false;
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        grid_label(label);
        const float control_h = ImGui::GetFrameHeight();
        ImGui::SetCursorScreenPos(ImVec2(x + 130 + 12, y + (30 - control_h) * 0.5f));
        control();
        y += 30;
        ImGui::SetCursorScreenPos(ImVec2(x, y));
    };
    // The name's hint is the chosen type's label: its row is drawn once the
    // type rows are, so that a type picked in this frame shows in it at once.
    const float name_y = y;
    y += 30;
    first = false;
    row("Report Type:", [&] {
        ImGui::SetNextItemWidth(320);
        if (widgets::begin_plain_combo("##report_kind", model::label(ed.kind))) {
            for (model::ReportKind k : model::REPORT_KINDS) {
                if (ImGui::Selectable(model::label(k), k == ed.kind)) ed.kind = k;
            }
            ImGui::EndCombo();
        }
    });
    row("", [&] {
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const char* text = library::default_description(ed.kind);
        const ImVec2 ds = widgets::text_size(text, widgets::BODY);
        const float control_h = ImGui::GetFrameHeight();
        widgets::paint_text(dl, ImVec2(p.x, p.y + (control_h - ds.y) * 0.5f), text, widgets::BODY, widgets::MUTED);
        ImGui::Dummy(ImVec2(ds.x, control_h));
    });
    row("Date Range:", [&] {
        ImGui::SetNextItemWidth(200);
        if (widgets::begin_plain_combo("##report_period", model::label(ed.period))) {
            for (model::Period p : model::PERIODS) {
                if (ImGui::Selectable(model::label(p), p == ed.period)) ed.period = p;
            }
            ImGui::EndCombo();
        }
    });
    row("Description:", [&] {
        ImGui::SetNextItemWidth(320);
        if (ImGui::InputTextWithHint("##report_description", "Optional", &ed.description,
                                     ImGuiInputTextFlags_EnterReturnsTrue))
            save = true;
    });
    const float rows_end = y;
    y = name_y;
    first = true;
    row("Report Name:", [&] {
        if (ed.focus) {
            ImGui::SetKeyboardFocusHere();
            ed.focus = false;
        }
        ImGui::SetNextItemWidth(320);
        if (ImGui::InputTextWithHint("##report_name", model::label(ed.kind), &ed.name,
                                     ImGuiInputTextFlags_EnterReturnsTrue))
            save = true;
    });
    y = rows_end;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::PopID();
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    const float footer = ImGui::GetItemRectMax().y + 22;

    filemenu::footer_band(o, WIDTH, footer);
    ImGui::SetCursorScreenPos(ImVec2(o.x, footer + 16));
    const std::vector<bool> clicked = filemenu::button_row_right(
        {{"##report_save", editing ? "Save" : "Create", filemenu::primary_look(15.5f, ImVec2(116, 30))},
         {"##report_cancel", "Cancel", filemenu::plain_look(15.5f, ImVec2(96, 30))}},
        o.x + WIDTH - 20, 18);
    if (clicked[0]) save = true;
    if (clicked[1]) close = true;
    ImGui::SetCursorScreenPos(ImVec2(o.x, footer));
    ImGui::Dummy(ImVec2(WIDTH, 62));
    ImGui::PopStyleVar();

    const bool replaced = nested_replaces_ledger(nested);

    // The outcome, once everything is drawn: Escape and the close requests
    // drop the editor; a ledger replaced meanwhile leaves nothing to save.
    const bool closing = escape_pressed || replaced || close || save;
    if (!escape_pressed && !replaced && save && !close) commit_report(ed);
    end_dialog(!closing);
    if (!closing) report_editor = std::move(ed);
}
