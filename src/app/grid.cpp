/*
 * Cuts and paints the cells of hand-laid tables and converts between screen heights and line
 * indices. A table calls begin_area, draws with the Area it returns, and closes with end_area in
 * the same frame. The Area is a snapshot of that frame's scroll, so line lookups match the painted
 * lines only while it is used within that frame.
 */
#include "app/grid.hpp"

#include <algorithm>
#include <cmath>
#include <string>

using widgets::rgb;

namespace grid {

bool cell_text(ImDrawList* dl, float x, float right, float cy, std::string_view text, ImU32 colour,
               widgets::Family family, bool right_aligned) {
    float room = std::max(right - x, 0.0f);
    std::string shown = widgets::ellipsize(text, room, widgets::BODY, family);
    ImVec2 ts = widgets::text_size(shown, widgets::BODY, family);
    // Measured after cutting, so a right-aligned text ends exactly at `right`.
    float left = right_aligned ? right - ts.x : x;
    widgets::paint_text(dl, ImVec2(left, cy - ts.y * 0.5f), shown, widgets::BODY, colour, family);
    return shown != text;
}

std::string one_line(std::string_view text) {
    // Either character ends the line: "a\r\nb" gives "a…", and so does "a\n" with nothing after
    // the break.
    const size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) return std::string(text);
    return std::string(text.substr(0, end)) + "\u2026";
}

// A text too long for one line wraps rather than running off the screen.
void tooltip(std::string_view text) { widgets::tooltip(text, TOOLTIP_WRAP); }

void header_cell(ImDrawList* dl, float x0, float x1, float top, float height, const char* title, ImU32 colour,
                 bool right_aligned) {
    if (!title) {
        dl->AddCircleFilled(ImVec2((x0 + x1) * 0.5f, top + height * 0.5f), 3.5f, rgb(0x464646), 12);
    } else {
        // A column narrower than its title shows the title cut, as its cells.
        std::string_view shown = title;
        // Outlives the branch below because `shown` becomes a view into it and is read again when
        // painting.
        std::string cut;
        float w = widgets::col_header_width(shown);
        if (w > x1 - x0) {
            cut = widgets::col_header_cut(title, x1 - x0);
            shown = cut;
            w = widgets::col_header_width(shown);
        }
        float th = widgets::text_size(shown, 10.5f).y;
        float x = right_aligned ? x1 - w : x0;
        widgets::paint_col_header(dl, ImVec2(x, top + (height - th) * 0.5f), shown, colour);
    }
    float ly = top + height + 2 + 0.5f;
    dl->AddLine(ImVec2(x0, ly), ImVec2(x1, ly), rgb(0xC9CFA8), 1.0f);
}

Area begin_area(const char* id, ImVec2 size, float body_top) {
    // Tab still moves between fields inside the area (the toolkit's
    // keyboard navigation stays off, so the arrow keys do nothing here):
    // only the navigation's focus is kept away from it.
    ImGui::BeginChild(id, size, false, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoNavFocus);
    Area a;
    a.win = ImGui::GetCurrentWindow();
    a.dl = ImGui::GetWindowDrawList();
    a.inner = a.win->InnerClipRect;
    a.left = a.win->Pos.x - ImGui::GetScrollX();
    a.body_top = a.win->Pos.y + body_top;
    a.rows_origin = a.body_top - ImGui::GetScrollY();
    a.view_height = std::max(a.inner.Max.y - a.body_top, 0.0f);
    return a;
}

void end_area(float width, float height) {
    // Draw list painting adds nothing to the scroll range, so an empty item spans it from the
    // window's origin; `height` must therefore include the header.
    ImGui::SetCursorPos(ImVec2(0, 0));
    ImGui::Dummy(ImVec2(width, height));
    ImGui::EndChild();
}

std::pair<size_t, size_t> lines_in_view(const Area& area, float line_height, size_t count) {
    const float scrolled = area.body_top - area.rows_origin;
    const size_t first = std::min(count, static_cast<size_t>(std::max(scrolled, 0.0f) / line_height));
    const size_t end =
        std::min(count, static_cast<size_t>(std::ceil((scrolled + area.view_height) / line_height)));
    return {first, std::max(first, end)};
}

std::optional<size_t> line_at(const Area& area, float line_height, size_t count, float y) {
    const float at = y - area.rows_origin;
    if (at < 0) return std::nullopt;
    const size_t k = static_cast<size_t>(at / line_height);
    if (k >= count) return std::nullopt;
    return k;
}

// Ask before end_area and after the area's widgets: the hover test concerns the current window,
// and HoveredId is set as widgets are submitted.
bool pointer_free() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    return ImGui::IsWindowHovered() && g.HoveredId == 0 && g.ActiveId == 0;
}

}  // namespace grid
