// The register's category chart on the Spending and Income tabs: a ring of
// the top-level categories with the total in its middle, and beside it a
// table of the same categories whose lines pick one.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app.hpp"
#include "model/money.hpp"

using widgets::rgb;

namespace reg {

// The returned values are right edges, measured from the table's left, that the headings and the
// lines both align to. From CHART_PROPORTIONAL_WIDTH up they are fixed shares of the width. Below
// it they are packed from the right by the widest texts: width 300, share 50 and value 60 give
// value_right 300 - 16 - 50 - 12 = 222 and count_right 222 - 60 - 12 = 150.
ChartColumns chart_columns(float width, float widest_value, float widest_share) {
    ChartColumns c;
    c.percent_right = width - 6;
    if (width >= CHART_PROPORTIONAL_WIDTH) {
        c.count_right = 0.62f * width;
        c.value_right = 0.82f * width;
    } else {
        const float gap = 12;
        // The share's pill reaches 16 + its text's width left of the end.
        c.value_right = width - 16 - widest_share - gap;
        c.count_right = c.value_right - widest_value - gap;
    }
    return c;
}

// Width is settled first, then height, then the ring that fits both. The least sizes hold even
// when the space is smaller, so box, gap and table can together exceed avail_w; the caller
// compares them and scrolls sideways.
ChartLayout chart_layout(float avail_w, float avail_h, float table_least, float keep_below, float note_width) {
    ChartLayout l;
    const float wanted = std::min(std::max(table_least, CHART_TABLE_LEAST), CHART_TABLE_MOST);
    // The box takes what the wanted table leaves, within its limits. The table then takes what the
    // box left, so it can grow past its wanted width once the box is at its largest.
    l.box = std::clamp(avail_w - CHART_GAP - wanted, CHART_BOX_LEAST, CHART_BOX);
    l.table = std::min(std::max(avail_w - CHART_GAP - l.box, CHART_TABLE_LEAST), CHART_TABLE_MOST);
    l.height = std::clamp(avail_h - keep_below, CHART_HEIGHT_LEAST, CHART_HEIGHT);
    // In the full box the ring is 112 round, its top 28 under the box's,
    // the total 10 under the ring and the note 36, 12 over the row's end.
    l.note_wraps = note_width > l.box - 8;
    // 28 above and 48 below (36 to the note's middle, 12 under it) come off before halving into a
    // radius. A height of 300 with a one-line note gives (300 - 28 - 48) / 2 = 112, the full ring;
    // a wrapped note costs half a line of radius.
    const float by_height = (l.height - 28 - 48 - (l.note_wraps ? CHART_NOTE_LINE : 0)) * 0.5f;
    const float by_width = l.box * 0.5f - 8;
    l.outer = std::floor(std::min({112.0f, by_height, by_width}));
    l.inner = std::floor(l.outer * 0.5f);
    l.centre_x = l.box * 0.5f;
    l.centre_y = 28 + l.outer;
    // Both are the middles of their texts, not the tops: with a radius of 112 the centre is at
    // 140, the total at 262 and the note at 288.
    l.total_y = l.centre_y + l.outer + 10;
    l.note_y = l.centre_y + l.outer + 36;
    return l;
}

}  // namespace reg

// The texts are measured before anything is placed, because the layout depends on the widest of
// them. Box and headings are then painted at absolute positions, the lines go into a child window
// of their own, and a click is applied only at the end.
void App::category_chart(bool spending) {
    // Holding the shared pointer here keeps `slices` valid to the end of the method.
    std::shared_ptr<const reg::Chart> chart = chart_figures();
    const std::vector<reg::Slice>& slices = chart->slices;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    std::vector<std::string> values, shares;
    // The heading and the longest usual share set the least widths, so short figures can't squeeze
    // the columns under them.
    float widest_value = widgets::text_size("VALUE", 11.5f).x, widest_share = widgets::text_size("100.00%", 15.5f).x;
    float widest_name = 0, widest_count = 0;
    bool negative = false;
    for (const reg::Slice& s : slices) {
        values.push_back(model::money(s.value));
        // A dash stands in when the total or the value isn't positive, which also avoids dividing
        // by zero. A value of 25 in a total of 200 reads 12.50%.
        shares.push_back(chart->total > 0 && s.value > 0 ? fmt::format("{:.2f}%", s.value / chart->total * 100.0)
                                                         : std::string("\u2014"));
        widest_value = std::max(widest_value, widgets::text_size(values.back(), 15.5f).x);
        widest_share = std::max(widest_share, widgets::text_size(shares.back(), 15.5f).x);
        widest_name = std::max(widest_name, widgets::text_size(s.name, 15.5f).x);
        widest_count = std::max(widest_count, widgets::text_size(fmt::format("{}", s.count), 15.5f).x);
        if (s.value < 0) negative = true;
    }
    // The table keeps its columns at 62 and 82 per cent with its names whole
    // beside the counts while the chart box can give way; the register
    // table under the row keeps its header and a few lines.
    const char* note = "Negative values not charted";
    const float note_w = negative ? widgets::text_size(note, 14).x : 0.0f;
    // The counts end at 62 per cent of the width, so indent, name, gap and count must fit in that
    // part: a name of 120 and a count of 20 need 190 / 0.62, about 306.
    const float lines_least = std::max(reg::CHART_PROPORTIONAL_WIDTH, (34 + widest_name + 16 + widest_count) / 0.62f);
    const float keep_below = 4 + reg::BODY_TOP + 3 * reg::LINE_HEIGHT;
    const float content_h = slices.empty() ? 24 : 32.0f * static_cast<float>(slices.size());
    reg::ChartLayout lay = reg::chart_layout(avail.x, avail.y, lines_least, keep_below, note_w);
    // At a height of 300 the list has 268: eight lines (256) fit, nine (288) scroll. The second
    // layout adds the scroll bar to the table's width; the height doesn't depend on that width, so
    // this answer still holds.
    const bool list_scrolls = content_h > lay.height - 32;
    if (list_scrolls) {
        lay = reg::chart_layout(avail.x, avail.y, lines_least + ImGui::GetStyle().ScrollbarSize, keep_below, note_w);
    }
    const float W = lay.table;
    // Only a page too narrow for even the least box and table scrolls
    // sideways.
    const float row_w = lay.box + reg::CHART_GAP + W;
    const bool scrolls = row_w > avail.x;
    // The lines are as wide as the list inside its scroll bar; the headings
    // stand over them.
    const float list_h = std::min(lay.height - 32, content_h);
    const float iw = list_scrolls ? W - ImGui::GetStyle().ScrollbarSize : W;
    const reg::ChartColumns cols = reg::chart_columns(iw, widest_value, widest_share);
    if (scrolls) {
        ImGui::BeginChild("##chart_row", ImVec2(avail.x, lay.height + ImGui::GetStyle().ScrollbarSize), false,
                          ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
    }
    // Taken after the outer child may have begun, so that the painting and the origin belong to it
    // and move with its scrolling.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();

    // The chart box.
    const float x0 = origin.x, y0 = origin.y, cx = x0 + lay.centre_x;
    widgets::paint_text(dl, ImVec2(x0 + 16, y0 + 4), spending ? "Spending" : "Income", 15, widgets::MUTED);
    std::vector<double> amounts;
    amounts.reserve(slices.size());
    for (const reg::Slice& s : slices) amounts.push_back(s.value);
    widgets::donut(dl, ImVec2(cx, y0 + lay.centre_y), lay.outer, lay.inner, amounts);
    std::string total = model::money(chart->total);
    ImVec2 ts = widgets::text_size(total, 24, widgets::Family::Semibold);
    widgets::paint_text(dl, ImVec2(cx - ts.x * 0.5f, y0 + lay.total_y - ts.y * 0.5f), total, 24, widgets::HEADING,
                        widgets::Family::Semibold);
    if (negative) {
        const std::string_view text(note);
        // When wrapped, the note splits into "Negative values" and "not charted", the space
        // dropped. Unwrapped, the second part must be given as empty: npos + 1 wraps to 0 and
        // would repeat the whole text.
        const size_t cut = lay.note_wraps ? text.find(" not") : std::string_view::npos;
        float y = y0 + lay.note_y;
        for (std::string_view part : {text.substr(0, cut), cut == std::string_view::npos ? std::string_view()
                                                                                          : text.substr(cut + 1)}) {
            if (part.empty()) continue;
            ImVec2 ns = widgets::text_size(part, 14);
            widgets::paint_text(dl, ImVec2(cx - ns.x * 0.5f, y - ns.y * 0.5f), part, 14, widgets::MUTED);
            y += reg::CHART_NOTE_LINE;
        }
    }

    // The table column.
    const float x = x0 + lay.box + reg::CHART_GAP;
    {
        const float hy = y0 + 13;
        auto head = [&](std::string_view text, float at, bool right) {
            ImVec2 s = widgets::text_size(text, 11.5f);
            widgets::paint_text(dl, ImVec2(right ? at - s.x : at, hy - s.y * 0.5f), text, 11.5f, rgb(0x5A5A5A));
        };
        const float transactions_left = x + cols.count_right - widgets::text_size("TRANSACTIONS", 11.5f).x;
        // In the narrowest page the count's heading may leave no room for it.
        const float category_room = transactions_left - 8 - (x + 34);
        if (category_room >= widgets::text_size("CAT\u2026", 11.5f).x)
            head(widgets::ellipsize("CATEGORY", category_room, 11.5f), x + 34, false);
        head("TRANSACTIONS", x + cols.count_right, true);
        head("VALUE", x + cols.value_right, true);
        head("PERCENT", x + cols.percent_right, true);
        dl->AddLine(ImVec2(x, y0 + 25.5f), ImVec2(x + W, y0 + 25.5f), widgets::LINE, 1.0f);
    }
    // The outer optional tells whether a line was clicked, the inner one what to pick; an empty
    // inner one clears the pick.
    std::optional<std::optional<std::string>> pick;  // set: the new pick
    ImGui::SetCursorScreenPos(ImVec2(x, y0 + 26));
    // Without spacing each line takes exactly 32, which the list's height was reckoned with.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::BeginChild("cat_table", ImVec2(W, list_h), false, ImGuiWindowFlags_NoBackground);
    ImDrawList* tdl = ImGui::GetWindowDrawList();
    if (slices.empty()) {
        ImGui::SetCursorPosY(4);
        widgets::label("Nothing in this view yet.", widgets::BODY, widgets::MUTED);
    }
    const float w = iw;
    for (size_t k = 0; k < slices.size(); ++k) {
        const reg::Slice& s = slices[k];
        // Every line uses the same "##slice" label, so the index is what tells them apart.
        ImGui::PushID(static_cast<int>(k));
        widgets::Response r = widgets::interact("##slice", ImVec2(w, 32));
        ImGui::PopID();
        const float lx = r.min.x, yc = (r.min.y + r.max.y) * 0.5f, right = r.max.x;
        bool picked = chart_pick == s.name;
        if (picked) tdl->AddRectFilled(r.min, r.max, widgets::SELECTION, 3);
        else if (r.hovered) tdl->AddRectFilled(r.min, r.max, rgb(0xF5F5F5), 3);
        tdl->AddCircleFilled(ImVec2(lx + 16, yc), 7, widgets::palette(k), 16);
        auto text = [&](std::string_view t, float at, bool right_aligned, ImU32 colour, float room = 0) {
            std::string shown = room > 0 ? widgets::ellipsize(t, room, 15.5f) : std::string(t);
            ImVec2 sz = widgets::text_size(shown, 15.5f);
            widgets::paint_text(tdl, ImVec2(right_aligned ? at - sz.x : at, yc - sz.y * 0.5f), shown, 15.5f, colour);
        };
        std::string count = fmt::format("{}", s.count);
        float count_w = widgets::text_size(count, 15.5f).x;
        // Room for the name is what the count leaves: 186 - 20 - 34 - 16 = 116. The floor of 20
        // matters because `text` takes a room of 0 or less as no limit and would paint the name
        // over the count.
        text(s.name, lx + 34, false, rgb(0x141414), std::max(cols.count_right - count_w - 34 - 16, 20.0f));
        text(count, lx + cols.count_right, true, rgb(0x141414));
        text(values[k], lx + cols.value_right, true, widgets::amount_colour(s.value));
        const std::string& share = shares[k];
        float sw = widgets::text_size(share, 15.5f).x;
        if (s.value > 0) {
            ImU32 c = widgets::palette(k);
            // Keeps the colour and sets its alpha to 191 of 255, about three quarters, so the dark
            // share stays readable on it.
            ImU32 faded = (c & 0x00FFFFFF) | (191u << 24);
            tdl->AddRectFilled(ImVec2(right - 16 - sw, yc - 12), ImVec2(right - 4, yc + 12), faded, 3);
        }
        text(share, right - 11 - sw, false, rgb(0x141414));
        tdl->AddLine(ImVec2(lx, r.max.y - 0.5f), ImVec2(right, r.max.y - 0.5f), rgb(0xEEEEEE), 1.0f);
        widgets::hover_text_at_pointer(r, "Click to show only this category");
        widgets::hand_cursor_when(r);
        if (r.clicked) {
            // Clicking the picked line again clears the pick.
            if (picked) pick.emplace();
            else pick.emplace(s.name);
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::SetCursorScreenPos(origin);
    // Painting on a draw list takes up no layout space, so this claims the whole row for what
    // follows. When scrolling, its full width gives the outer child its sideways extent, so it
    // must come before that child ends.
    ImGui::Dummy(ImVec2(scrolls ? row_w : avail.x, lay.height));
    if (scrolls) ImGui::EndChild();
    // Applied after the loop, so all lines of this frame are drawn against the same pick.
    if (pick) chart_pick = *pick;
}
