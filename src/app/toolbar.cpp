// The top tabs, the bottom toolbar with the register's buttons, and the
// status line.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/toolbar.hpp"

#include "app/app.hpp"
#include "app/clicks.hpp"

using widgets::rgb;

namespace toolbar {

namespace {

// Where the line that starts at `from` ends when it may be `width` wide:
// after the last blank that lets it fit (the blanks themselves hang over
// the edge), at a line break, or inside a word wider than the line. At
// least one character, so every line moves on.
size_t line_end(std::string_view text, size_t from, float width, ImFont* f, float scale) {
    float w = 0;
    size_t last_break = std::string_view::npos;
    size_t i = from;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') return i;
        unsigned int cp = 0;
        const int n = ImTextCharFromUtf8(&cp, text.data() + i, text.data() + text.size());
        if (n <= 0) break;
        const float adv = f->GetCharAdvance(static_cast<ImWchar>(cp)) * scale;
        if (c == ' ') {
            last_break = i;
        } else if (w + adv > width && i > from) {
            return last_break != std::string_view::npos ? last_break : i;
        }
        w += adv;
        i += static_cast<size_t>(n);
    }
    return text.size();
}

// The start of the next line after a line that ends at `end`: past the
// blanks and one line break.
size_t next_start(std::string_view text, size_t end) {
    while (end < text.size() && text[end] == ' ') ++end;
    if (end < text.size() && text[end] == '\n') ++end;
    return end;
}

std::string trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    return std::string(line);
}

}  // namespace

StatusLines status_lines(std::string_view text, float width) {
    StatusLines result;
    std::vector<std::string>& out = result.lines;
    if (text.empty()) return result;
    ImFont* f = widgets::font(widgets::Family::Regular, widgets::BODY);
    const float scale = widgets::BODY / f->FontSize;
    size_t start = 0;
    for (;;) {
        const size_t end = line_end(text, start, width, f, scale);
        const size_t next = next_start(text, end);
        if (next >= text.size()) {
            out.push_back(trimmed(text.substr(start, end - start)));
            return result;
        }
        if (out.size() + 1 == STATUS_MAX_LINES) break;
        out.push_back(trimmed(text.substr(start, end - start)));
        start = next;
    }
    // More lines' worth than there are: the last is cut to make room for the
    // dots, inside a word if need be, as a cut single line always was.
    const std::string_view dots = "\u2026";
    const float room = width - widgets::text_size(dots, widgets::BODY).x;
    std::string_view rest = text.substr(start);
    if (const size_t nl = rest.find('\n'); nl != std::string_view::npos) rest = rest.substr(0, nl);
    float w = 0;
    size_t keep = 0;
    for (size_t i = 0; i < rest.size();) {
        unsigned int cp = 0;
        const int n = ImTextCharFromUtf8(&cp, rest.data() + i, rest.data() + rest.size());
        if (n <= 0) break;
        const float adv = f->GetCharAdvance(static_cast<ImWchar>(cp)) * scale;
        if (w + adv > room) break;
        w += adv;
        i += static_cast<size_t>(n);
        keep = i;
    }
    out.push_back(trimmed(rest.substr(0, keep)) + std::string(dots));
    result.cut = true;
    return result;
}

}  // namespace toolbar

namespace {

struct Tab {
    const char* label;
    View page;
};
constexpr Tab TABS[] = {
    {"Home", View::Home}, {"Reports", View::Reports}, {"Budgets", View::Budgets}, {"Categories", View::Categories}};

constexpr float TAB_SIZE = 14.5f;

// The toolkit's busy indicator: an arc turning with the clock, in steps
// (widgets::spinner_angle) so that the frames between two steps are alike.
void spinner(ImVec2 pos, float size, ImU32 colour) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float r = size * 0.5f - 1.5f;
    ImVec2 c(pos.x + size * 0.5f, pos.y + size * 0.5f);
    float start = widgets::spinner_angle(ImGui::GetTime());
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
    widgets::hover_text(add, "Add a transaction (Ctrl+N)");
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
    if (widgets::delete_click(del.clicked) && exists) {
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
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float buttons_h = 48;
    const bool on_register = view == View::Register;
    const float right_tools = on_register ? 68 * 2 + 4 + 16 : 0;
    // The status starts after the register's four buttons and 16 points.
    const float text_x = top.x + (on_register ? 4 * 68 + 3 * 4 : 0) + 16;
    const float room =
        std::max(ImGui::GetWindowContentRegionMax().x + ImGui::GetWindowPos().x - text_x - right_tools, 0.0f);
    // A status too long for one line takes more, and the bar grows by a
    // line upwards: the buttons keep their place at its bottom. Three lines
    // still fit that height, which a narrow window's hints need.
    const toolbar::StatusLines wrapped = plaid.busy ? toolbar::StatusLines{} : toolbar::status_lines(status, room);
    const std::vector<std::string>& lines = wrapped.lines;
    const float line_h = widgets::text_size("A", widgets::BODY).y;
    const float row_h = std::max(buttons_h + (lines.size() > 1 ? line_h : 0),
                                 line_h * static_cast<float>(lines.size()) + 8);
    const ImVec2 row(top.x, top.y + row_h - buttons_h);
    ImGui::SetCursorScreenPos(row);
    if (on_register) {
        register_toolbar_left();
        ImGui::SameLine(0, 16);
    } else {
        ImGui::Dummy(ImVec2(0, buttons_h));
        ImGui::SameLine(0, 16);
    }
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (!plaid.busy) {
        const float block_h = line_h * static_cast<float>(lines.size());
        const float y0 = top.y + (row_h - block_h) * 0.5f;
        float widest = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            widgets::paint_text(dl, ImVec2(at.x, y0 + line_h * static_cast<float>(i)), lines[i], widgets::BODY,
                                widgets::MUTED);
            widest = std::max(widest, widgets::text_size(lines[i], widgets::BODY).x);
        }
        // A status cut short (a long error, say) is shown whole on hover.
        const ImVec2 text_min(at.x, y0);
        const ImVec2 text_max(at.x + widest, y0 + block_h);
        const bool over = ImGui::IsMouseHoveringRect(ImVec2(at.x, top.y), ImVec2(at.x + widest, top.y + row_h));
        if (wrapped.cut && over && ImGui::IsWindowHovered()) {
            widgets::tooltip_for(text_min, text_max, status, widgets::BODY * 40);
        }
    } else {
        spinner(ImVec2(at.x, row.y + (buttons_h - 14) * 0.5f), 14, widgets::ACCENT);
        // Something asked for meanwhile and refused says so beside the busy
        // text, which gives it room first.
        const float gap = 16;
        const float refusal_w =
            plaid.refused ? widgets::text_size(plaid::STILL_BUSY, widgets::BODY).x + gap : 0.0f;
        const float text_room = std::max(room - 22, 0.0f);
        const float busy_room = std::max(text_room - refusal_w, text_room * 0.4f);
        std::string text = widgets::ellipsize(*plaid.busy, busy_room, widgets::BODY);
        ImVec2 ts = widgets::text_size(text, widgets::BODY);
        const float text_y = row.y + (buttons_h - ts.y) * 0.5f;
        widgets::paint_text(dl, ImVec2(at.x + 22, text_y), text, widgets::BODY, widgets::ACCENT);
        if (plaid.refused) {
            const float x = at.x + 22 + ts.x + gap;
            const std::string refusal =
                widgets::ellipsize(plaid::STILL_BUSY, std::max(at.x + 22 + text_room - x, 0.0f), widgets::BODY);
            widgets::paint_text(dl, ImVec2(x, text_y), refusal, widgets::BODY, widgets::MUTED);
        }
    }
    if (on_register) {
        ImGui::SetCursorScreenPos(ImVec2(at.x, row.y));
        register_toolbar_right();
    }
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(0, row_h));
    ImGui::PopStyleVar();
}
