// The pieces of the program's hand-laid tables (the register and the report
// library): a scrolling area whose header stays in place over the scrolled
// lines, header cells, cell texts cut with an ellipsis, and the arithmetic
// that finds the lines in view and the line under the pointer. Columns are
// computed by each table every frame; only the lines in view are drawn, and
// clicks are hit-tested by hand once the whole table is drawn.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/widgets.hpp"

namespace grid {

// One line of text in a cell from `x` to `right`, vertically centred on
// `cy`, cut with an ellipsis; tells whether it was cut.
bool cell_text(ImDrawList* dl, float x, float right, float cy, std::string_view text, ImU32 colour,
               widgets::Family family = widgets::Family::Regular, bool right_aligned = false);

// A text as one line: a name or description from a hand-edited file may
// hold line breaks; what follows the first ends in "…".
std::string one_line(std::string_view text);

// A hover text in the body font, drawn as given, wrapped when very long.
inline constexpr float TOOLTIP_WRAP = 600;
void tooltip(std::string_view text);

// The header of column `x0`..`x1` in a header `height` high from `top`: the
// title (or, for none, a small dot in the cell's middle), and the line 2
// points under the header that every header cell has.
void header_cell(ImDrawList* dl, float x0, float x1, float top, float height, const char* title, ImU32 colour,
                 bool right_aligned = false);

// A table's scrolling area, as the table sees it in this frame.
struct Area {
    ImGuiWindow* win = nullptr;
    ImDrawList* dl = nullptr;
    ImRect inner;            // the visible part, without the scroll bars
    float left = 0;          // the table's left edge on screen, scrolled sideways
    float body_top = 0;      // where the lines start showing, under the header
    float rows_origin = 0;   // where the first line would be: body_top - the scroll
    float view_height = 0;   // the visible height of the lines
    // Whether `p` lies over the lines, inside the table's width `width`.
    bool over_body(ImVec2 p, float width) const {
        return p.y >= body_top && p.y < inner.Max.y && p.x >= inner.Min.x && p.x < inner.Max.x && p.x >= left &&
               p.x < left + width;
    }
};
// Opens the area as a child window `size` large whose first `body_top`
// points hold the header.
Area begin_area(const char* id, ImVec2 size, float body_top);
// Closes it, telling the scroll bars the table's whole extent.
void end_area(float width, float height);

// With lines of one height: the lines [first, end) in view, and the line at
// a height on screen.
std::pair<size_t, size_t> lines_in_view(const Area& area, float line_height, size_t count);
std::optional<size_t> line_at(const Area& area, float line_height, size_t count, float y);

// Whether a click now belongs to the table: its window is under the pointer
// and no widget in it holds or hovers it.
bool pointer_free();

}  // namespace grid
