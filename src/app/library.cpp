// The report library: the built-in and saved reports by folder, searched
// and sorted, with the toolbar that opens, edits, duplicates, prints,
// exports and deletes them. Each part of the page collects what was asked
// while it is drawn and applies it once it is drawn; the table's lines are
// laid out by hand and only the lines in view are drawn.
#include "app/library.hpp"
#include "app/clicks.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/grid.hpp"

using widgets::rgb;

namespace library {

// Sharing out the width, traced: 900 available leaves 508 after the fixed columns and gaps, so the
// name gets 220 and the description 288. 652 leaves 260, which would give the description only 40,
// so the name drops to 160 and the description gets 100. 600 leaves 208; both stop at their least,
// 140 and 100, and the table comes out 632 wide.
Columns table_columns(float available) {
    // The fixed columns and the gaps; the name and the description share
    // the rest.
    const float rest = std::floor(available - (34 + 110 + 84 + 124) - 5 * COLUMN_GAP);
    float name = 220;
    float description = rest - name;
    if (description < 100) {
        name = std::max(140.0f, rest - 100);
        description = std::max(100.0f, rest - name);
    }
    const float widths[6] = {34, name, 110, description, 84, 124};
    Columns c;
    float x = 0;
    for (int i = 0; i < 6; ++i) {
        c.left[i] = x;
        c.right[i] = x + widths[i];
        x += widths[i] + COLUMN_GAP;
    }
    // The loop adds a gap after the last column too; it is taken off again, so that `width` ends
    // at the right edge of DATE.
    c.width = x - COLUMN_GAP;
    return c;
}

// Draws one row and tells a click on the plus from a click on the rest of it. The whole row is a
// single item, 32 high and as wide as the room left, so the plus is no button of its own: it is
// found afterwards from where the mouse button went down.
FolderRowResponse folder_row(const char* id, std::string_view label, float indent, bool selected, bool semibold,
                             bool folder_icon, bool plus_button) {
    FolderRowResponse out;
    const widgets::Response r = widgets::interact(id, ImVec2(ImGui::GetContentRegionAvail().x, 32));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (selected) dl->AddRectFilled(r.min, r.max, rgb(0xDEDEDE));
    else if (r.hovered) dl->AddRectFilled(r.min, r.max, rgb(0xEAEAEA));
    float x = r.min.x + 14 + indent;
    const float cy = (r.min.y + r.max.y) * 0.5f;
    if (folder_icon) {
        const ImU32 stroke = rgb(0x5F5F5F);
        dl->AddRect(ImVec2(x, cy - 5), ImVec2(x + 18, cy + 7), stroke, 2, 0, 1.2f);
        dl->AddRect(ImVec2(x, cy - 8), ImVec2(x + 7, cy - 5), stroke, 1, 0, 1.2f);
        x += 26;
    }
    const widgets::Family family = semibold ? widgets::Family::Semibold : widgets::Family::Regular;
    const ImVec2 ts = widgets::text_size(label, 15, family);
    widgets::paint_text(dl, ImVec2(x, cy - ts.y * 0.5f), label, 15, widgets::HEADING, family);
    if (plus_button) {
        const ImVec2 c(r.max.x - 16, cy);
        dl->AddCircle(c, 7, rgb(0x787878), 24, 1);
        dl->AddLine(ImVec2(c.x - 3.5f, c.y), ImVec2(c.x + 3.5f, c.y), rgb(0x5A5A5A), 1);
        dl->AddLine(ImVec2(c.x, c.y - 3.5f), ImVec2(c.x, c.y + 3.5f), rgb(0x5A5A5A), 1);
        // The place of the press counts, not where the pointer is now. The target reaches 11 from
        // the centre while the circle drawn has a radius of 7, so a near miss still hits. Squared
        // lengths are compared: a press 10 to the left gives 100, below 121, and is the plus; 12
        // gives 144 and is the row.
        if (r.clicked) {
            const ImVec2 at = ImGui::GetIO().MouseClickedPos[ImGuiMouseButton_Left];
            out.plus_clicked = ImLengthSqr(ImVec2(at.x - c.x, at.y - c.y)) < 11.0f * 11.0f;
        }
    }
    // A click is reported as one or the other, never both, so a caller can't change the folder and
    // make a report from the same press.
    out.clicked = r.clicked && !out.plus_clicked;
    widgets::hand_cursor_when(r);
    return out;
}

}  // namespace library

// ---------------------------------------------------------------- operations

std::vector<library::Entry> App::folder_reports() const {
    return library::folder_lines(all_reports(), report_folder, recent_reports, report_search);
}

// Appends the copy to the ledger, then shows My Reports with the copy selected, so that Edit or
// Delete can follow at once. A key that no longer leads to a report does nothing.
void App::duplicate_report(const ReportKey& key) {
    const std::optional<library::Entry> entry = report_entry(key);
    if (!entry) return;
    // A built-in report's copy shows its kind's description until the user
    // writes one; a saved report's copy keeps the description it has.
    std::string name = entry->name;
    std::string description;
    // Only a copy of a saved report is renamed: "Trips" gives "Trips (Copy)", and copying that
    // gives "Trips (Copy) (Copy)". A built-in's copy keeps the plain name. Equal names do no harm
    // to lookups here, since saved reports are found by id.
    if (!key.builtin) {
        name = fmt::format("{} (Copy)", entry->name);
        for (const model::SavedReport& r : ledger.reports) {
            if (r.id == key.value) {
                description = r.description;
                break;
            }
        }
    }
    // `next_id` holds the last id given out, so it is raised before use: at 41 the copy gets 42
    // and the counter stays at 42. Using the old value instead would give two things the same id.
    const uint64_t id = ++ledger.next_id;
    ledger.reports.push_back(model::SavedReport{id, name, entry->kind, entry->period, description});
    mark_reports_changed();
    report_folder = Folder::Mine;
    selected_report = ReportKey::saved(id);
    status = fmt::format("Saved a copy as \"{}\" in My Reports.", grid::one_line(name));
}

// Removes the selected saved report at once, without asking; the two presses are counted in
// apply_library_requests. Built-in reports and an empty selection are left alone.
void App::delete_selected_report() {
    if (!selected_report || selected_report->builtin) return;
    // The id and the name are copied out first: the status line needs the name after the report is
    // erased, and the selection that holds the id is reset below.
    const uint64_t id = selected_report->value;
    std::string name;
    for (const model::SavedReport& r : ledger.reports) {
        if (r.id == id) {
            name = r.name;
            break;
        }
    }
    std::erase_if(ledger.reports, [&](const model::SavedReport& r) { return r.id == id; });
    // The recent list holds keys, not reports, so the key has to go as well or it would lead to a
    // report that no longer exists.
    std::erase(recent_reports, ReportKey::saved(id));
    selected_report.reset();
    report_delete_armed = false;
    report_delete_armed_for.reset();
    mark_reports_changed();
    status = fmt::format("Deleted the report \"{}\".", grid::one_line(name));
}

// The stored key ties the arming to one report, so moving the selection disarms Delete wherever
// that happens. The flag is needed besides: with nothing selected and nothing stored the two
// optionals compare equal.
bool App::report_delete_is_armed() const { return report_delete_armed && report_delete_armed_for == selected_report; }

void App::apply_library_requests(const library::PageRequests& req) {
    // The buttons act on the selection as it stands, whatever they showed.
    const std::optional<library::Entry> sel = selected_report ? report_entry(*selected_report) : std::nullopt;
    // The conditions that enable the buttons are tested again here, so a request that doesn't suit
    // the selection, such as Edit on a built-in report, is dropped.
    const bool saved = sel && !sel->key.builtin;
    if (req.new_report) new_report();
    if (req.open && sel) open_report(sel->key);
    if (req.edit && saved) edit_report(sel->key);
    if (req.duplicate && sel) duplicate_report(sel->key);
    if (req.print && sel) print_report(sel->name, sel->description, sel->kind, sel->period);
    if (req.export_csv && sel) {
        const std::string text = report_csv(sel->kind, sel->period);
        if (desktop.set_clipboard) desktop.set_clipboard(text);
        status = fmt::format("Copied {}. Paste it into a spreadsheet.", grid::one_line(sel->name));
    }
    // The first press only records the report it was meant for; a second one deletes if the same
    // report is still selected. Press with A selected, select B and press again: B is armed and
    // nothing is deleted.
    if (req.remove && saved) {
        if (report_delete_is_armed()) {
            delete_selected_report();
        } else {
            report_delete_armed = true;
            report_delete_armed_for = selected_report;
        }
    }
    // Changing folders disarms Delete but keeps the selection. Without the disarming, a first
    // press in one folder and a second in another would delete a report that may not be listed
    // there.
    if (req.folder) {
        report_folder = *req.folder;
        report_delete_armed = false;
    }
    // My Reports is shown behind the dialog that new_report opens. The folder list sends either
    // this or a folder for one row, so the two don't compete.
    if (req.plus) {
        report_folder = Folder::Mine;
        new_report();
    }
    if (req.toggle_standard) standard_reports_open = !standard_reports_open;
}

void App::apply_report_table_requests(const library::TableRequests& req) {
    // Enter pressed in any open dialog is that dialog's, never the page's
    // behind it.
    bool dialog = false;
    for (int k = 0; k < DIALOG_COUNT; ++k) dialog = dialog || dialog_open(k);
    if (req.enter && !dialog) {
        open_report(*req.enter);
    } else if (req.double_clicked) {
        // The first press of a double click has usually arrived as a plain click in an earlier
        // frame and selected the line; the second then opens it.
        open_report(*req.double_clicked);
    } else if (req.clicked) {
        // A click on the selected line opens it.
        if (req.clicked == selected_report) {
            open_report(*req.clicked);
        } else {
            selected_report = req.clicked;
            report_delete_armed = false;
        }
    }
}

// ---------------------------------------------------------------- the page

namespace {

// One toolbar button as data. `clicked` points into the PageRequests being filled, which must
// outlive the table; it also serves to recognise the Delete button.
struct ToolButton {
    const char* id;
    int icon;
    const char* label;
    bool enabled;
    bool danger;
    const char* hover;  // none: no hover text
    bool hover_only_disabled;
    bool* clicked;
};

// The toolbar: the seven buttons left to right, then the search box at the
// right end. What doesn't fit the band's width goes on to a further line,
// never past its edge.
library::PageRequests library_toolbar(App& app) {
    library::PageRequests req;
    // A selected key without a report behind it gives no entry, which greys out every button
    // except New.
    const std::optional<library::Entry> sel =
        app.selected_report ? app.report_entry(*app.selected_report) : std::nullopt;
    const bool any = sel.has_value();
    const bool saved = any && !sel->key.builtin;
    const bool armed = app.report_delete_is_armed();
    // The band's content ends at its right margin of 10.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x - 10;
    widgets::band([&] {
        const float spacing = 14;
        const float row_h = 30;
        const ImVec2 row = ImGui::GetCursorScreenPos();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        float x = row.x;
        float y = row.y;
        auto place = [&](float w) {
            if (x > row.x && x + w > right) {
                x = row.x;
                y += row_h + 6;
            }
            ImGui::SetCursorScreenPos(ImVec2(x, y));
        };
        // The id is kept apart from the label, so Delete remains the same item when its label
        // turns into "Confirm Delete" between the two presses.
        const ToolButton buttons[] = {
            {"##report_new", widgets::New, "New", true, false, "Make a new report", false, &req.new_report},
            {"##report_open", widgets::Open, "Open", any, false, nullptr, false, &req.open},
            {"##report_edit", widgets::Edit, "Edit", saved, false,
             "Standard reports can't be changed. Duplicate one to make your own.", true, &req.edit},
            {"##report_duplicate", widgets::Duplicate, "Duplicate", any, false, "Save a copy under My Reports", false,
             &req.duplicate},
            {"##report_print", widgets::Print, "Print", any, false, "Print the selected report (Ctrl+P)", false,
             &req.print},
            {"##report_export", widgets::Copy, "Export", any, false,
             "Copy the report's table for a spreadsheet", false, &req.export_csv},
            {"##report_delete", widgets::Delete, armed ? "Confirm Delete" : "Delete", saved, armed,
             "Click twice to delete the selected report", false, &req.remove},
        };
        for (const ToolButton& b : buttons) {
            // Measured anew in each frame: the longer "Confirm Delete" needs more room and can
            // push the search box on to the next line.
            const float w = widgets::text_size(b.label, 15.5f).x + 34;
            place(w);
            const widgets::Response r = widgets::tool_text_button(b.id, b.icon, b.label, b.enabled, b.danger);
            // Edit explains itself only while it is greyed out; the other buttons with a hover
            // text show it in either state.
            if (b.hover && (!b.hover_only_disabled || !b.enabled)) widgets::hover_text(r, b.hover);
            // Delete is told by its request, not by its label, which changes; its clicks alone
            // pass through delete_click before they count.
            const bool removes = b.clicked == &req.remove;
            if (removes ? widgets::delete_click(r.clicked) : r.clicked) *b.clicked = true;
            x += w + spacing;
        }
        // The search box, 260 wide at the right end.
        const float field_w = 260;
        // `x` already includes the spacing after the last button, so a box that just fits still
        // stands 14 clear of it. With the right edge at 900 and `x` at 650 only 250 is left, and
        // the box wraps.
        if (right - x < field_w) {
            x = row.x;
            y += row_h + 6;
        }
        const float field_h = ImGui::GetFrameHeight();
        // In a band narrower than 260 the box keeps to the left edge and runs over on the right,
        // rather than starting outside the band. Vertically it is centred in the 30 high line.
        const ImVec2 field(std::max(row.x, right - field_w), y + (row_h - field_h) * 0.5f);
        ImGui::SetCursorScreenPos(field);
        ImGui::SetNextItemWidth(field_w);
        ImGui::InputText("##report_search", &app.report_search);
        if (app.report_search.empty()) {
            // The hint with a painted magnifier: the text can't hold the emoji.
            const ImU32 hint = rgb(0x9A9A9E);
            const float cy = field.y + field_h * 0.5f;
            const float left = field.x + ImGui::GetStyle().FramePadding.x;
            widgets::draw_icon(dl, widgets::Search, ImVec2(left + 7, cy), 7, hint);
            const ImVec2 hs = widgets::text_size("Search All Reports", widgets::BODY);
            widgets::paint_text(dl, ImVec2(left + 18, cy - hs.y * 0.5f), "Search All Reports", widgets::BODY, hint);
        }
        // Everything above was placed by hand, so one item covering all the lines is laid down for
        // the layout to count. With one wrap `y` is 36 below the start and the item is 66 high.
        ImGui::SetCursorScreenPos(row);
        ImGui::Dummy(ImVec2(right - row.x, y + row_h - row.y));
    });
    return req;
}

// The folder list in its panel; gives what was clicked.
library::PageRequests folder_list(App& app, float height) {
    library::PageRequests req;
    // Draws a folder's row, highlighted when it is the one shown, and notes its request; the app
    // itself isn't changed here.
    auto row = [&](const char* id, Folder folder, float indent, bool semibold, bool icon, bool plus) {
        const library::FolderRowResponse r = library::folder_row(id, library::folder_label(folder), indent,
                                                                 app.report_folder == folder, semibold, icon, plus);
        if (r.plus_clicked) req.plus = true;
        else if (r.clicked) req.folder = folder;
    };
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(at, ImVec2(at.x + 220, at.y + height), rgb(0xF6F6F6));
    // The rows stop one point short of the panel's right edge, where its
    // line runs.
    ImGui::BeginChild("##report_folders", ImVec2(219, height), false, ImGuiWindowFlags_NoScrollbar);
    // Without spacing the rows touch, so there is no dead strip between them where a click would
    // be lost.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::SetCursorPosY(6);
    row("##folder_all", Folder::All, 0, true, false, false);
    row("##folder_recent", Folder::Recent, 0, true, false, false);
    row("##folder_mine", Folder::Mine, 0, true, false, true);
    {
        // The group header is not a folder: a click on it only opens or closes the list below and
        // leaves the shown folder as it is.
        const widgets::Response r = widgets::interact("##standard_group", ImVec2(ImGui::GetContentRegionAvail().x, 32));
        ImDrawList* cdl = ImGui::GetWindowDrawList();
        const float cy = (r.min.y + r.max.y) * 0.5f;
        app::chevron(cdl, ImVec2(r.min.x + 14, cy), app.standard_reports_open);
        const ImVec2 ts = widgets::text_size("Standard Reports", 15, widgets::Family::Semibold);
        widgets::paint_text(cdl, ImVec2(r.min.x + 28, cy - ts.y * 0.5f), "Standard Reports", 15, widgets::HEADING,
                            widgets::Family::Semibold);
        widgets::hand_cursor_when(r);
        if (r.clicked) req.toggle_standard = true;
    }
    // A group opened by this frame's click shows its folders at once.
    if (app.standard_reports_open != req.toggle_standard) {
        // Paired with REPORT_KINDS by position: there must be an id for each kind, in the same
        // order, and each must be unique within the panel.
        static constexpr const char* IDS[] = {"##folder_budget", "##folder_summary", "##folder_comparison",
                                              "##folder_networth"};
        for (size_t i = 0; i < std::size(model::REPORT_KINDS); ++i) {
            row(IDS[i], Folder::standard(model::REPORT_KINDS[i]), 18, false, true, false);
        }
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    dl->AddLine(ImVec2(at.x + 219.5f, at.y), ImVec2(at.x + 219.5f, at.y + height), widgets::LINE, 1);
    return req;
}

// A user text in a cell: one line, cut with an ellipsis; tells whether any
// of it was left out.
bool user_cell(ImDrawList* dl, float x, float right, float cy, std::string_view text, ImU32 colour) {
    // cell_text both draws and reports cutting, so it has to stand left of the `||`: the other way
    // round, a text that one_line had changed would never be drawn. Such a text counts as cut even
    // if it fits, so that the tooltip can show it as written.
    const std::string line = grid::one_line(text);
    return grid::cell_text(dl, x, right, cy, line, colour) || line != text;
}

// Each bar is its left edge from the centre and its height above a base 7 below the centre. The
// last, {3, 13}, runs from 3 to 6 across and reaches 6 above the centre, inside the square's 10.
void report_icon(ImDrawList* dl, ImVec2 c) {
    dl->AddRectFilled(ImVec2(c.x - 10, c.y - 10), ImVec2(c.x + 10, c.y + 10), rgb(0x4CA84A), 4);
    const float bottom = c.y + 7;
    const float bars[3][2] = {{-6, 5}, {-1.5f, 9}, {3, 13}};
    for (const auto& b : bars) {
        dl->AddRectFilled(ImVec2(c.x + b[0], bottom - b[1]), ImVec2(c.x + b[0] + 3, bottom), widgets::WHITE, 1);
    }
}

}  // namespace

void App::report_library() {
    // Delete stays armed only for the report it was pressed for.
    if (report_delete_armed && !report_delete_is_armed()) report_delete_armed = false;
    widgets::page_title(library::folder_label(report_folder), "", std::nullopt);
    widgets::gap(8);
    // Applied before the folder list and the table are drawn, so both show the toolbar's effect in
    // the same frame. The title above is already drawn and follows in the next one.
    apply_library_requests(library_toolbar(*this));
    widgets::gap(ImGui::GetStyle().ItemSpacing.y);

    // Taken before the folder list moves the cursor; the table is set beside the list from this
    // point.
    const ImVec2 body = ImGui::GetCursorScreenPos();
    // Kept above zero because a child window takes a height of zero or less as relative to the
    // space left.
    const float height = std::max(ImGui::GetContentRegionAvail().y, 1.0f);
    apply_library_requests(folder_list(*this, height));
    ImGui::SetCursorScreenPos(ImVec2(body.x + 220 + 8, body.y));
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
    report_table_ui();
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

void App::report_table_ui() {
    const std::vector<library::Entry> lines = folder_reports();
    // Held for the whole frame, so the highlighted line and the one that Enter opens are the same.
    const std::optional<ReportKey> at_start = selected_report;
    library::TableRequests req;
    // Enter in a text field is the field's, even in the frame in which the
    // field lets go of the keyboard on it.
    const ImGuiIO& io = ImGui::GetIO();
    // Key repeat is off, so holding Enter down opens a report once.
    const bool enter = (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false)) &&
                       !io.WantTextInput && ImGui::GetActiveID() == 0;

    const float L = library::ROW_HEIGHT;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // With no lines only the header's height is taken, which leaves the message directly below it.
    // Otherwise there is room for at least one line, however low the window.
    const float height = lines.empty() ? library::BODY_TOP : std::max(avail.y, library::BODY_TOP + L);
    const grid::Area area = grid::begin_area("##report_table", ImVec2(std::max(avail.x, 1.0f), height),
                                             library::BODY_TOP);
    ImDrawList* dl = area.dl;
    const library::Columns cols = library::table_columns(area.inner.GetWidth());
    const float table_left = area.left;
    const float table_right = table_left + cols.width;
    const ImVec2 mouse = io.MousePos;
    std::optional<size_t> hovered;
    if (ImGui::IsWindowHovered() && area.over_body(mouse, cols.width)) {
        hovered = grid::line_at(area, L, lines.size(), mouse.y);
    }

    // Keeps a line that is partly scrolled away from painting over the header.
    ImGui::PushClipRect(ImVec2(area.inner.Min.x, area.body_top), area.inner.Max, true);
    std::optional<std::string> hover;  // the whole text of a cut cell under the pointer
    const auto [first, end] = grid::lines_in_view(area, L, lines.size());
    for (size_t k = first; k < end; ++k) {
        const library::Entry& e = lines[k];
        const float y0 = area.rows_origin + static_cast<float>(k) * L;
        const float y1 = y0 + L;
        const float cy = (y0 + y1) * 0.5f;
        const bool selected = at_start == e.key;
        // The stripes follow the line's place in the list, not on the screen, so they move with
        // the lines when scrolling.
        if (k % 2 == 1) dl->AddRectFilled(ImVec2(table_left, y0), ImVec2(table_right, y1), rgb(0xF6F6F6));
        if (hovered == k && !selected) {
            dl->AddRectFilled(ImVec2(table_left, y0), ImVec2(table_right, y1), rgb(0xEDF2FA));
        }
        const ImU32 text = selected ? widgets::WHITE : rgb(0x141414);
        int column = 0;
        auto cell = [&](int c) {
            const ImVec2 mn(table_left + cols.left[c], y0);
            const ImVec2 mx(table_left + cols.right[c], y1);
            reg::row_band(dl, mn, mx, selected, column, table_left, table_right, 5, library::COLUMN_GAP);
            return std::make_pair(mn, mx);
        };
        auto text_cell = [&](int c, std::string_view value) {
            auto [mn, mx] = cell(c);
            const bool cut = user_cell(dl, mn.x, mx.x, cy, value, text);
            // The right edge is left out and the gap between columns belongs to no cell, so at
            // most one cell supplies the tooltip. The text is copied because it is shown after the
            // loop, when a view might no longer hold.
            if (cut && hovered == k && mouse.x >= mn.x && mouse.x < mx.x) hover = std::string(value);
        };
        {
            auto [mn, mx] = cell(0);
            report_icon(dl, ImVec2((mn.x + mx.x) * 0.5f, cy));
        }
        text_cell(1, e.name);
        text_cell(2, e.folder);
        text_cell(3, e.description);
        text_cell(4, library::rows_cell(e.kind));
        text_cell(5, model::label(e.period));
    }
    ImGui::PopClipRect();

    // The header stays in place over the scrolled lines.
    ImGui::PushClipRect(ImVec2(area.inner.Min.x, area.win->Pos.y), ImVec2(area.inner.Max.x, area.body_top), true);
    static constexpr const char* TITLES[6] = {nullptr, "REPORT NAME", "FOLDER", "DESCRIPTION", "ROWS", "DATE"};
    // The cells use the same left edge and columns as the lines, which keeps the titles above
    // their columns; only the vertical place is fixed to the window.
    for (int c = 0; c < 6; ++c) {
        grid::header_cell(dl, table_left + cols.left[c], table_left + cols.right[c], area.win->Pos.y,
                          library::HEADER_HEIGHT, TITLES[c], c == 1 ? widgets::ACCENT : rgb(0x5A5A5A));
    }
    ImGui::PopClipRect();

    // Clicks, tested by hand once the lines are drawn: a press on a line
    // is its click, the second press of a double click its double click.
    if (grid::pointer_free() && hovered) {
        if (hover) grid::tooltip(*hover);
        // The second press of a double click counts as a click as well, so the double click is
        // tested first and only one of the two requests is set.
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) req.double_clicked = lines[*hovered].key;
            else req.clicked = lines[*hovered].key;
        }
    }
    // The full height counts the lines that weren't drawn, or the area couldn't scroll to them:
    // 100 lines give 36 + 3400 = 3436.
    grid::end_area(cols.width, library::BODY_TOP + static_cast<float>(lines.size()) * L);

    if (lines.empty()) {
        widgets::gap(24);
        const char* message = report_folder == Folder::Mine
                                  ? "No reports saved yet. Click New, or select a standard report and click Duplicate."
                              : report_folder == Folder::Recent ? "Reports you open will show up here."
                                                                : "No reports match your search.";
        widgets::label(message, widgets::BODY, widgets::MUTED);
    }
    if (enter && at_start) req.enter = at_start;
    // Applied last, since it can change the selection or open a report while the drawing above
    // relies on the state it started with.
    apply_report_table_requests(req);
}
