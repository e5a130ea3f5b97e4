// The top tabs, the bottom toolbar with the register's buttons, and the
// status line.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"

using widgets::rgb;

namespace {

struct Tab {
    const char* label;
    View page;
};
constexpr Tab TABS[] = {
    {"Home", View::Home}, {"Reports", View::Reports}, {"Budgets", View::Budgets}, {"Categories", View::Categories}};

constexpr float TAB_SIZE = 14.5f;

// The toolkit's busy indicator: an arc turning with the clock.
void spinner(ImVec2 pos, float size, ImU32 colour) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float r = size * 0.5f - 1.5f;
    ImVec2 c(pos.x + size * 0.5f, pos.y + size * 0.5f);
    float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
    dl->PathArcTo(c, r, start, start + 4.2f, 24);
    dl->PathStroke(colour, 0, 2.0f);
}

}  // namespace

void App::top_bar() {
    float widths[std::size(TABS)];
    float row_w = 90;  // three gaps of 30
    for (size_t i = 0; i < std::size(TABS); ++i) {
        widths[i] = widgets::text_size(TABS[i].label, TAB_SIZE, widgets::Family::Semibold).x;
        row_w += widths[i];
    }
    ImVec2 row = ImGui::GetCursorScreenPos();
    float avail = ImGui::GetContentRegionAvail().x;
    float lead = std::round(std::max((avail - row_w) * 0.5f, 0.0f) * 32.0f) / 32.0f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    std::optional<View> picked;
    float x = row.x + lead;
    for (size_t i = 0; i < std::size(TABS); ++i) {
        const Tab& tab = TABS[i];
        bool current = view == tab.page;
        ImVec2 ts = widgets::text_size(tab.label, TAB_SIZE, widgets::Family::Semibold);
        float ty = row.y + std::round((32 - ts.y) * 0.5f);
        ImGui::SetCursorScreenPos(ImVec2(x, ty));
        ImGui::PushID(static_cast<int>(i));
        widgets::Response r = widgets::interact("##tab", ts);
        ImGui::PopID();
        widgets::paint_text(dl, ImVec2(x, ty), tab.label, TAB_SIZE, current ? widgets::ACCENT : widgets::HEADING,
                            widgets::Family::Semibold);
        if (current) dl->AddRectFilled(ImVec2(x, r.max.y + 4), ImVec2(r.max.x, r.max.y + 6), widgets::ACCENT);
        widgets::hand_cursor_when(r);
        if (r.clicked && !current) picked = tab.page;
        x += widths[i] + 30;
    }
    ImGui::SetCursorScreenPos(row);
    ImGui::Dummy(ImVec2(avail, 32));
    if (picked) {
        view = *picked;
        form.reset();
        delete_armed = false;
    }
}

void App::register_toolbar_left() {
    const bool exists = selected_txn_exists();
    // Armed for one transaction only: a new selection disarms it.
    if (delete_armed && delete_armed_txn != selected_txn) delete_armed = false;
    widgets::Response add = widgets::toolbar_button("##new", widgets::New, "New", true, false);
    widgets::hover_text(add, "Add a transaction (\u2318N)");
    ImGui::SameLine();
    widgets::Response edit = widgets::toolbar_button("##edit", widgets::Edit, "Edit", exists, false);
    ImGui::SameLine();
    widgets::Response split = widgets::toolbar_button("##split", widgets::Split, "Split", form.has_value() || exists, false);
    widgets::hover_text(split, "Split a transaction across categories");
    ImGui::SameLine();
    widgets::Response del =
        widgets::toolbar_button("##delete", widgets::Delete, delete_armed ? "Confirm" : "Delete", exists, delete_armed);
    widgets::hover_text(del, "Click twice to delete the selected transaction");

    if (add.clicked) new_transaction();
    if (edit.clicked && exists) edit_transaction(*selected_txn);
    if (split.clicked && (form || exists)) split_selected();
    if (del.clicked && exists) {
        if (!delete_armed) {
            delete_armed = true;
            delete_armed_txn = selected_txn;
        } else {
            delete_transaction(*selected_txn);
            delete_armed = false;
            delete_armed_txn.reset();
        }
    }
}

void App::toolbar() {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, ImGui::GetStyle().ItemSpacing.y));
    ImVec2 row = ImGui::GetCursorScreenPos();
    const float row_h = 48;
    const bool on_register = view == View::Register;
    if (on_register) {
        register_toolbar_left();
        ImGui::SameLine(0, 16);
    } else {
        ImGui::Dummy(ImVec2(0, row_h));
        ImGui::SameLine(0, 16);
    }
    ImVec2 at = ImGui::GetCursorScreenPos();
    float right_tools = on_register ? 68 * 2 + 4 + 16 : 0;
    float room = std::max(ImGui::GetWindowContentRegionMax().x + ImGui::GetWindowPos().x - at.x - right_tools, 0.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (!plaid.busy) {
        std::string text = widgets::ellipsize(status, room, widgets::BODY);
        ImVec2 ts = widgets::text_size(text, widgets::BODY);
        widgets::paint_text(dl, ImVec2(at.x, row.y + (row_h - ts.y) * 0.5f), text, widgets::BODY, widgets::MUTED);
        // A line cut short (a long error, say) is shown whole on hover.
        if (text.size() != status.size() && ImGui::IsWindowHovered() &&
            ImGui::IsMouseHoveringRect(ImVec2(at.x, row.y), ImVec2(at.x + ts.x, row.y + row_h))) {
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40);
            ImGui::TextUnformatted(status.data(), status.data() + status.size());
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
    } else {
        spinner(ImVec2(at.x, row.y + (row_h - 14) * 0.5f), 14, widgets::ACCENT);
        std::string text = widgets::ellipsize(*plaid.busy, std::max(room - 22, 0.0f), widgets::BODY);
        ImVec2 ts = widgets::text_size(text, widgets::BODY);
        widgets::paint_text(dl, ImVec2(at.x + 22, row.y + (row_h - ts.y) * 0.5f), text, widgets::BODY,
                            widgets::ACCENT);
        // A connect or adopt asked for meanwhile was refused (the status,
        // which the busy text hides, says so): shown where the user looks
        // for what the bank is doing.
        if (status == plaid::STILL_BUSY && ImGui::IsWindowHovered() &&
            ImGui::IsMouseHoveringRect(ImVec2(at.x, row.y), ImVec2(at.x + 22 + ts.x, row.y + row_h))) {
            ImGui::BeginTooltip();
            ImGui::TextUnformatted(plaid::STILL_BUSY);
            ImGui::EndTooltip();
        }
    }
    if (on_register) {
        ImGui::SetCursorScreenPos(ImVec2(at.x, row.y));
        register_toolbar_right();
    }
    ImGui::SetCursorScreenPos(row);
    ImGui::Dummy(ImVec2(0, row_h));
    ImGui::PopStyleVar();
}
