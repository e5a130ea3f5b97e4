// The budget and categories pages: the category-tree cell they share, the
// month's budgets against its actuals, and the category table with its add
// form. What the user asks for while a page is drawn is collected and
// applied after it; the rules themselves are in model/budget.hpp.
#include "app/budget.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/combo.hpp"
#include "app/clicks.hpp"
#include "model/money.hpp"

using widgets::rgb;

namespace {

constexpr ImU32 HEADER = rgb(0x464646);
constexpr ImU32 FIGURE = rgb(0x323232);
constexpr ImU32 WARNING = rgb(0xF08C2E);

// The begin and end form of PushID takes a view that need not end in a null character. The path
// keeps widget ids apart where rows reuse one label such as "##budget", and the caller owes a
// matching PopID.
void push_path_id(std::string_view path) { ImGui::PushID(path.data(), path.data() + path.size()); }

// Text in a table cell, centred on the row of text fields, right-aligned
// in its column when `right`.
void cell_text(std::string_view text, ImU32 colour, bool strong, bool right = false) {
    const widgets::Family family = strong ? widgets::Family::Semibold : widgets::Family::Regular;
    const ImVec2 size = widgets::text_size(text, widgets::BODY, family);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float row = ImGui::GetFrameHeight();
    // With 100 points available, a text 60 wide starts 40 points in. One 120 wide would start 20
    // points left of the cell, so the offset stops at 0 and the text begins at the left edge.
    const float x = right ? at.x + std::max(ImGui::GetContentRegionAvail().x - size.x, 0.0f) : at.x;
    widgets::paint_text(ImGui::GetWindowDrawList(), ImVec2(x, at.y + (row - size.y) * 0.5f), text, widgets::BODY,
                        colour, family);
    // Painting into the draw list moves no cursor and reports no size, so the Dummy reserves the
    // text's width and a full row height. That keeps plain text rows as tall as rows holding a
    // text field.
    ImGui::Dummy(ImVec2(size.x, row));
}

// A header cell: the toolkit's strong text in the header colour.
void header_cell(std::string_view text, bool right = false) { cell_text(text, HEADER, true, right); }

// Measures in the same face and size that cell_text uses when strong, so a column sized from it
// fits its header and its parent rows.
float strong_width(std::string_view text) {
    return widgets::text_size(text, widgets::BODY, widgets::Family::Semibold).x;
}

// A combo box whose closed face shows `preview` as plain text, cut with an
// ellipsis when too long (user texts may hold "##").
bool begin_text_combo(const char* id, std::string_view preview, float width, float popup_max_height) {
    // Draw list and position are taken before BeginCombo. When the list is open, the current
    // window is the popup until EndCombo, and asking afterwards would paint the preview there
    // instead of on the closed face. As with BeginCombo, the caller calls EndCombo only when this
    // returns true.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetFrameHeight();
    ImGui::SetNextItemWidth(width);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0),
                                        ImVec2(FLT_MAX, widgets::whole_entries_height(popup_max_height)));
    // The popup takes its padding when it begins, so the style is pushed just around BeginCombo
    // and popped whether or not the list opened. The entries then draw with the normal style.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                        ImVec2(ImGui::GetStyle().WindowPadding.x, widgets::LIST_PADDING_Y));
    const bool open = ImGui::BeginCombo(id, "", 0);
    ImGui::PopStyleVar();
    // The arrow at the right end is a square of the frame height. With a width of 240, a side
    // padding of 8 and a frame height of 24, the text gets 240 - 16 - 24 = 200 points.
    const float room = width - ImGui::GetStyle().FramePadding.x * 2 - h;
    const std::string shown = widgets::ellipsize(preview, room, widgets::BODY);
    const float th = widgets::text_size(shown, widgets::BODY).y;
    widgets::paint_text(dl, ImVec2(pos.x + ImGui::GetStyle().FramePadding.x, pos.y + (h - th) * 0.5f), shown,
                        widgets::BODY, widgets::TEXT);
    return open;
}

// An entry of a drop-down list drawn as given.
bool text_item(int id, std::string_view text, bool selected) {
    // Every entry has the same hidden label, so the number alone tells entries apart and must
    // differ within one list. The text is painted over the Selectable, which keeps "##" in a name
    // visible and lets two entries read alike.
    ImGui::PushID(id);
    const bool clicked = ImGui::Selectable("##item", selected);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::PopID();
    const float h = widgets::text_size(text, widgets::BODY).y;
    widgets::paint_text(ImGui::GetWindowDrawList(), ImVec2(min.x, (min.y + max.y - h) * 0.5f), text, widgets::BODY,
                        widgets::TEXT);
    return clicked;
}

// Lays out a band's items left to right on its lines: an item that would
// pass the band's right margin starts a further line.
class Flow {
public:
    // Takes its bounds from the cursor, so it is created at the start of the band, before any
    // item. The right margin lies 10 points inside the available width.
    Flow()
        : left_(ImGui::GetCursorScreenPos().x),
          right_(left_ + ImGui::GetContentRegionAvail().x - 10),
          x_(left_),
          y_(ImGui::GetCursorScreenPos().y) {}
    float right() const { return right_; }
    float room() const { return right_ - x_; }
    // Puts the cursor where an item `width` wide goes.
    void place(float width) {
        // An item at the start of a line stays there even if it is too wide, since a further line
        // would give it no more room. With the line from 0 to 400 and x_ at 350, an item 100 wide
        // would end at 450, so it goes to 0 on the next line.
        if (x_ > left_ && x_ + width > right_) {
            x_ = left_;
            y_ += ImGui::GetFrameHeight() + 4;
        }
        place_at(x_);
    }
    // Sets the position with no check against the right margin. A caller that works out its own x,
    // as the right-end buttons do, stays on the current line.
    void place_at(float x) {
        x_ = x;
        ImGui::SetCursorScreenPos(ImVec2(x_, y_));
    }
    // After an item: the next one follows at the item spacing.
    void next() { x_ = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x; }
    // Shifts the next item without drawing anything. A negative amount narrows the item spacing
    // that next() has already added.
    void skip(float points) { x_ += points; }
    // Closes the band's lines.
    void end() {
        // The Dummy covers the last line at the band's full width. ImGui then counts the wrapped
        // lines in the content height and puts whatever follows below them, wherever the last item
        // stood.
        ImGui::SetCursorScreenPos(ImVec2(left_, y_));
        ImGui::Dummy(ImVec2(right_ - left_, ImGui::GetFrameHeight()));
    }

private:
    // Members are initialised in this order, and right_ and x_ are computed from left_, so left_
    // has to stay first.
    float left_, right_, x_, y_;
};

// A button in the accent colour with white text.
bool accent_button(const char* label) {
    // The number given to PopStyleColor must equal the pushes here, or the accent colours leak
    // into later widgets.
    ImGui::PushStyleColor(ImGuiCol_Button, widgets::ACCENT);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgb(0x3A70D2));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, rgb(0x2454A8));
    ImGui::PushStyleColor(ImGuiCol_Border, widgets::ACCENT);
    ImGui::PushStyleColor(ImGuiCol_Text, widgets::WHITE);
    const bool clicked = ImGui::Button(label);
    ImGui::PopStyleColor(5);
    return clicked;
}

// Works on the last submitted item. ImGui reports a disabled item as not hovered unless the flag
// is given, so a hint explaining why a button is disabled needs even_disabled.
void hover_on_item(std::string_view text, bool even_disabled = false) {
    widgets::Response r;
    r.hovered = ImGui::IsItemHovered(even_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0);
    r.min = ImGui::GetItemRectMin();
    r.max = ImGui::GetItemRectMax();
    widgets::hover_text(r, text);
}

// True only in the frame the key goes down, as key repeat is off. Paired with IsItemDeactivated,
// it tells a field left by Enter from one left by Tab or a click.
bool enter_pressed() {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

// One category-tree indent step, to the nearest 1/32 point.
float indent_of(std::string_view path, float extra = 0) {
    // A path at depth 2 gives 44 points, and depth 1 with an extra of 18 gives 40. Whole numbers
    // pass the rounding unchanged; it matters only for a fractional extra.
    return std::round((22.0f * static_cast<float>(model::cat_depth(path)) + extra) * 32.0f) / 32.0f;
}

}  // namespace

// Narrows the spacing first and the columns only after that. The two lists must have the same
// length, with no least width above its wanted one. Take 700 available, 170 for the first column,
// wanted 100, 100, 100, 200, least 90, 80, 80, 120 and spacing 28 down to 12. The sum is 670, the
// spacing falls to 12, and 30 points are still missing out of 130 that can be given. The widths
// become 97, 95, 95 and 181.
budget::ColumnFit budget::fit_columns(float available, float first_wanted, const std::vector<float>& wanted,
                                      const std::vector<float>& least, float spacing, float least_spacing) {
    ColumnFit fit{wanted, spacing};
    float sum = first_wanted;
    float give = 0;
    for (size_t i = 0; i < wanted.size(); ++i) {
        sum += wanted[i];
        give += wanted[i] - least[i];
    }
    // Spaces between the columns and half a space at either end.
    const auto spaces = static_cast<float>(wanted.size() + 1);
    // With 770 available and columns summing to 670, the five spaces get 100 / 5 = 20 points each
    // and no column has to shrink. When the columns alone are too wide the quotient is negative,
    // and least_spacing takes over.
    if (sum + spaces * spacing > available)
        fit.spacing = std::max(least_spacing, std::floor((available - sum) / spaces));
    const float over = sum + spaces * fit.spacing - available;
    if (over > 0 && give > 0) {
        // Each column gives the same share of what it can spare, so one with equal wanted and
        // least widths keeps its size. The cap at 1 stops the shrinking at the least widths, apart
        // from rounding down; the table may then still be wider than the space. Testing give above
        // avoids a division by zero.
        const float t = std::min(1.0f, over / give);
        for (size_t i = 0; i < wanted.size(); ++i)
            fit.widths[i] = std::floor(wanted[i] - t * (wanted[i] - least[i]));
    }
    return fit;
}

budget::FillButtons budget::place_fill_buttons(float remaining, float copy, float fill, float spacing) {
    // With this much room the gap plays no part, because the caller works out the position from
    // the right margin.
    if (remaining >= 412) return {FillButtons::Place::RightEnd, spacing};
    // `remaining` starts one item spacing after the last control, and the
    // two buttons stand one item spacing apart.
    const float gap = std::min(12.0f, std::floor(remaining - copy - fill));
    // The two item spacings cancel, so gap + copy + fill is the whole length to compare with the
    // room. With 380 left, buttons of 190 and 180 and a spacing of 8, the gap is 10 and both fit.
    // With 372 left it would be 2, less than the spacing, so the buttons wrap.
    if (gap >= spacing) return {FillButtons::Place::After, gap};
    return {FillButtons::Place::Wrapped, 12};
}

// ---------------------------------------------------------------- the tree cell

std::string budget::count_label(size_t categories, size_t top_level) {
    // The sizes are unsigned, so a top-level count above the total would wrap to a huge number;
    // the min turns that into 0. For 12 categories with 5 at the top the label reads "12
    // categories (5 top-level, 7 subcategories)".
    const size_t subcategories = categories - std::min(top_level, categories);
    return fmt::format("{} {} ({} top-level, {} {})", categories, categories == 1 ? "category" : "categories",
                       top_level, subcategories, subcategories == 1 ? "subcategory" : "subcategories");
}

// Measures all twelve titles of the year, so the next-month arrow stays under the pointer while
// the user steps through it. Size and face must match those the title is painted with.
float budget::month_label_width(int32_t year) {
    float widest = 0;
    for (uint8_t m = 1; m <= 12; ++m) {
        const std::string t = reports::month_year(model::Date{year, m, 1});
        widest = std::max(widest, widgets::text_size(t, 17, widgets::Family::Semibold).x);
    }
    return widest;
}

// Draws one name cell and reports a click on the arrow or the name of a category with children. It
// changes no fold state itself: the caller records the click, and the set of folded paths changes
// once the table is drawn.
bool budget::tree_name(std::string_view path, bool has_children, bool open) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float row = ImGui::GetFrameHeight();
    const float avail = ImGui::GetContentRegionAvail().x;
    const float spacing = 4;
    const float x = at.x + indent_of(path);
    push_path_id(path);
    ImGui::SetCursorScreenPos(ImVec2(x, at.y + (row - 18) * 0.5f));
    const widgets::Response chevron = widgets::interact("##fold", ImVec2(14, 18), has_children);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (has_children) {
        // A category without children gets no arrow but keeps its 14-point slot, so names at the
        // same depth line up.
        app::chevron(dl, ImVec2((chevron.min.x + chevron.max.x) * 0.5f, (chevron.min.y + chevron.max.y) * 0.5f), open);
        widgets::hand_cursor_when(chevron);
    }

    const std::string_view leaf = model::cat_leaf(path);
    const widgets::Family family = has_children ? widgets::Family::Semibold : widgets::Family::Regular;
    const float label_x = x + 14 + spacing;
    // A deep indent in a narrow column could leave no room, or less than none. The floor of 20
    // points keeps the start of the name visible, even if it then passes the cell's edge.
    const float room = std::max(at.x + avail - label_x, 20.0f);
    const std::string shown = widgets::ellipsize(leaf, room, widgets::BODY, family);
    const ImVec2 size = widgets::text_size(shown, widgets::BODY, family);
    ImGui::SetCursorScreenPos(ImVec2(label_x, at.y));
    const widgets::Response name = widgets::interact("##name", ImVec2(std::max(size.x, 1.0f), row), has_children);
    ImGui::PopID();
    widgets::paint_text(dl, ImVec2(label_x, at.y + (row - size.y) * 0.5f), shown, widgets::BODY, widgets::TEXT, family);
    if (has_children) widgets::hand_cursor_when(name);
    // A subcategory's name tells its whole path on hover; so does a name
    // that had to be cut.
    if (model::cat_depth(path) > 0) widgets::hover_text(name, path);
    else if (shown.size() != leaf.size()) widgets::hover_text(name, leaf);

    // The arrow and the name were placed by hand, so the cursor returns to the cell's corner and
    // one Dummy covers both. The table then sees a single item of full row height.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(label_x + size.x - at.x, row));
    return chevron.clicked || (has_children && name.clicked);
}

// Tests the ancestors from the nearest upwards: for "A:B:C" it looks up "A:B", then "A". The path
// itself is not looked up, so a folded category keeps its own row, where it can be opened again.
bool App::cat_folded_away(std::string_view path) const {
    if (folded_categories.empty()) return false;
    // A colon at position 0 has to end the walk. There pos - 1 would wrap to npos, rfind would
    // search from the end again, and the loop would not finish.
    for (size_t pos = path.rfind(':'); pos != std::string_view::npos;
         pos = pos == 0 ? std::string_view::npos : path.rfind(':', pos - 1)) {
        if (folded_categories.contains(std::string(path.substr(0, pos)))) return true;
    }
    return false;
}

// ---------------------------------------------------------------- figures

std::shared_ptr<const budget::MonthView> App::budget_month_view() {
    // The figures are kept between frames and rebuilt when the stamp is stale, the month differs
    // or the list has another length. Callers get a shared pointer, so the view they draw from
    // stays alive even if the cache is replaced meanwhile.
    budget::Cache& c = budget_cache;
    const model::Date month = model::first_of_month(budget_month);
    // Drawing indexes the figures by list position: a list of another size
    // than they were built for is never read with them, changed or not.
    if (!c.month || !reg_fresh(c.month_stamp) || c.month->first != month ||
        c.month->own_budget.size() != ledger.categories.size()) {
        c.month = std::make_shared<const budget::MonthView>(month_view_now(month));
        c.month_stamp = reg_stamp();
    }
    return c.month;
}

// Kept like the month view, but for today's month, whatever month the budget page shows. That
// month is stored beside the facts, so they are rebuilt when the calendar moves on.
std::shared_ptr<const budget::CategoryFacts> App::category_facts() {
    budget::Cache& c = budget_cache;
    const model::Date month = model::first_of_month(today());
    if (!c.facts || !reg_fresh(c.facts_stamp) || c.facts_month != month ||
        c.facts->uses.size() != ledger.categories.size()) {
        c.facts = std::make_shared<const budget::CategoryFacts>(category_facts_now(month));
        c.facts_stamp = reg_stamp();
        c.facts_month = month;
    }
    return c.facts;
}

// Rewrites the text behind every budget box from the rolled figures. Clearing first drops the
// entries of renamed and deleted categories, since the texts are keyed by path. A zero budget
// becomes an empty text, which lets the "0.00" hint show.
void App::refill_budget_buf() {
    const std::shared_ptr<const budget::MonthView> v = budget_month_view();
    budget_buf.clear();
    for (size_t i = 0; i < ledger.categories.size(); ++i) {
        const double b = v->rolled_budget[i];
        budget_buf[ledger.categories[i].name] = b == 0.0 ? std::string() : reg::two_decimals(b);
    }
    // Records which month the texts belong to. Resetting this value elsewhere is how a change asks
    // for a refill the next time the budget page is drawn.
    budget_buf_month = model::first_of_month(budget_month);
}

// ---------------------------------------------------------------- the budget page

namespace {

// Serves both as the box's width and as the least width of its column, so a narrow page cannot
// make the column smaller than the box.
constexpr float BOX_WIDTH = 90;
// The side margins of the categories table's small buttons.
constexpr float SMALL_PAD = 6;
constexpr float PROGRESS_WIDTH = 200;

}  // namespace

void App::budget() {
    const model::Date month = model::first_of_month(budget_month);
    // An empty budget_buf_month compares unequal to every month, so this one test covers both a
    // change of month and a requested refill.
    if (budget_buf_month != month) refill_budget_buf();
    // The pointer is held for the whole draw because v refers into the view it owns.
    const std::shared_ptr<const budget::MonthView> view_of_month = budget_month_view();
    const budget::MonthView& v = *view_of_month;
    // Rows read the ledger and the view by the same index, so a click or an edit is only noted
    // here. Changing the list while drawing would put the two out of step.
    budget::Requests req;

    widgets::page_title("Budgets", "Plan each category for the month, then watch how you're doing.", std::nullopt);
    widgets::gap(10);

    // The month header.
    widgets::band([&] {
        const model::Date this_month = model::first_of_month(today());
        Flow row;
        const ImGuiStyle& style = ImGui::GetStyle();
        const auto button_width = [&](std::string_view label) {
            return widgets::text_size(label, widgets::BODY).x + style.FramePadding.x * 2;
        };
        row.place(button_width("\u25C0"));
        if (ImGui::Button("\u25C0##prev_month")) req.month = model::add_months(month, -1);
        hover_on_item("Previous month");
        row.next();
        const std::string title = reports::month_year(month);
        const ImVec2 ts = widgets::text_size(title, 17, widgets::Family::Semibold);
        // The arrow after the title is placed by this width, not by the width of the current
        // title.
        const float label_w = budget::month_label_width(month.year);
        row.place(label_w);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float h = ImGui::GetFrameHeight();
        widgets::paint_text(ImGui::GetWindowDrawList(), ImVec2(at.x, at.y + (h - ts.y) * 0.5f), title, 17,
                            widgets::HEADING, widgets::Family::Semibold);
        ImGui::Dummy(ImVec2(label_w, h));
        row.next();
        row.place(button_width("\u25B6"));
        if (ImGui::Button("\u25B6##next_month")) req.month = model::add_months(month, 1);
        hover_on_item("Next month");
        row.next();
        if (month != this_month) {
            row.place(button_width("This month"));
            if (ImGui::Button("This month")) req.month = this_month;
            row.next();
        }
        const char* copy_label = "Copy last month's budget";
        const char* fill_label = "Use last month's actuals";
        const float copy_w = button_width(copy_label);
        const float fill_w = button_width(fill_label);
        // Asked only now because the room left depends on the earlier controls, including the
        // "This month" button that appears only for other months.
        const budget::FillButtons fill_place =
            budget::place_fill_buttons(row.room(), copy_w, fill_w, style.ItemSpacing.x);
        if (fill_place.place == budget::FillButtons::Place::RightEnd) {
            // At the row's right end, the copy button rightmost.
            row.place_at(row.right() - copy_w - style.ItemSpacing.x - fill_w);
            if (ImGui::Button(fill_label)) req.fill = true;
            row.next();
            row.place(copy_w);
            if (ImGui::Button(copy_label)) req.copy = true;
        } else {
            // next() has already added the item spacing, so only the difference to the wanted gap
            // is added. When wrapping was chosen, place() still decides for each button: the copy
            // button may fit on this line while the fill button goes down.
            row.skip(fill_place.gap - style.ItemSpacing.x);
            row.place(copy_w);
            if (ImGui::Button(copy_label)) req.copy = true;
            row.next();
            row.place(fill_w);
            if (ImGui::Button(fill_label)) req.fill = true;
        }
        row.end();
    });
    widgets::gap(10);

    const double left_to_spend = v.planned_spending - v.actual_spending;
    // Sums of floating-point amounts can miss zero by a tiny remainder. The card therefore turns
    // red only below -0.004, which is less than half a cent; the uncategorized note uses the same
    // tolerance.
    const double net = v.actual_income - v.actual_spending;
    widgets::card_row({
        {model::money(v.actual_income), "Income", widgets::GREEN,
         fmt::format("of {} planned", model::money(v.planned_income))},
        {model::money(v.actual_spending), "Spending", widgets::RED,
         fmt::format("of {} budgeted", model::money(v.planned_spending))},
        {model::money(left_to_spend), "Left to spend", left_to_spend < 0 ? widgets::RED : widgets::ACCENT,
         left_to_spend < 0 ? "over budget" : "this month"},
        {model::money(net), "Income minus spending", net < -0.004 ? widgets::RED : widgets::AMOUNT,
         fmt::format("planned {}", model::money(v.planned_income - v.planned_spending))},
    });
    if (std::fabs(v.uncategorized) > 0.004) {
        widgets::label(fmt::format("{} of this month's transactions have no category.", model::money(v.uncategorized)),
                       widgets::BODY, WARNING);
    }
    widgets::gap(10);

    // Only the two tables scroll; the month header and the cards above stay in view. EndChild is
    // owed whatever BeginChild returns.
    ImGui::BeginChild("##budget_scroll", ImVec2(0, 0), false);
    // Draws the table for one kind, and the title in the table's id keeps the expense and income
    // tables apart.
    const auto grid = [&](model::CatKind kind, const char* title) {
        const bool expense = kind == model::CatKind::Expense;
        const budget::MonthView::Totals& total = expense ? v.expense_total : v.income_total;
        const char* remaining_title = expense ? "Remaining" : "Still to come";
        // The figure columns fit their widest text, and are at least 100
        // wide while the page has the room.
        float actual_w = std::max(strong_width("Actual"), strong_width(model::money(total.actual)));
        float remaining_w =
            std::max(strong_width(remaining_title), strong_width(model::money(total.budget - total.actual)));
        // Folded rows are measured too, so the columns do not change width when a category is
        // opened or closed. The strong face is used throughout because parent rows and the totals
        // are drawn in it.
        for (size_t i = 0; i < ledger.categories.size(); ++i) {
            if (ledger.categories[i].kind != kind) continue;
            actual_w = std::max(actual_w, strong_width(model::money(v.rolled_actual[i])));
            remaining_w = std::max(remaining_w, strong_width(model::money(v.rolled_budget[i] - v.rolled_actual[i])));
        }
        // The 170 points only reserve space for the category column, which stretches to whatever
        // the fixed columns leave. When space is short, the progress bar can give the most, from
        // 200 down to 120.
        const budget::ColumnFit fit = budget::fit_columns(
            ImGui::GetContentRegionAvail().x, 170,
            {100, std::max(100.0f, actual_w), std::max(100.0f, remaining_w), PROGRESS_WIDTH},
            {BOX_WIDTH, actual_w, remaining_w, 120}, 28, 12);
        const float bar_w = fit.widths[3];
        // Each cell gets half the spacing on either side, so neighbours stand one full spacing
        // apart. PadOuterX keeps the half at both table ends, which matches the count of spaces in
        // fit_columns.
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(fit.spacing * 0.5f, 3));
        const std::string id = std::string("budget_grid") + title;
        if (ImGui::BeginTable(id.c_str(), 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_PadOuterX)) {
            ImGui::TableSetupColumn("##category", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("##budget", ImGuiTableColumnFlags_WidthFixed, fit.widths[0]);
            ImGui::TableSetupColumn("##actual", ImGuiTableColumnFlags_WidthFixed, fit.widths[1]);
            ImGui::TableSetupColumn("##remaining", ImGuiTableColumnFlags_WidthFixed, fit.widths[2]);
            ImGui::TableSetupColumn("##progress", ImGuiTableColumnFlags_WidthFixed, bar_w);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            header_cell("Category");
            ImGui::TableNextColumn();
            header_cell("Budget");
            ImGui::TableNextColumn();
            header_cell("Actual", true);
            ImGui::TableNextColumn();
            header_cell(remaining_title, true);
            ImGui::TableNextColumn();
            header_cell("Progress");
            for (size_t i = 0; i < ledger.categories.size(); ++i) {
                const model::Category& c = ledger.categories[i];
                if (c.kind != kind || cat_folded_away(c.name)) continue;
                const double b = v.rolled_budget[i];
                const double a = v.rolled_actual[i];
                const bool parent = v.has_children[i] != 0;
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                if (budget::tree_name(c.name, parent, !folded_categories.contains(c.name))) req.fold = c.name;
                ImGui::TableNextColumn();
                push_path_id(c.name);
                ImGui::SetNextItemWidth(BOX_WIDTH);
                // A category with no entry yet starts with an empty text. The box edits this
                // string directly, so typing lasts from frame to frame until the next refill.
                std::string& text = budget_buf[c.name];
                ImGui::InputTextWithHint("##budget", "0.00", &text);
                if (ImGui::IsItemDeactivated()) {
                    // Committed when the box lets go of the keyboard, and
                    // only when the amount differs from the budget shown.
                    if (std::optional<double> typed = model::parse_money(text); typed && std::fabs(*typed - b) > 0.004)
                        req.commits.emplace_back(c.name, *typed);
                }
                hover_on_item(parent ? "This category's budget, including its subcategories"
                                     : "This category's budget for the month");
                ImGui::PopID();
                ImGui::TableNextColumn();
                cell_text(model::money(a), widgets::TEXT, parent, true);
                ImGui::TableNextColumn();
                // A negative remainder is a warning only for expenses. For income it means that
                // more came in than was planned.
                cell_text(model::money(b - a), expense && b - a < 0 ? widgets::RED : FIGURE, parent, true);
                ImGui::TableNextColumn();
                // Centres the 16-point bar: in a row 24 high it moves down by 4.
                ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (ImGui::GetFrameHeight() - 16) * 0.5f);
                widgets::progress(a, b, expense, bar_w);
            }
            // The totals come from the view, since adding up the rows would count a subcategory
            // once by itself and again in its parent's rolled figure.
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            cell_text("Total", widgets::TEXT, true);
            ImGui::TableNextColumn();
            cell_text(model::money(total.budget), widgets::TEXT, true);
            ImGui::TableNextColumn();
            cell_text(model::money(total.actual), widgets::TEXT, true, true);
            ImGui::TableNextColumn();
            cell_text(model::money(total.budget - total.actual), widgets::TEXT, true, true);
            ImGui::TableNextColumn();
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (ImGui::GetFrameHeight() - 16) * 0.5f);
            widgets::progress(total.actual, total.budget, expense, bar_w);
            ImGui::EndTable();
        }
        // Stands outside the table's block because the padding was pushed before BeginTable, which
        // may return false.
        ImGui::PopStyleVar();
    };
    widgets::panel("Expenses", [&] { grid(model::CatKind::Expense, "Expenses"); });
    widgets::gap(10);
    widgets::panel("Income", [&] { grid(model::CatKind::Income, "Income"); });
    widgets::gap(10);
    ImGui::EndChild();

    apply_budget_requests(req);
}

void App::apply_budget_requests(const budget::Requests& req) {
    // Everything asked for in this frame acts on the month it was asked on;
    // a change of month shows from the next frame.
    const model::Date month = model::first_of_month(budget_month);
    // Resetting budget_buf_month makes the next draw rewrite the boxes from the new budgets;
    // without it they would go on showing the old texts.
    if (req.copy) {
        status = budget::copy_last_month(ledger, month);
        mark_budgets_changed();
        budget_buf_month.reset();
    }
    if (req.fill) {
        status = budget::fill_from_actuals(ledger, month, month_actuals(model::add_months(month, -1)));
        mark_budgets_changed();
        budget_buf_month.reset();
    }
    // Toggles the fold: erase returns 0 when the path was not folded, and only then is it
    // inserted.
    if (req.fold && !folded_categories.erase(*req.fold)) folded_categories.insert(*req.fold);
    // When several boxes commit in one frame, the status line keeps the message of the last one.
    for (const auto& [path, typed] : req.commits) status = budget::commit_budget(ledger, month, path, typed);
    // One refill serves all the commits. It also renews the parents' boxes, whose rolled amounts
    // may have changed, and shows the typed amounts with two decimals.
    if (!req.commits.empty()) {
        mark_budgets_changed();
        budget_buf_month.reset();
    }
    // Comes last, and the next draw finds budget_buf_month different from the new month and
    // refills the boxes.
    if (req.month) budget_month = model::first_of_month(*req.month);
}

// ---------------------------------------------------------------- the categories page

void App::add_category_now() {
    const budget::AddOutcome out =
        budget::add_category(ledger, new_category_name, new_category_parent, new_category_kind);
    status = out.status;
    // A refused name stays in the field so that it can be corrected.
    if (!out.added) return;
    // Opens the parent, which would otherwise hide the new row. Parent and kind stay chosen in the
    // form, so several subcategories can be added in a row.
    if (new_category_parent) folded_categories.erase(*new_category_parent);
    new_category_name.clear();
    mark_categories_changed();
    budget_buf_month.reset();
}

void App::categories() {
    widgets::page_title("Categories",
                        "Categories and their subcategories group your income and spending for budgets and reports.",
                        std::nullopt);
    widgets::gap(10);

    // The add form.
    bool add = false;
    widgets::band([&] {
        Flow row;
        row.place(220);
        ImGui::SetNextItemWidth(220);
        ImGui::InputTextWithHint("##new_category", new_category_parent ? "New subcategory name" : "New category name",
                                 &new_category_name);
        // Enter adds; Tab or a click elsewhere only leaves the field. After
        // an add the field keeps the keyboard for the next name.
        if (ImGui::IsItemDeactivated() && enter_pressed()) {
            add = true;
            // The offset of -1 means the widget just submitted, the name field. Left at 0, the
            // focus would go to the next one.
            ImGui::SetKeyboardFocusHere(-1);
        }
        row.next();
        row.place(widgets::text_size("under", widgets::BODY).x);
        ImGui::AlignTextToFramePadding();
        widgets::label("under", widgets::BODY, widgets::MUTED);
        row.next();
        row.place(240);
        if (begin_text_combo("##newcatparent", new_category_parent ? *new_category_parent : "(top level)", 240, 420)) {
            int id = 0;
            if (text_item(id++, "(top level: a new category)", !new_category_parent)) new_category_parent.reset();
            ImGui::Separator();
            for (const model::Category& c : ledger.categories) {
                // Four spaces for each level show the tree in the flat list. Leaf names can repeat
                // under different parents, which is why the entries are told apart by a running
                // number.
                const std::string entry =
                    std::string(4 * model::cat_depth(c.name), ' ') + std::string(model::cat_leaf(c.name));
                if (text_item(id++, entry, new_category_parent == c.name)) new_category_parent = c.name;
            }
            ImGui::EndCombo();
        }
        row.next();
        std::optional<model::CatKind> parent_kind;
        if (new_category_parent) parent_kind = ledger.category_kind(*new_category_parent);
        // A subcategory takes its parent's kind, so the choice is overwritten in every frame while
        // a parent with a known kind is selected, and the kind box is disabled to match.
        if (parent_kind) new_category_kind = *parent_kind;
        row.place(100);
        ImGui::BeginDisabled(parent_kind.has_value());
        ImGui::SetNextItemWidth(100);
        const char* kind_label = new_category_kind == model::CatKind::Expense ? "Expense" : "Income";
        if (widgets::begin_plain_combo("##newcatkind", kind_label)) {
            if (ImGui::Selectable("Expense", new_category_kind == model::CatKind::Expense))
                new_category_kind = model::CatKind::Expense;
            if (ImGui::Selectable("Income", new_category_kind == model::CatKind::Income))
                new_category_kind = model::CatKind::Income;
            ImGui::EndCombo();
        }
        ImGui::EndDisabled();
        row.next();
        const char* add_label = new_category_parent ? "Add Subcategory" : "Add Category";
        row.place(widgets::text_size(add_label, widgets::BODY).x + 2 * ImGui::GetStyle().FramePadding.x);
        if (accent_button(add_label)) add = true;
        row.end();
    });
    // Adds before the facts are fetched and n is read, so the table below already works with the
    // longer list.
    if (add) add_category_now();
    widgets::gap(10);

    const std::shared_ptr<const budget::CategoryFacts> facts_kept = category_facts();
    const budget::CategoryFacts& facts = *facts_kept;
    const size_t n = ledger.categories.size();
    widgets::label(budget::count_label(n, facts.top_level), widgets::BODY, widgets::MUTED);
    widgets::gap(4);

    budget::CategoryRequests req;
    ImGui::BeginChild("##categories_scroll", ImVec2(0, 0), false);
    // Column widths: the kind, count and amount columns fit their widest
    // text (at least 90 while the page has the room), the buttons their row.
    const ImGuiStyle& style = ImGui::GetStyle();
    const auto small_w = [&](const char* label) {
        return widgets::text_size(label, widgets::BODY).x + 2 * SMALL_PAD;
    };
    // These widths use SMALL_PAD, the same side margin that is pushed when the buttons are drawn;
    // the two must change together. Three buttons have two item spacings between them.
    const float buttons_w = small_w("Rename") + small_w("+ Subcategory") + small_w("Delete") + 2 * style.ItemSpacing.x;
    float kind_w = std::max(strong_width("Type"), widgets::text_size("Expense", widgets::BODY).x);
    float uses_w = std::max(strong_width("Uses"), widgets::text_size("Unused", widgets::BODY).x);
    float amount_w = strong_width("This month");
    // Folded categories count as well, which keeps the columns still when the tree is opened or
    // closed. These cells are drawn in the regular face and so are measured in it.
    for (size_t i = 0; i < n; ++i) {
        amount_w = std::max(amount_w, widgets::text_size(model::money(facts.month_amount[i]), widgets::BODY).x);
        uses_w = std::max(uses_w, widgets::text_size(fmt::format("{}", facts.uses[i]), widgets::BODY).x);
    }
    // The button column has the same wanted and least width, so only the other three give way when
    // the page is narrow.
    const budget::ColumnFit fit = budget::fit_columns(
        ImGui::GetContentRegionAvail().x, 170,
        {std::max(90.0f, kind_w), std::max(90.0f, uses_w), std::max(90.0f, amount_w), buttons_w},
        {kind_w, uses_w, amount_w, buttons_w}, 28, 12);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(fit.spacing * 0.5f, 3));
    if (ImGui::BeginTable("cats_tree", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_PadOuterX)) {
        ImGui::TableSetupColumn("##name", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("##type", ImGuiTableColumnFlags_WidthFixed, fit.widths[0]);
        ImGui::TableSetupColumn("##uses", ImGuiTableColumnFlags_WidthFixed, fit.widths[1]);
        ImGui::TableSetupColumn("##month", ImGuiTableColumnFlags_WidthFixed, fit.widths[2]);
        ImGui::TableSetupColumn("##buttons", ImGuiTableColumnFlags_WidthFixed, fit.widths[3]);
        ImGui::TableNextRow();
        for (const char* h : {"Name", "Type", "Uses"}) {
            ImGui::TableNextColumn();
            header_cell(h);
        }
        ImGui::TableNextColumn();
        header_cell("This month", true);
        ImGui::TableNextColumn();
        for (size_t i = 0; i < n; ++i) {
            const model::Category& c = ledger.categories[i];
            if (cat_folded_away(c.name)) continue;
            const bool parent = facts.has_children[i] != 0;
            const uint64_t uses = facts.uses[i];
            // The rename in progress is held as the category's path and the text being edited, so
            // at most one path at a time shows the field.
            const bool renaming = category_rename && category_rename->first == c.name;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            push_path_id(c.name);
            if (renaming) {
                // The extra 18 points are the 14-point arrow slot and the 4 points after it in
                // tree_name, so the field starts where the name stood.
                ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent_of(c.name, 18));
                // Within the Name column, which a narrow window makes
                // narrower than the box: past it the box would run under
                // the Type column.
                ImGui::SetNextItemWidth(std::clamp(ImGui::GetContentRegionAvail().x, 1.0f, 200.0f));
                // A rename just started types into the field at once.
                if (category_rename_focus) {
                    // Called before the field because it aims at the next widget. The flag is
                    // cleared at once; left set, it would pull the keyboard back in every frame.
                    ImGui::SetKeyboardFocusHere();
                    category_rename_focus = false;
                }
                ImGui::InputText("##rename", &category_rename->second);
                // Enter saves, as the Save button does.
                if (ImGui::IsItemDeactivated() && enter_pressed())
                    req.rename_commit.emplace(c.name, budget::clean_name(category_rename->second));
                // Escape gives the old name back and leaves the rename, as Cancel does.
                if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
                    req.rename_cancel = true;
            } else if (budget::tree_name(c.name, parent, !folded_categories.contains(c.name))) {
                req.fold = c.name;
            }
            ImGui::TableNextColumn();
            cell_text(c.kind == model::CatKind::Expense ? "Expense" : "Income", widgets::TEXT, false);
            ImGui::TableNextColumn();
            if (uses > 0) cell_text(fmt::format("{}", uses), widgets::ACCENT, false);
            else cell_text("Unused", widgets::MUTED, false);
            ImGui::TableNextColumn();
            cell_text(model::money(facts.month_amount[i]), widgets::TEXT, false, true);
            ImGui::TableNextColumn();
            if (renaming) {
                if (ImGui::Button("Save") && category_rename)
                    req.rename_commit.emplace(c.name, budget::clean_name(category_rename->second));
                ImGui::SameLine();
                if (ImGui::Button("Cancel")) req.rename_cancel = true;
            } else {
                // Small buttons, centred on the row.
                ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (ImGui::GetFrameHeight() - ImGui::GetFontSize()) * 0.5f);
                ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(SMALL_PAD, style.FramePadding.y));
                if (ImGui::SmallButton("Rename")) req.rename_start = c.name;
                ImGui::SameLine();
                if (ImGui::SmallButton("+ Subcategory")) req.add_under = c.name;
                hover_on_item("Add a subcategory under this one");
                ImGui::SameLine();
                // A category can go only when nothing uses it and it has no subcategories. For a
                // parent the hint names the subcategories first, even if the category is also in
                // use.
                const bool can_delete = uses == 0 && !parent;
                ImGui::BeginDisabled(!can_delete);
                if (widgets::delete_click(ImGui::SmallButton("Delete"))) req.remove = c.name;
                ImGui::EndDisabled();
                if (!can_delete)
                    hover_on_item(parent ? "Delete its subcategories first" : "Only unused categories can be deleted", true);
                ImGui::PopStyleVar();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();

    apply_category_requests(req);
}

void App::apply_category_requests(const budget::CategoryRequests& req) {
    if (req.fold && !folded_categories.erase(*req.fold)) folded_categories.insert(*req.fold);
    if (req.add_under) {
        // Puts the category into the add form as the parent; the form takes over its kind the next
        // time it is drawn.
        new_category_parent = *req.add_under;
        status = fmt::format("Type the new subcategory's name at the top; it goes under {}.", *req.add_under);
    }
    if (req.rename_start) {
        // Starts from the last part of the path, since a rename changes only that. Starting one
        // while another is open replaces it and drops its text.
        category_rename.emplace(*req.rename_start, std::string(model::cat_leaf(*req.rename_start)));
        category_rename_focus = true;
    }
    if (req.rename_cancel) {
        category_rename.reset();
        category_rename_focus = false;
    }
    if (req.rename_commit) {
        // Path and new name come from the request, so they do not depend on category_rename, which
        // is reset further down.
        const auto& [old_path, name] = *req.rename_commit;
        budget::RenameOutcome out = budget::rename_category(ledger, old_path, name);
        status = out.status;
        // A refused rename has no new path: the status tells the outcome, and the field stays open
        // with its text.
        if (out.new_path) {
            // Folds are stored by path, so the entry moves to the new path and a folded category
            // stays folded under its new name.
            if (folded_categories.erase(old_path)) folded_categories.insert(*out.new_path);
            category_rename.reset();
            mark_changed();
            // The budget texts are keyed by path too, and are rebuilt under the new one.
            budget_buf_month.reset();
        }
    }
    if (req.remove) {
        status = budget::delete_category(ledger, *req.remove);
        mark_categories_changed();
        budget_buf_month.reset();
    }
}
