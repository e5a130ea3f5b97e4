/*
 * Draws the program's controls, cards, charts and calendar on top of Dear ImGui, with most text
 * measured and painted by hand in a chosen font and size. A clickable control usually goes through
 * interact(), which lays an invisible button at the cursor and returns its rectangle and pointer
 * state; the control then paints over that rectangle, and the caller acts on the returned
 * Response. Text painted straight into the draw list takes no room in the layout, so a Dummy or
 * the invisible button has to claim it. The fonts must be set up through setup_style() before text
 * is measured. Little outlives a frame: the toolkit itself keeps the open pop-ups and the
 * calendar's month on view.
 */
#include "app/widgets.hpp"
#include "app/clicks.hpp"

#include "app/combo.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "model/ledger.hpp"
#include "model/money.hpp"

namespace widgets {

// donut() indexes this array directly with the `i % 12` that donut_slices() stores, so a change in
// the number of colours has to be made there and in palette() too.
const ImU32 PALETTE[12] = {rgb(0x66BB6A), rgb(0x7B83EB), rgb(0xC58AF9), rgb(0xF4A259), rgb(0x4AA3DF), rgb(0xEE7FA0),
                           rgb(0x7EDCE2), rgb(0xF2F27A), rgb(0x5C6BC0), rgb(0xB5C95A), rgb(0xE57373), rgb(0x9E9E9E)};

// Wraps round, so a list longer than the palette repeats its colours: index 12 has the colour of
// index 0 again.
ImU32 palette(size_t i) { return PALETTE[i % 12]; }

// The limit lies a little below zero so that the residue of floating-point sums, say -0.001, isn't
// painted as a negative amount, while a single cent, -0.01, is red.
ImU32 amount_colour(double amount) { return amount < -0.004 ? RED : AMOUNT; }

// The fonts come first because apply_style() takes body_font() as the toolkit's default font.
void setup_style() {
    setup_fonts(ImGui::GetIO().Fonts);
    apply_style();
}

void apply_style() {
    ImGui::GetIO().FontDefault = body_font();
    // Fills the whole colour table, so it has to run before the single colours below are set, or
    // it would overwrite them.
    ImGui::StyleColorsLight();
    ImGuiStyle& s = ImGui::GetStyle();
    s.ItemSpacing = ImVec2(8, 6);
    s.FramePadding = ImVec2(10, 6);  // 14-point text in 26-point widgets
    s.FrameRounding = 4;
    s.FrameBorderSize = 1;
    s.PopupRounding = 6;
    s.PopupBorderSize = 1;
    s.WindowBorderSize = 0;
    s.WindowRounding = 0;
    // With no padding by default, pages paint up to the window's edge, and each pop-up that wants
    // margins (hover texts, pick lists, the calendar) pushes its own before it begins.
    s.WindowPadding = ImVec2(0, 0);
    s.ScrollbarRounding = 4;
    s.ScrollbarSize = 10;
    s.GrabRounding = 4;
    s.TabRounding = 4;
    s.ChildBorderSize = 0;
    s.ItemInnerSpacing = ImVec2(6, 4);
    ImVec4* c = s.Colors;
    // Splits 0xRRGGBB into the toolkit's 0 to 1 floats: 0xD3E3FA gives 211, 227 and 250 over 255,
    // about 0.83, 0.89 and 0.98.
    auto v = [](uint32_t hex, float a = 1.0f) {
        return ImVec4(((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f, a);
    };
    c[ImGuiCol_Text] = v(0x191919);
    c[ImGuiCol_TextDisabled] = v(0xAFAFAF);
    c[ImGuiCol_WindowBg] = v(0xFFFFFF);
    // Fully transparent, so a child window shows whatever its parent painted beneath it.
    c[ImGuiCol_ChildBg] = v(0xFFFFFF, 0);
    c[ImGuiCol_PopupBg] = v(0xFFFFFF);
    c[ImGuiCol_Border] = v(0xC8C8C8);
    c[ImGuiCol_FrameBg] = v(0xFFFFFF);
    c[ImGuiCol_FrameBgHovered] = v(0xFFFFFF);
    c[ImGuiCol_FrameBgActive] = v(0xFFFFFF);
    c[ImGuiCol_Button] = v(0xFFFFFF);
    c[ImGuiCol_ButtonHovered] = v(0xF5F5F5);
    c[ImGuiCol_ButtonActive] = v(0xE6E6E6);
    c[ImGuiCol_Header] = v(0xD3E3FA);
    c[ImGuiCol_HeaderHovered] = v(0xE4E4E4);
    c[ImGuiCol_HeaderActive] = v(0xD3E3FA);
    c[ImGuiCol_CheckMark] = v(0x2B62C4);
    c[ImGuiCol_TextSelectedBg] = v(0xD3E3FA);
    c[ImGuiCol_Separator] = v(0xDDDDDD);
    c[ImGuiCol_TableRowBgAlt] = v(0xF6F6F6);
    c[ImGuiCol_NavHighlight] = v(0x2B62C4, 0.6f);
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 100.0f / 255.0f);
    c[ImGuiCol_ScrollbarBg] = v(0xFFFFFF, 0);
    c[ImGuiCol_ScrollbarGrab] = v(0xC8C8C8);
    c[ImGuiCol_ScrollbarGrabHovered] = v(0xAFAFAF);
    c[ImGuiCol_ScrollbarGrabActive] = v(0x999999);
}

// ---------------------------------------------------------------- text

ImVec2 text_size(std::string_view text, float size, Family family) {
    ImFont* f = font(family, size);
    // FLT_MAX and a wrap width of 0 turn wrapping off, though a line break in the text still adds
    // a line to the height. The end is passed because a string_view needn't finish with a zero
    // byte.
    return f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

// Uses the same font lookup as text_size(), so a text measured there with the same size and family
// lands where the caller reckoned. The cursor doesn't move.
void paint_text(ImDrawList* dl, ImVec2 pos, std::string_view text, float size, ImU32 colour, Family family) {
    dl->AddText(font(family, size), size, pos, colour, text.data(), text.data() + text.size());
}

// Returns the text unchanged when it fits, else the longest prefix that leaves room for the dots.
// With 50 points and dots 8 wide, the prefix may take 42. When not even the first character fits,
// the result is the dots alone, even if they are wider than `max_width`.
std::string ellipsize(std::string_view text, float max_width, float size, Family family) {
    if (text_size(text, size, family).x <= max_width) return std::string(text);
    const std::string_view dots = "\u2026";
    float dots_w = text_size(dots, size, family).x;
    ImFont* f = font(family, size);
    // Longest prefix (on a character boundary) that fits with the dots.
    size_t best = 0;
    float w = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned int cp;
        int n = ImTextCharFromUtf8(&cp, text.data() + i, text.data() + text.size());
        // A length of zero would leave `i` where it is and the loop would never end.
        if (n <= 0) break;
        // The font gives advances at its own loaded size, so they are scaled to the size drawn: a
        // font loaded at 28 and drawn at 14 halves them.
        float adv = f->GetCharAdvance(static_cast<ImWchar>(cp)) * size / f->FontSize;
        if (w + adv + dots_w > max_width) break;
        w += adv;
        i += static_cast<size_t>(n);
        best = i;
    }
    return std::string(text.substr(0, best)) + std::string(dots);
}

// The toolkit has already moved the cursor one item spacing past the last item. Taking that off
// first makes the distance exactly `points`: with a spacing of 6, gap(10) moves the cursor 4
// further.
void gap(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + points); }

void label(std::string_view text, float size, ImU32 colour, Family family) {
    ImGui::PushFont(font(family, size));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // Unlike paint_text() this is a toolkit item, so it moves the cursor. The unformatted call
    // also keeps a percent sign in the text from being read as a format.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void wrapped(std::string_view text, float size, ImU32 colour, float width, Family family) {
    ImGui::PushFont(font(family, size));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // A width of zero or less means all the room left on the line.
    float w = width > 0 ? width : ImGui::GetContentRegionAvail().x;
    // The wrap position is an x inside the window and not a width, hence the cursor's own x is
    // added.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

namespace {
constexpr float COL_HEADER_SIZE = 10.5f;
constexpr float COL_HEADER_SPACING = 0.9f;
}  // namespace

std::vector<float> col_header_glyph_offsets(std::string_view text) {
    // Every glyph on a whole pixel: the toolkit floors each glyph's start,
    // so fractional steps of letter spacing would leave uneven gaps
    // ("DAT E"). Each step is the advance and the spacing, rounded.
    ImFont* f = font(Family::Regular, COL_HEADER_SIZE);
    // Holds one start per character and then the end of the last step, so n characters give n + 1
    // entries and an empty text gives the single entry 0. col_header_width() relies on that extra
    // entry.
    std::vector<float> out;
    float x = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned int cp;
        int n = ImTextCharFromUtf8(&cp, text.data() + i, text.data() + text.size());
        if (n <= 0) break;
        out.push_back(x);
        // With an advance of 7.3 the first step is 8.2, rounded to 8, and the next start is 8 +
        // 8.2, rounded to 16.
        x = std::round(x + f->GetCharAdvance(static_cast<ImWchar>(cp)) * COL_HEADER_SIZE / f->FontSize +
                       COL_HEADER_SPACING);
        i += static_cast<size_t>(n);
    }
    out.push_back(x);
    return out;
}

float col_header_width(std::string_view text) {
    std::vector<float> at = col_header_glyph_offsets(text);
    // The last glyph's advance, without spacing after it.
    return at.size() > 1 ? at.back() - COL_HEADER_SPACING : 0.0f;
}

std::string col_header_cut(std::string_view text, float max_width) {
    if (col_header_width(text) <= max_width) return std::string(text);
    // The longest prefix, on a character boundary, that fits with the dots.
    std::string best = "\u2026";
    // Each candidate is measured together with its dots, because col_header_width() rounds at
    // every glyph and the widths of two parts needn't add up to the width of the whole. If no
    // character fits, the dots alone are returned.
    for (size_t i = 0; i < text.size();) {
        unsigned int cp;
        int n = ImTextCharFromUtf8(&cp, text.data() + i, text.data() + text.size());
        if (n <= 0) break;
        i += static_cast<size_t>(n);
        std::string candidate = std::string(text.substr(0, i)) + "\u2026";
        if (col_header_width(candidate) > max_width) break;
        best = std::move(candidate);
    }
    return best;
}

void paint_col_header(ImDrawList* dl, ImVec2 pos, std::string_view text, ImU32 colour) {
    ImFont* f = font(Family::Regular, COL_HEADER_SIZE);
    std::vector<float> at = col_header_glyph_offsets(text);
    // The offsets are whole numbers, so rounding the origin is what puts every glyph on a whole
    // pixel.
    const float x0 = std::round(pos.x), y = std::round(pos.y);
    size_t k = 0;
    // `i` counts bytes and `k` characters: an accented letter of two bytes moves `i` by 2 but `k`
    // by 1, and the offsets are stored per character.
    for (size_t i = 0; i < text.size(); ++k) {
        unsigned int cp;
        int n = ImTextCharFromUtf8(&cp, text.data() + i, text.data() + text.size());
        if (n <= 0) break;
        dl->AddText(f, COL_HEADER_SIZE, ImVec2(x0 + at[k], y), colour, text.data() + i, text.data() + i + n);
        i += static_cast<size_t>(n);
    }
}

void col_header(std::string_view text, ImU32 colour) {
    ImVec2 pos = ImGui::GetCursorScreenPos();
    float h = font(Family::Regular, COL_HEADER_SIZE)->FontSize * COL_HEADER_SIZE /
              font(Family::Regular, COL_HEADER_SIZE)->FontSize;
    paint_col_header(ImGui::GetWindowDrawList(), pos, text, colour);
    // Claims the painted text's room in the layout, since painting alone leaves the cursor where
    // it was.
    ImGui::Dummy(ImVec2(col_header_width(text), h));
}

// ---------------------------------------------------------------- money

std::string money_whole(double amount) {
    double whole = std::round(amount);  // halves away from zero
    std::string s = model::money(whole);
    // The amount is already whole, so cutting the cents loses nothing: 1234.5 has become 1235
    // before it is formatted. A text that doesn't end in \".00\" is left as it is.
    if (s.size() > 2 && s.size() >= 3 && s.compare(s.size() - 3, 3, ".00") == 0) s.resize(s.size() - 3);
    return s;
}

std::string signed_money(double amount) { return model::signed_money(amount); }

std::string num(double amount) {
    std::string s = model::money(amount);
    // Removes just the dollar sign, wherever it stands, so a sign in front of it stays.
    size_t dollar = s.find('$');
    if (dollar != std::string::npos) s.erase(dollar, 1);
    return s;
}

std::string counted(size_t n, std::string_view one, std::string_view many) {
    // Zero takes the plural: with \"row\" and \"rows\", 0 gives \"0 rows\" and 1 gives \"1 row\".
    return fmt::format("{} {}", n, n == 1 ? one : many);
}

std::string tree_label(std::string_view path) { return model::tree_label(path); }

// ---------------------------------------------------------------- interaction

Response interact(const char* id, ImVec2 size, bool enabled) {
    // The item is placed at the cursor and moves it on like any other. A disabled item still
    // reports its rectangle and hover, so that a hover text can show on it, but its click flags
    // keep their defaults; controls that light up under the pointer must therefore check `enabled`
    // themselves.
    Response r;
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // The toolkit asserts on an invisible button with a zero side, which an empty label or a page
    // without room could produce.
    size.x = std::max(size.x, 1.0f);
    size.y = std::max(size.y, 1.0f);
    // A click is a press and a release over the item, as buttons count it.
    bool pressed =
        ImGui::InvisibleButton(id, size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    r.min = pos;
    r.max = ImVec2(pos.x + size.x, pos.y + size.y);
    r.hovered = ImGui::IsItemHovered();
    if (enabled) {
        const ImGuiIO& io = ImGui::GetIO();
        // `pressed` is true for either mouse button, so the button released in this frame tells a
        // left click from a right one.
        r.clicked = pressed && io.MouseReleased[ImGuiMouseButton_Left];
        r.secondary_clicked = pressed && io.MouseReleased[ImGuiMouseButton_Right];
        // This turns true on the second press, before the release that counts as the second click,
        // so a double click is seen a little earlier than the `clicked` that belongs to it.
        r.double_clicked = r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    }
    return r;
}

namespace {

// The inner margins of a hover text: the menus' vertical one, and room
// enough at the sides that descenders and the last letter clear the border.
const ImVec2 TOOLTIP_PADDING(8, 6);
// Between a hover text and its control, and a window edge.
constexpr float TOOLTIP_GAP = 4;

// Has to run between BeginTooltip() and EndTooltip(), because the wrap position is taken from the
// tooltip window's own cursor. A wrap width of zero breaks lines only at the text's own line
// breaks.
void tooltip_body(std::string_view text, float wrap_width) {
    ImGui::PushFont(font(Family::Regular, BODY));
    if (wrap_width > 0) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (wrap_width > 0) ImGui::PopTextWrapPos();
    ImGui::PopFont();
}

}  // namespace

void tooltip_for(ImVec2 min, ImVec2 max, std::string_view text, float wrap_width) {
    if (text.empty()) return;
    ImFont* f = font(Family::Regular, BODY);
    // The window's size must be known before it opens in order to choose its place, so the text is
    // measured here with the same font and wrap width that tooltip_body() uses.
    const ImVec2 ts = f->CalcTextSizeA(BODY, FLT_MAX, wrap_width, text.data(), text.data() + text.size());
    // Rounds the text's width up as the toolkit does when it lays text out, so that the size
    // reckoned here agrees with the window's: 40.2 becomes 41, and 57 with the padding.
    const ImVec2 size(std::floor(ts.x + 0.99999f) + TOOLTIP_PADDING.x * 2, ts.y + TOOLTIP_PADDING.y * 2);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Lines up with the control's left edge unless that would run off the right side: in a window
    // 1280 wide, a 200-point text for a control at 1150 moves to 1076. The outer limit comes last,
    // so a text wider than the window still shows its beginning.
    const float x = std::max(std::min(min.x, display.x - size.x - TOOLTIP_GAP), TOOLTIP_GAP);
    float y = max.y + TOOLTIP_GAP;
    // Goes above the control only when there is no room below and enough above. In a window 800
    // high, a 26-point text for a control from 760 to 780 would end at 810, past 796, so it starts
    // at 730. When neither side has room it stays below.
    if (y + size.y > display.y - TOOLTIP_GAP && min.y - TOOLTIP_GAP - size.y >= TOOLTIP_GAP) {
        y = min.y - TOOLTIP_GAP - size.y;
    }
    ImGui::SetNextWindowPos(ImVec2(std::round(x), std::round(y)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, TOOLTIP_PADDING);
    ImGui::BeginTooltip();
    tooltip_body(text, wrap_width);
    ImGui::EndTooltip();
    ImGui::PopStyleVar();
}

void tooltip(std::string_view text, float wrap_width) {
    if (text.empty()) return;
    // The padding is read when the tooltip window begins, so it has to be pushed before that. No
    // position is set here, which leaves the text beside the pointer.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, TOOLTIP_PADDING);
    ImGui::BeginTooltip();
    tooltip_body(text, wrap_width);
    ImGui::EndTooltip();
    ImGui::PopStyleVar();
}

float spinner_angle(double time) {
    // The time is cut down to the start of its step before it is turned into an angle at 6 radians
    // a second, so frames within one step get the same value and look alike.
    return static_cast<float>(std::floor(time * SPINNER_STEPS_PER_SECOND) / SPINNER_STEPS_PER_SECOND * 6.0);
}

double spinner_wait(double time) {
    // The moment the next step of spinner_angle() begins, counted in the same steps. At the exact
    // start of a step the wait is a whole step.
    const double next = (std::floor(time * SPINNER_STEPS_PER_SECOND) + 1) / SPINNER_STEPS_PER_SECOND;
    // Rounding may bring the difference down to nothing, and the lower limit keeps the wait above
    // zero.
    return std::max(next - time, 0.001);
}

bool delete_click(bool clicked) {
    const ImGuiIO& io = ImGui::GetIO();
    // The toolkit counts the clicks of a burst from its press on, and keeps
    // the count through the release that makes a button's click.
    const bool pointer_now = io.MouseDown[ImGuiMouseButton_Left] || io.MouseReleased[ImGuiMouseButton_Left];
    // The second click of a double click has a count of 2 and is refused. A button that arms on
    // one click and deletes on the next, like the register's, thus needs two separate clicks.
    const bool repeated = pointer_now && io.MouseClickedLastCount[ImGuiMouseButton_Left] > 1;
    return clicked && !repeated;
}

void hover_text(const Response& r, std::string_view text) {
    if (!r.hovered || text.empty()) return;
    tooltip_for(r.min, r.max, text);
}

void hover_text_at_pointer(const Response& r, std::string_view text) {
    // Meant for items as wide as the page, such as the rows of hbars(), where a text set at the
    // item's left edge could be far from the pointer.
    if (r.hovered) tooltip(text);
}

void hand_cursor_when(const Response& r) {
    // A disabled item also reports hover, so controls that can be disabled set the cursor
    // themselves after checking `enabled`.
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// ---------------------------------------------------------------- pick lists

float whole_entries_height(float max_height) {
    // Zero or less means no limit, in the form that the size constraint in begin_combo() takes.
    if (max_height <= 0) return FLT_MAX;
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float pitch = ImGui::GetFontSize() + spacing;
    // The last entry has no spacing after it, so one spacing is added before dividing. With
    // 14-point text and a spacing of 6 the pitch is 20: 110 points inside the padding hold
    // floor(116 / 20) = 5 entries, which take 94. At least one entry is shown, even when that
    // exceeds the limit.
    const float entries = std::max(std::floor((max_height - 2 * LIST_PADDING_Y + spacing) / pitch), 1.0f);
    return entries * pitch - spacing + 2 * LIST_PADDING_Y;
}

bool begin_plain_combo(const char* id, const char* preview) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ImGui::GetStyle().WindowPadding.x, LIST_PADDING_Y));
    const bool open = ImGui::BeginCombo(id, preview);
    // Popped whether or not the list opened, and before the entries are added, so they don't
    // inherit it. As with the toolkit's own call, the caller ends the combo only when this returns
    // true.
    ImGui::PopStyleVar();
    return open;
}

bool begin_combo(const char* id, std::string_view preview, float width, float popup_max_height) {
    // Taken before the combo begins: when the list is open the pop-up becomes the current window,
    // and the preview must still be painted into the one that holds the control.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 pos = ImGui::GetCursorScreenPos();
    float h = ImGui::GetFrameHeight();
    ImGui::SetNextItemWidth(width);
    // Applies to the next window, here the list, so it must come before BeginCombo(). The list is
    // at least as wide as the control and ends after a whole entry.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(FLT_MAX, whole_entries_height(popup_max_height)));
    // Some air above the first entry and below the last.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ImGui::GetStyle().WindowPadding.x, LIST_PADDING_Y));
    // The preview is left empty because it is painted below, where it can be cut with dots.
    bool open = ImGui::BeginCombo(id, "", 0);
    ImGui::PopStyleVar();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Leaves out both inner margins and the arrow, a square as wide as the frame is high: 200
    // points with margins of 10 and a height of 26 leave 154 for the text.
    float room = width - style.FramePadding.x * 2 - h;
    std::string shown = ellipsize(preview, room, BODY);
    float th = text_size(shown, BODY).y;
    paint_text(dl, ImVec2(pos.x + style.FramePadding.x, pos.y + (h - th) * 0.5f), shown, BODY, TEXT);
    return open;
}

bool pick_item(int id, std::string_view text, bool selected, Family family, float size) {
    ImVec2 ts = text_size(text, size, family);
    // Every entry has the same \"##pick\" label, so `id` must differ between the entries of one
    // list.
    ImGui::PushID(id);
    // As wide as its text, so that the list is made wide enough for it, and
    // highlighted across the whole list.
    bool clicked = ImGui::Selectable("##pick", selected, ImGuiSelectableFlags_SpanAvailWidth, ImVec2(ts.x, 0));
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    ImGui::PopID();
    float h = ts.y;
    // Painted after the selectable, so that the text lies over its highlight.
    paint_text(ImGui::GetWindowDrawList(), ImVec2(min.x, (min.y + max.y - h) * 0.5f), text, size, TEXT, family);
    return clicked;
}

// ---------------------------------------------------------------- layout

void page_title(std::string_view title, std::string_view subtitle, const std::optional<Figure>& figure) {
    float avail = ImGui::GetContentRegionAvail().x;
    float w = 0;
    float g = 0;
    if (figure) {
        // The figure's width is reckoned first and the title gets what is left: with 800 points
        // and a value 150 wide, 800 - 152 - 24 = 624. The title keeps at least 120 points, so on a
        // very narrow page the two blocks can overlap.
        w = std::max(text_size(figure->caption, 13).x, text_size(figure->value, 26).x) + 2;
        g = 24;
    }
    float left_w = std::max(avail - w - g, 120.0f);
    ImVec2 top = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // Left block: the title on one line, cut when too long; the subtitle
    // wrapped under it.
    std::string t = ellipsize(title, left_w, 24);
    paint_text(dl, top, t, 24, HEADING);
    float title_h = font(Family::Regular, 24)->FontSize;
    float left_h = title_h;
    if (!subtitle.empty()) {
        ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + title_h + 4));
        wrapped(subtitle, 14, rgb(0x282828), left_w);
        // The cursor now stands one item spacing below the subtitle, and that spacing isn't part
        // of the block's height.
        left_h = ImGui::GetCursorScreenPos().y - top.y - ImGui::GetStyle().ItemSpacing.y;
    }
    float right_h = 0;
    if (figure) {
        float right = top.x + avail;
        ImVec2 cs = text_size(figure->caption, 13);
        paint_text(dl, ImVec2(right - cs.x, top.y), figure->caption, 13, rgb(0x464646));
        ImVec2 vs = text_size(figure->value, 26);
        paint_text(dl, ImVec2(right - vs.x, top.y + cs.y + 2), figure->value, 26, figure->colour);
        right_h = cs.y + 2 + vs.y;
    }
    // Goes back to the top and claims one area as high as the taller block, so that what follows
    // starts below both.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(avail, std::max(left_h, right_h)));
}

float card_width(float available, size_t n) {
    // Besides the division by zero, this guards `n - 1`, which would wrap round for an unsigned
    // zero.
    if (n == 0) return 0;
    // Four cards in 1000 points have three gaps of 12 between them: 964 / 4 = 241 each. The floor
    // of 150 points below wins over the room available, so four cards in 400 points make a row 636
    // wide.
    float w = std::floor((available - 12.0f * static_cast<float>(n - 1)) / static_cast<float>(n));
    return w <= 150 ? 150 : w;
}

float card_value_size(std::string_view value, float width) {
    // The sizes run from large to small and the first that fits is taken. The 14 at the end is
    // returned without measuring, so a value may still be too wide at that size; card_row() then
    // cuts it with dots.
    for (float size : {24.0f, 22.0f, 20.0f, 18.0f, 17.0f, 16.0f, 15.0f}) {
        if (text_size(value, size).x <= width) return size;
    }
    return 14.0f;
}

namespace {

// Must use the same font and wrap width as paint_wrapped(), as card_row() measures with one and
// paints with the other.
ImVec2 wrapped_size(std::string_view text, float size, float width) {
    return font(Family::Regular, size)->CalcTextSizeA(size, FLT_MAX, width, text.data(), text.data() + text.size());
}

void paint_wrapped(ImDrawList* dl, ImVec2 pos, std::string_view text, float size, ImU32 colour, float width) {
    dl->AddText(font(Family::Regular, size), size, pos, colour, text.data(), text.data() + text.size(), width);
}

}  // namespace

void card_row(const std::vector<Card>& cards) {
    if (cards.empty()) return;
    float w = card_width(ImGui::GetContentRegionAvail().x, cards.size());
    // The text starts 14 points in, which leaves 16 free on the right: a card of 241 has lines of
    // at most 211.
    float inner = w - 30;
    ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The value line keeps the height of the 24-point size whatever size
    // the value is drawn at, so that the values of a row line up.
    const float value_h = text_size("0", 24).y;
    float height = 0;
    // Measure first so every card has the same height.
    for (const Card& c : cards) {
        // The painting loop below steps down by these same margins and gaps, so a change to either
        // has to be made in both, or the note would run out of its card.
        float h = 14 + wrapped_size(c.label, BODY, inner).y + 4 + value_h + 4 + wrapped_size(c.note, SMALL, inner).y + 14;
        height = std::max(height, h);
    }
    for (size_t i = 0; i < cards.size(); ++i) {
        const Card& c = cards[i];
        ImVec2 p(origin.x + static_cast<float>(i) * (w + 12), origin.y);
        dl->AddRectFilled(p, ImVec2(p.x + w, p.y + height), WHITE, 6);
        dl->AddRect(p, ImVec2(p.x + w, p.y + height), LINE, 6);
        float y = p.y + 14;
        paint_wrapped(dl, ImVec2(p.x + 14, y), c.label, BODY, rgb(0x505050), inner);
        y += wrapped_size(c.label, BODY, inner).y + 4;
        const float size = card_value_size(c.value, inner);
        const std::string value = size > 14.0f ? c.value : ellipsize(c.value, inner, size);
        const float h = text_size(value, size).y;
        paint_text(dl, ImVec2(p.x + 14, y + std::round((value_h - h) * 0.7f)), value, size, c.colour);
        y += value_h + 4;
        paint_wrapped(dl, ImVec2(p.x + 14, y), c.note, SMALL, rgb(0x6E6E6E), inner);
    }
    // There is no gap after the last card, hence the 12 taken off: 4 * 253 - 12 = 1000.
    ImGui::Dummy(ImVec2(static_cast<float>(cards.size()) * (w + 12) - 12, height));
}

namespace {

// Content laid out inside margins, with a frame painted behind it once its
// size is known. A splitter of its own (not the draw list's), so that
// frames nest.
void framed(float margin_x, float margin_y, bool clip, const std::function<void()>& content,
            const std::function<void(ImDrawList*, ImVec2, ImVec2)>& paint) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float avail = ImGui::GetContentRegionAvail().x;
    ImVec2 top = ImGui::GetCursorScreenPos();
    ImDrawListSplitter splitter;
    // The content goes into channel 1 and the frame into channel 0. Merging puts channel 0 first,
    // so the frame lies under the content although it is painted after it, when its height is
    // known.
    splitter.Split(dl, 2);
    splitter.SetCurrentChannel(dl, 1);
    ImGui::SetCursorScreenPos(ImVec2(top.x + margin_x, top.y + margin_y));
    // The group makes the whole content one item, whose rectangle gives the bottom edge further
    // down.
    ImGui::BeginGroup();
    // The height isn't known yet, so only the sides really clip; 10000 merely stands far below.
    // The new rectangle is intersected with the one in force, so content in a scrolled window
    // stays inside that window.
    if (clip) ImGui::PushClipRect(ImVec2(top.x + margin_x, top.y), ImVec2(top.x + avail - margin_x, top.y + 10000), true);
    // The default width of the toolkit's fields inside: 600 points with margins of 14 give 572.
    ImGui::PushItemWidth(avail - 2 * margin_x);
    content();
    ImGui::PopItemWidth();
    if (clip) ImGui::PopClipRect();
    ImGui::EndGroup();
    float bottom = ImGui::GetItemRectMax().y + margin_y;
    splitter.SetCurrentChannel(dl, 0);
    paint(dl, top, ImVec2(top.x + avail, bottom));
    splitter.Merge(dl);
    // The frame as a whole, margins included, becomes the last item, so the next one starts below
    // it.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(avail, bottom - top.y));
}

}  // namespace

void band(const std::function<void()>& content) {
    framed(10, 8, true, content,
           [](ImDrawList* dl, ImVec2 min, ImVec2 max) { dl->AddRectFilled(min, max, rgb(0xF3F3F3)); });
}

void panel(std::string_view title, const std::function<void()>& content) {
    framed(
        14, 14, false,
        [&] {
            // The contents' available width stops at the right margin too.
            ImGuiWindow* w = ImGui::GetCurrentWindow();
            // framed() moves only the left edge in. The right edge belongs to the window, so it is
            // changed here for the time of the content and put back afterwards; otherwise whatever
            // follows the panel would be narrowed too.
            const float saved_content = w->ContentRegionRect.Max.x;
            const float saved_work = w->WorkRect.Max.x;
            // The 14 is the side margin given to framed() below, and the two have to change
            // together.
            float width = ImGui::GetContentRegionAvail().x - 14;
            const float right = ImGui::GetCursorScreenPos().x + width;
            // Outside tables and columns the toolkit answers the available width from this
            // rectangle, while items that span the line take the work rectangle, so both need the
            // new edge.
            w->ContentRegionRect.Max.x = right;
            w->WorkRect.Max.x = right;
            paint_text(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), title, 16, HEADING, Family::Semibold);
            // The spacing that the toolkit adds after this item is taken off beforehand, which
            // leaves exactly 6 points between the title and the content.
            ImGui::Dummy(ImVec2(width, text_size(title, 16, Family::Semibold).y + 6 - ImGui::GetStyle().ItemSpacing.y));
            content();
            w->ContentRegionRect.Max.x = saved_content;
            w->WorkRect.Max.x = saved_work;
        },
        [](ImDrawList* dl, ImVec2 min, ImVec2 max) {
            dl->AddRectFilled(min, max, WHITE, 6);
            dl->AddRect(min, max, LINE, 6);
        });
}

// ---------------------------------------------------------------- buttons

Response account_row(const char* id, std::string_view name, std::optional<double> balance, std::optional<ImU32> dot,
                     bool selected, bool heading) {
    float w = ImGui::GetContentRegionAvail().x;
    float h = heading ? 25.0f : 21.0f;
    Response r = interact(id, ImVec2(w, h));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (selected) dl->AddRectFilled(r.min, r.max, rgb(0xDADADA), 5);
    else if (r.hovered) dl->AddRectFilled(r.min, r.max, rgb(0xE4E4E4), 5);
    float cy = (r.min.y + r.max.y) * 0.5f;
    // The dot covers 11 to 19 points from the left, clear of a plain name, which starts at 25. A
    // heading's name starts at 14 and would run over it.
    if (dot) dl->AddCircleFilled(ImVec2(r.min.x + 15, cy), 4, *dot, 16);
    Family fam = heading ? Family::Semibold : Family::Regular;
    const float size = 13.5f;
    float right_limit = r.max.x - 6;
    if (balance) {
        std::string b = money_whole(*balance);
        ImVec2 bs = text_size(b, size, fam);
        paint_text(dl, ImVec2(r.max.x - 6 - bs.x, cy - bs.y * 0.5f), b, size, amount_colour(*balance), fam);
        right_limit = r.max.x - 6 - bs.x;
    }
    float start = heading ? 14.0f : 25.0f;
    // The name gives way to the balance: in a row 220 wide with a balance 50 wide, the name gets
    // 164 - 25 - 10 = 129 points. Below 20 points it no longer shrinks.
    float room = std::max(right_limit - (r.min.x + start) - 10, 20.0f);
    std::string shown = ellipsize(name, room, size, fam);
    ImVec2 ns = text_size(shown, size, fam);
    paint_text(dl, ImVec2(r.min.x + start, cy - ns.y * 0.5f), shown, size, TEXT, fam);
    hand_cursor_when(r);
    return r;
}

Response icon_button(const char* id, int icon, std::string_view hover) {
    Response r = interact(id, ImVec2(34, 30));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (r.hovered) dl->AddRectFilled(r.min, r.max, rgb(0xDEDEDE), 5);
    draw_icon(dl, icon, ImVec2((r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f), 8, rgb(0x5F5F5F));
    hand_cursor_when(r);
    hover_text(r, hover);
    return r;
}

Response circle_button_badge(const char* id, int icon, std::string_view hover, bool badge) {
    Response r = interact(id, ImVec2(32, 32));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 c((r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f);
    dl->AddCircleFilled(c, 15, r.hovered ? rgb(0xE8E8E8) : WHITE, 32);
    dl->AddCircle(c, 15, rgb(0xCDCDCD), 32, 1);
    draw_icon(dl, icon, c, 7, ACCENT);
    // The badge's centre is 11 points left of and above the button's, about 15.6 away, which puts
    // it on the ring of radius 15.
    if (badge) dl->AddCircleFilled(ImVec2(c.x - 11, c.y - 11), 4.5f, BADGE, 16);
    hand_cursor_when(r);
    hover_text(r, hover);
    return r;
}

Response circle_button(const char* id, int icon, std::string_view hover) {
    return circle_button_badge(id, icon, hover, false);
}

Response toolbar_button(const char* id, int icon, std::string_view label, bool enabled, bool danger) {
    // App::toolbar() works out the room for its status line from these same 68 and 48 points, so a
    // new size has to be carried over there.
    Response r = interact(id, ImVec2(68, 48), enabled);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Being disabled comes before danger: a button that can't be used is grey even while it is
    // armed.
    ImU32 col = !enabled ? rgb(0xB9B9B9) : danger ? RED : rgb(0x5A5A5A);
    if (enabled && r.hovered) {
        dl->AddRectFilled(ImVec2(r.min.x + 2, r.min.y + 2), ImVec2(r.max.x - 2, r.max.y - 2), rgb(0xEEEEEE), 6);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    float cx = (r.min.x + r.max.x) * 0.5f;
    draw_icon(dl, icon, ImVec2(cx, r.min.y + 16), 7, col);
    ImVec2 ls = text_size(label, 12.5f);
    paint_text(dl, ImVec2(cx - ls.x * 0.5f, r.max.y - 6 - ls.y), label, 12.5f, col);
    return r;
}

Response tool_text_button(const char* id, int icon, std::string_view label, bool enabled, bool danger) {
    ImVec2 ls = text_size(label, 15.5f);
    // The label starts 27 points in, after the icon, and has 7 points after it, which makes the
    // 34.
    Response r = interact(id, ImVec2(ls.x + 34, 30), enabled);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImU32 col = !enabled ? rgb(0xAFAFAF) : danger ? RED : rgb(0x2D2D2D);
    if (enabled && r.hovered) {
        dl->AddRectFilled(r.min, r.max, rgb(0xE4E4E4), 5);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    float cy = (r.min.y + r.max.y) * 0.5f;
    draw_icon(dl, icon, ImVec2(r.min.x + 13, cy), 6.5f, col);
    paint_text(dl, ImVec2(r.min.x + 27, cy - ls.y * 0.5f), label, 15.5f, col);
    return r;
}

// ---------------------------------------------------------------- icons

void draw_icon(ImDrawList* dl, int icon, ImVec2 c, float s, ImU32 col) {
    // Shapes are given in units of `s` around the centre, with y pointing down: at `s` = 7, the
    // point (-1, 1) is 7 left of and 7 below it. Line widths and corner radii are in points and
    // don't grow with `s`.
    auto P = [&](float a, float b) { return ImVec2(c.x + a * s, c.y + b * s); };
    auto line = [&](float a0, float b0, float a1, float b1, float w) { dl->AddLine(P(a0, b0), P(a1, b1), col, w); };
    auto rect = [&](float a0, float b0, float a1, float b1, float radius, float w) {
        dl->AddRect(P(a0, b0), P(a1, b1), col, radius, 0, w);
    };
    switch (icon) {
        case Plus:
            line(-1, 0, 1, 0, 1.6f);
            line(0, -1, 0, 1, 1.6f);
            break;
        case More:
            for (float a : {-1.0f, 0.0f, 1.0f}) dl->AddCircleFilled(P(a, 0), 2, col, 12);
            break;
        case New:
            dl->AddCircle(c, 1.3f * s, col, 32, 1.6f);
            line(-0.6f, 0, 0.6f, 0, 1.6f);
            line(0, -0.6f, 0, 0.6f, 1.6f);
            break;
        case Edit:
            line(-1, 1, 0.9f, -0.9f, 3);
            line(-1.2f, 1.2f, -0.8f, 1.2f, 1.6f);
            break;
        case Delete:
            rect(-0.8f, -0.7f, 0.8f, 1.2f, 2, 1.6f);
            line(-1.2f, -0.8f, 1.2f, -0.8f, 1.6f);
            line(-0.3f, -1.2f, 0.3f, -1.2f, 1.6f);
            line(-0.3f, -0.3f, -0.3f, 0.9f, 1);
            line(0.3f, -0.3f, 0.3f, 0.9f, 1);
            break;
        case Reconcile:
            dl->AddCircle(c, 1.3f * s, col, 32, 1.6f);
            line(-0.6f, 0.05f, -0.15f, 0.5f, 1.6f);
            line(-0.15f, 0.5f, 0.65f, -0.45f, 1.6f);
            break;
        case Copy:
            rect(-1, -0.6f, 0.5f, 1.2f, 2, 1.6f);
            line(-0.5f, -1.1f, 1, -1.1f, 1.6f);
            line(1, -1.1f, 1, 0.7f, 1.6f);
            break;
        case Dollar: {
            float size = 2.7f * s;
            ImVec2 ts = text_size("$", size);
            paint_text(dl, ImVec2(c.x - ts.x * 0.5f, c.y - ts.y * 0.5f), "$", size, col);
            break;
        }
        case Sidebar:
            rect(-1.3f, -1, 1.3f, 1, 3, 1.6f);
            line(-0.45f, -1, -0.45f, 1, 1.6f);
            for (float y : {-0.55f, -0.2f, 0.15f}) line(-1.05f, y, -0.7f, y, 1.2f);
            break;
        case Open:
            rect(-1.2f, -0.9f, 1.2f, 1, 2, 1.6f);
            line(-1.2f, -0.4f, 1.2f, -0.4f, 1.6f);
            break;
        case Duplicate:
            rect(-1.1f, -0.5f, 0.6f, 1.2f, 2, 1.6f);
            rect(-0.6f, -1.1f, 1.1f, 0.6f, 2, 1.6f);
            line(-0.25f, 0.35f, 0.25f, 0.35f, 1.2f);
            line(0, 0.1f, 0, 0.6f, 1.2f);
            break;
        case Print:
            rect(-0.7f, -1.2f, 0.7f, -0.35f, 1, 1.6f);
            rect(-1.3f, -0.35f, 1.3f, 0.6f, 2, 1.6f);
            rect(-0.7f, 0.25f, 0.7f, 1.2f, 1, 1.6f);
            line(-0.4f, 0.6f, 0.4f, 0.6f, 1);
            line(-0.4f, 0.9f, 0.4f, 0.9f, 1);
            break;
        case Split:
            line(0, 1.2f, 0, 0.1f, 1.6f);
            line(0, 0.1f, -0.9f, -0.9f, 1.6f);
            line(0, 0.1f, 0.9f, -0.9f, 1.6f);
            line(-1.2f, -0.9f, -0.6f, -0.9f, 1.6f);
            line(0.6f, -0.9f, 1.2f, -0.9f, 1.6f);
            break;
        case Refresh:
            // Two arcs that begin half a turn apart, each 2.3 radians long and drawn as 12
            // straight pieces between 13 points.
            for (float a0 : {-0.35f, static_cast<float>(M_PI) - 0.35f}) {
                ImVec2 pts[13];
                for (int i = 0; i <= 12; ++i) {
                    float a = a0 + 2.3f * static_cast<float>(i) / 12.0f;
                    pts[i] = ImVec2(c.x + 1.05f * s * std::cos(a), c.y + 1.05f * s * std::sin(a));
                }
                dl->AddPolyline(pts, 13, col, 0, 1.6f);
                // The angle at the arc's end, where the arrowhead sits. Both strokes run from the
                // tip back along the tangent, by (sin t, -cos t), and one leans outwards by (cos
                // t, sin t) while the other leans inwards.
                float t = a0 + 2.3f;
                ImVec2 p = pts[12];
                dl->AddLine(p,
                            ImVec2(p.x + s * (0.55f * std::sin(t) + 0.45f * std::cos(t)),
                                   p.y + s * (-0.55f * std::cos(t) + 0.45f * std::sin(t))),
                            col, 1.6f);
                dl->AddLine(p,
                            ImVec2(p.x + s * (0.55f * std::sin(t) - 0.45f * std::cos(t)),
                                   p.y + s * (-0.55f * std::cos(t) - 0.45f * std::sin(t))),
                            col, 1.6f);
            }
            break;
        case Search:
            // A magnifier: a ring with a handle to the lower right.
            dl->AddCircle(P(-0.15f, -0.15f), 0.6f * s, col, 24, 1.4f);
            line(0.28f, 0.28f, 0.8f, 0.8f, 1.6f);
            break;
        // An unknown icon number paints nothing.
        default: break;
    }
}

// ---------------------------------------------------------------- charts

std::vector<Slice> donut_slices(const std::vector<double>& values) {
    std::vector<Slice> out;
    double total = 0;
    for (double v : values) {
        // Only positive values have a share. Counting a negative one here would make the slices
        // that are drawn add up to more than a full turn.
        if (v > 0) total += v;
    }
    if (total <= 0) return out;
    // A quarter turn back from the x axis is twelve o'clock, and since y points down, growing
    // angles run clockwise.
    double start = -M_PI / 2;
    for (size_t i = 0; i < values.size(); ++i) {
        double v = values[i];
        // Written as a negation so that a value that isn't a number is skipped as well.
        if (!(v > 0)) continue;
        double span = v / total * 2 * M_PI;
        // A piece spans at most 0.04 radians, which keeps the rim looking round: a quarter circle
        // takes ceil(1.571 / 0.04) = 40 pieces and a full one 158. Tiny slices still get 2.
        int n = std::max(2, static_cast<int>(std::ceil(span / 0.04)));
        // The colour follows the position in `values`, not among the slices, so a skipped value
        // doesn't shift the others: {5, -1, 5} uses colours 0 and 2, the same that palette() gives
        // for those positions.
        out.push_back({start, start + span, i % 12, n});
        start += span;
    }
    return out;
}

void donut(ImDrawList* dl, ImVec2 centre, float outer, float inner, const std::vector<double>& values) {
    std::vector<Slice> slices = donut_slices(values);
    if (slices.empty()) {
        // With nothing to share out, an empty grey ring is drawn as one thick stroke: radii of 80
        // and 50 give a circle of radius 65, 30 points wide.
        dl->AddCircle(centre, (outer + inner) * 0.5f, rgb(0xE6E6E6), 96, outer - inner);
        return;
    }
    // All slices as one mesh.
    int vertices = 0;
    // Each step along the arc has an outer and an inner corner, and n pieces have n + 1 steps. A
    // slice of 40 pieces thus takes 82 vertices and, with two triangles per piece, 240 indices.
    for (const Slice& s : slices) vertices += (s.segments + 1) * 2;
    int indices = 0;
    for (const Slice& s : slices) indices += s.segments * 6;
    // The room is reserved to the exact count, so the loops below must write just as many vertices
    // and indices as were added up above.
    dl->PrimReserve(indices, vertices);
    ImVec2 uv = dl->_Data->TexUvWhitePixel;
    for (const Slice& s : slices) {
        ImU32 col = PALETTE[s.colour];
        // Read anew for each slice, because writing vertices moves this index on.
        auto base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
        for (int j = 0; j <= s.segments; ++j) {
            double a = s.start + (s.end - s.start) * j / s.segments;
            float ca = static_cast<float>(std::cos(a));
            float sa = static_cast<float>(std::sin(a));
            dl->PrimWriteVtx(ImVec2(centre.x + outer * ca, centre.y + outer * sa), uv, col);
            dl->PrimWriteVtx(ImVec2(centre.x + inner * ca, centre.y + inner * sa), uv, col);
        }
        for (int j = 0; j < s.segments; ++j) {
            // Even offsets are outer corners and odd ones inner. The four corners from `o0` on
            // make the triangles 0, 1, 2 and 1, 3, 2, and the last two corners are shared with the
            // next piece.
            auto o0 = static_cast<ImDrawIdx>(base + j * 2);
            dl->PrimWriteIdx(o0);
            dl->PrimWriteIdx(static_cast<ImDrawIdx>(o0 + 1));
            dl->PrimWriteIdx(static_cast<ImDrawIdx>(o0 + 2));
            dl->PrimWriteIdx(static_cast<ImDrawIdx>(o0 + 1));
            dl->PrimWriteIdx(static_cast<ImDrawIdx>(o0 + 3));
            dl->PrimWriteIdx(static_cast<ImDrawIdx>(o0 + 2));
        }
    }
    // White gaps at every slice boundary.
    for (const Slice& s : slices) {
        // One line at each start is enough, since a slice starts where the one before it ends and
        // the first starts where the last ends. The lines go 1 point past both rims so that no
        // colour is left at the edges.
        float ca = static_cast<float>(std::cos(s.start));
        float sa = static_cast<float>(std::sin(s.start));
        dl->AddLine(ImVec2(centre.x + (inner - 1) * ca, centre.y + (inner - 1) * sa),
                    ImVec2(centre.x + (outer + 1) * ca, centre.y + (outer + 1) * sa), WHITE, 1.5f);
    }
}

float hbar_length(double amount, double max_magnitude, float width) {
    double m = std::max(max_magnitude, 1.0);
    // Takes the label column of 150, 96 for the amount and a gap of 8 off the width: in 600 points
    // the largest bar is 346 long, and one half its size 173. Negative amounts are drawn by their
    // size, and the 2 points below keep a zero visible.
    double len = std::fabs(amount) / m * std::max(width - 150.0f - 96.0f - 8.0f, 20.0f);
    return static_cast<float>(std::max(len, 2.0));
}

void hbars(const std::vector<Bar>& bars, ImU32 colour) {
    // Starting from 1 avoids a division by zero when all the amounts are zero.
    double m = 1;
    for (const Bar& b : bars) m = std::max(m, std::fabs(b.amount));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (size_t k = 0; k < bars.size(); ++k) {
        const Bar& b = bars[k];
        float width = ImGui::GetContentRegionAvail().x;
        ImGui::PushID(static_cast<int>(k));
        Response r = interact("##bar", ImVec2(width, 22));
        ImGui::PopID();
        float cy = (r.min.y + r.max.y) * 0.5f;
        ImVec2 ls = text_size(b.label, 14);
        // Cut at 144, which keeps 6 points clear before the bars begin at 150.
        paint_text(dl, ImVec2(r.min.x, cy - ls.y * 0.5f), ellipsize(b.label, 144, 14), 14, AMOUNT);
        float len = hbar_length(b.amount, m, width);
        // A colour of 0 stands for none given, and each row then takes its own from the palette.
        ImU32 fill = colour == 0 ? palette(k) : colour;
        dl->AddRectFilled(ImVec2(r.min.x + 150, r.min.y + 4), ImVec2(r.min.x + 150 + len, r.min.y + 18), fill, 3);
        std::string money = model::money(b.amount);
        ImVec2 ms = text_size(money, 14);
        paint_text(dl, ImVec2(r.max.x - ms.x, cy - ms.y * 0.5f), money, 14, AMOUNT);
        hover_text_at_pointer(r, b.label + ": " + money);
    }
}

Progress progress_bar(double spent, double budget, bool expense, float width) {
    Progress p{};
    // Without a budget there is no ratio to show. Spending then fills the bar in a translucent
    // colour with a text in place of the percentage; with nothing spent the bar stays empty and
    // has no text.
    if (budget <= 0) {
        p.no_budget = true;
        if (spent > 0) {
            p.filled = true;
            p.fill_width = width;
            p.fill = expense ? rgb(0xD02C2C, 191) : rgb(0x2F9A3A, 191);
            p.text = "no budget";
            p.text_colour = WHITE;
        }
        return p;
    }
    // Refunds can make the sum spent negative, which counts as nothing spent.
    double ratio = std::max(spent / budget, 0.0);
    // Only expenses change colour as they near the budget. Of a budget of 100, spending 90 is
    // still green, 95 has the badge colour, as does exactly 100, and 101 is red.
    if (!expense) p.fill = GREEN;
    else if (ratio > 1) p.fill = RED;
    else if (ratio > 0.9) p.fill = BADGE;
    else p.fill = rgb(0x5CB547);
    // The fill stops at the full width but the text doesn't: 150 spent of 100 fills a 200-point
    // bar completely and reads 150%.
    p.fill_width = static_cast<float>(std::min(ratio, 1.0) * width);
    p.filled = p.fill_width > 1;
    p.text = fmt::format("{:.0f}%", ratio * 100.0);
    // The text stands in the middle of the bar, so it turns white once the fill has reached past
    // the middle and lies behind it.
    p.text_colour = ratio > 0.55 ? WHITE : rgb(0x3C3C3C);
    return p;
}

void progress(double spent, double budget, bool expense, float width) {
    // Several bars share a window: each takes the id of its place.
    ImVec2 at = ImGui::GetCursorScreenPos();
    // Made from the place on the screen: a bar at x 300, y 200 gets 200 * 8192 + 300 = 1638700.
    // Places differ in their id as long as x stays within 0 to 8191. Scrolling changes the id,
    // which does no harm because the bar is disabled and keeps no state.
    ImGui::PushID(static_cast<int>(at.y) * 8192 + static_cast<int>(at.x));
    Response r = interact("##progress", ImVec2(width, 16), false);
    ImGui::PopID();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(r.min, r.max, rgb(0xE8E8E8), 8);
    Progress p = progress_bar(spent, budget, expense, width);
    if (p.filled) dl->AddRectFilled(r.min, ImVec2(r.min.x + p.fill_width, r.max.y), p.fill, 8);
    if (!p.no_budget) dl->AddRect(r.min, r.max, rgb(0xD7D7D7), 8, 0, 1);
    if (!p.text.empty()) {
        ImVec2 ts = text_size(p.text, 11);
        paint_text(dl, ImVec2((r.min.x + r.max.x - ts.x) * 0.5f, (r.min.y + r.max.y - ts.y) * 0.5f), p.text, 11,
                   p.text_colour);
    }
}

}  // namespace widgets

// ---------------------------------------------------------------- date picker

#include <charconv>

#include "app/calendar.hpp"

namespace widgets {

namespace {

void paint_calendar_icon(ImDrawList* dl, ImVec2 c, ImU32 col) {
    // A page of a wall calendar: the frame, its binding rings and a header bar.
    ImVec2 a(c.x - 6.5f, c.y - 5.0f), b(c.x + 6.5f, c.y + 6.5f);
    dl->AddRect(a, b, col, 2, 0, 1.4f);
    dl->AddLine(ImVec2(a.x, a.y + 3.5f), ImVec2(b.x, a.y + 3.5f), col, 1.4f);
    dl->AddLine(ImVec2(c.x - 3, a.y - 2), ImVec2(c.x - 3, a.y + 1.5f), col, 1.4f);
    dl->AddLine(ImVec2(c.x + 3, a.y - 2), ImVec2(c.x + 3, a.y + 1.5f), col, 1.4f);
    for (int r = 0; r < 2; ++r) {
        for (int k = 0; k < 3; ++k) {
            dl->AddRectFilled(ImVec2(a.x + 2.5f + k * 3.2f, a.y + 5.5f + r * 2.8f),
                              ImVec2(a.x + 4.1f + k * 3.2f, a.y + 7.1f + r * 2.8f), col);
        }
    }
}

// A small flat button with a centred text; true when clicked.
bool calendar_cell(const char* id, ImVec2 size, std::string_view text, ImU32 fill, ImU32 ring, ImU32 colour,
                   Family family = Family::Regular) {
    Response r = interact(id, size);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Zero means no fill, and likewise no ring below. A cell with a fill of its own doesn't change
    // colour under the pointer.
    if (fill) dl->AddRectFilled(r.min, r.max, fill, 4);
    else if (r.hovered) dl->AddRectFilled(r.min, r.max, rgb(0xE8EEF8), 4);
    if (ring) dl->AddRect(r.min, r.max, ring, 4, 0, 1.2f);
    ImVec2 ts = text_size(text, BODY, family);
    paint_text(dl, ImVec2((r.min.x + r.max.x - ts.x) * 0.5f, (r.min.y + r.max.y - ts.y) * 0.5f), text, BODY, colour,
               family);
    hand_cursor_when(r);
    return r.clicked;
}

}  // namespace

void open_calendar(const char* id, model::Date shown) {
    // The toolkit finds the pop-up by its id, which depends on the ids pushed around it. This
    // function, calendar_popup() and calendar_open() therefore have to be called with the same
    // `id` from the same window and the same nesting.
    ImGui::PushID(id);
    calendar::Month m = calendar::month_of(shown);
    // The month is kept as one count of months: March 2024 is 2024 * 12 + 2 = 24290. Each opening
    // starts from the month of the date shown, wherever the calendar was left before.
    ImGui::GetStateStorage()->SetInt(ImGui::GetID("##month"), m.year * 12 + (m.month - 1));
    ImGui::OpenPopup("##calendar");
    ImGui::PopID();
}

std::optional<model::Date> calendar_popup(const char* id, ImVec2 pos, model::Date shown, model::Date today) {
    std::optional<model::Date> picked;
    ImGui::PushID(id);
    // The month on view is kept by the toolkit while the calendar is open.
    ImGuiStorage* store = ImGui::GetStateStorage();
    ImGuiID month_key = ImGui::GetID("##month");
    // The place is set only as the calendar appears.
    ImGui::SetNextWindowPos(pos, ImGuiCond_Appearing);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 10));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
    if (ImGui::BeginPopup("##calendar")) {
        int stored = store->GetInt(month_key, shown.year * 12 + (shown.month - 1));
        // Undoes the count of months, rounding down for negative ones too: 24290 gives year 2024
        // and month 3, while -1 gives year -1 and month 12, where plain division would give year
        // 0.
        calendar::Month m{static_cast<int32_t>(stored >= 0 ? stored / 12 : (stored - 11) / 12),
                          ((stored % 12) + 12) % 12 + 1};
        const ImVec2 cell(32, 26);
        // Seven cells of 32 and the six gaps of 2 between them make 236. The title gets what two
        // buttons of 26 and two gaps leave of it, 180.
        const float width = cell.x * 7 + 2 * 6;
        // Header: the month with buttons to the months around it.
        if (calendar_cell("##prev", ImVec2(26, 26), "\u2039", 0, 0, TEXT, Family::Semibold)) m = calendar::shift(m, -1);
        ImGui::SameLine();
        std::string t = calendar::title(m);
        ImVec2 ts = text_size(t, BODY, Family::Semibold);
        ImVec2 tp = ImGui::GetCursorScreenPos();
        float title_w = width - 2 * 26 - 2 * 2;
        ImGui::Dummy(ImVec2(title_w, 26));
        paint_text(ImGui::GetWindowDrawList(), ImVec2(tp.x + (title_w - ts.x) * 0.5f, tp.y + (26 - ts.y) * 0.5f), t,
                   BODY, HEADING, Family::Semibold);
        ImGui::SameLine();
        if (calendar_cell("##next", ImVec2(26, 26), "\u203a", 0, 0, TEXT, Family::Semibold)) m = calendar::shift(m, 1);
        static constexpr const char* DAYS[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
        for (int d = 0; d < 7; ++d) {
            if (d) ImGui::SameLine();
            ImVec2 p = ImGui::GetCursorScreenPos();
            ImGui::Dummy(ImVec2(cell.x, 18));
            ImVec2 s = text_size(DAYS[d], SMALL);
            paint_text(ImGui::GetWindowDrawList(), ImVec2(p.x + (cell.x - s.x) * 0.5f, p.y + (18 - s.y) * 0.5f),
                       DAYS[d], SMALL, MUTED);
        }
        calendar::Grid g = calendar::grid(m);
        // A cell without a day holds 0, so the first cells of the sixth and fifth rows tell
        // whether those rows are needed. A February of 28 days that starts on a Sunday fills just
        // four.
        int rows = g[35] ? 6 : (g[28] ? 5 : 4);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < 7; ++c) {
                if (c) ImGui::SameLine();
                int day = g[static_cast<size_t>(r * 7 + c)];
                if (!day) {
                    ImGui::Dummy(cell);
                    continue;
                }
                model::Date date = calendar::day_of(m, day);
                bool is_shown = date == shown;
                // The day cells share the \"##day\" label, so the day's number tells them apart.
                ImGui::PushID(day);
                char num_text[4];
                auto res = std::to_chars(num_text, num_text + sizeof num_text, day);
                // to_chars() writes no closing zero byte, so the length comes from the pointer it
                // returns.
                std::string_view label(num_text, static_cast<size_t>(res.ptr - num_text));
                // The date shown is filled and today has a ring; when they are the same day the
                // fill alone is used.
                if (calendar_cell("##day", cell, label, is_shown ? ACCENT : 0, date == today && !is_shown ? ACCENT : 0,
                                  is_shown ? WHITE : TEXT)) {
                    picked = date;
                }
                ImGui::PopID();
            }
        }
        ImGui::Dummy(ImVec2(0, 2));
        // Picks today's date outright and doesn't merely turn to its month.
        if (calendar_cell("##today", ImVec2(width, 24), "Today", 0, 0, ACCENT)) picked = today;
        store->SetInt(month_key, m.year * 12 + (m.month - 1));
        // Only a pick closes the calendar from here, so turning the months leaves it open.
        if (picked) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    // Both styles were pushed before the pop-up began, so they are popped whether or not it is
    // open.
    ImGui::PopStyleVar(2);
    ImGui::PopID();
    return picked;
}

std::optional<model::Date> date_picker(const char* id, ImVec2 min, ImVec2 max, model::Date shown, model::Date today,
                                       ImU32 colour) {
    ImGui::PushID(id);
    ImGui::SetCursorScreenPos(min);
    Response button = interact("##button", ImVec2(max.x - min.x, max.y - min.y));
    // Popped here because the calendar functions push `id` themselves. Left in place it would be
    // pushed twice, and calendar_open() called from outside with the same `id` would look for
    // another pop-up.
    ImGui::PopID();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // A thin veil of white, so that the background the caller painted shows through.
    if (calendar_open(id)) dl->AddRectFilled(button.min, button.max, IM_COL32(255, 255, 255, 70), 4);
    else if (button.hovered) dl->AddRectFilled(button.min, button.max, IM_COL32(255, 255, 255, 40), 4);
    paint_calendar_icon(dl, ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), colour);
    hand_cursor_when(button);
    hover_text(button, "Pick the date from a calendar");
    if (button.clicked) open_calendar(id, shown);
    // Runs in every call, not just after a click, because a pop-up stays open only while it is
    // begun each frame. Coming after open_calendar(), it can show the calendar in the frame of the
    // click itself.
    return calendar_popup(id, ImVec2(min.x, max.y + 4), shown, today);
}

bool calendar_open(const char* id) {
    ImGui::PushID(id);
    bool open = ImGui::IsPopupOpen("##calendar");
    ImGui::PopID();
    return open;
}

}  // namespace widgets
