// The program's look and the small drawing pieces every page shares: fonts
// and style, page headers, rows, icon buttons, the icon set, ring and bar
// charts, budget bars and summary cards.
//
// Drawing goes through the toolkit's painter into the current window; the
// geometry worth testing (ring slices, bar lengths, card widths, budget
// bars) lives in small pure functions beside the drawing.
#pragma once

#include <imgui.h>

#include "app/fonts.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <memory>
#include <string_view>
#include <vector>

namespace widgets {

// --- colours ---
// An opaque #RRGGBB colour, or with the given alpha.
constexpr ImU32 rgb(uint32_t hex, uint32_t alpha = 255) {
    return ((hex >> 16) & 0xFF) | (((hex >> 8) & 0xFF) << 8) | ((hex & 0xFF) << 16) | (alpha << 24);
}
inline constexpr ImU32 TEXT = rgb(0x191919);
inline constexpr ImU32 AMOUNT = rgb(0x1E1E1E);
inline constexpr ImU32 RED = rgb(0xD02C2C);
inline constexpr ImU32 GREEN = rgb(0x2F9A3A);
inline constexpr ImU32 ACCENT = rgb(0x2B62C4);
inline constexpr ImU32 MUTED = rgb(0x707074);
inline constexpr ImU32 HEADING = rgb(0x1D1D1F);
inline constexpr ImU32 LINE = rgb(0xDDDDDD);
inline constexpr ImU32 SELECTION = rgb(0xD3E3FA);
inline constexpr ImU32 BADGE = rgb(0xF08C2E);
inline constexpr ImU32 WHITE = rgb(0xFFFFFF);
// The chart palette: entry i mod 12 for the i-th value of a chart.
extern const ImU32 PALETTE[12];
ImU32 palette(size_t i);
// Amount colour: red below -0.004, else the neutral amount colour.
ImU32 amount_colour(double amount);

// --- style ---
// Fonts, visuals and spacing; once, before the first frame, on the current
// context. Builds the font atlas (setup_fonts) and sets the look (apply_style).
void setup_style();
// The look of the current context.
void apply_style();

// --- text ---
ImVec2 text_size(std::string_view text, float size, Family family = Family::Regular);
// Paints one line of text with its top-left corner at `pos`.
void paint_text(ImDrawList* dl, ImVec2 pos, std::string_view text, float size, ImU32 colour,
                Family family = Family::Regular);
// The text cut with "…" so that it fits `max_width`.
std::string ellipsize(std::string_view text, float max_width, float size, Family family = Family::Regular);
// Leaves exactly `points` between the last item and the next one.
void gap(float points);
// A one-line label at the cursor, taking its size in the layout.
void label(std::string_view text, float size = BODY, ImU32 colour = TEXT, Family family = Family::Regular);
// A label wrapped at `width` (the available width when 0).
void wrapped(std::string_view text, float size = BODY, ImU32 colour = TEXT, float width = 0,
             Family family = Family::Regular);
// Column header text: 10.5 points with 0.9 points of extra letter spacing.
void col_header(std::string_view text, ImU32 colour);
void paint_col_header(ImDrawList* dl, ImVec2 pos, std::string_view text, ImU32 colour);
float col_header_width(std::string_view text);
// A column header cut with "…" so that it fits `max_width` (whole when it
// fits; at least the "…").
std::string col_header_cut(std::string_view text, float max_width);
// Where each glyph of a column header starts, from its left edge, all on
// whole pixels; the last entry is the end of the last step.
std::vector<float> col_header_glyph_offsets(std::string_view text);

// --- money texts ---
std::string money_whole(double amount);
std::string signed_money(double amount);
std::string num(double amount);
std::string tree_label(std::string_view path);
// A count with its noun: "1 item", "12 items", "0 items".
std::string counted(size_t n, std::string_view one, std::string_view many);

// --- interaction ---
struct Response {
    bool clicked = false;
    bool secondary_clicked = false;
    bool double_clicked = false;
    bool hovered = false;
    ImVec2 min{0, 0};
    ImVec2 max{0, 0};
};
// A clickable area of `size` at the cursor, taking its space.
Response interact(const char* id, ImVec2 size, bool enabled = true);
void hover_text(const Response& r, std::string_view text);
// The hover text of a chart's row or bar: at the pointer, where the toolkit
// puts a plain hover text (inside the window), so that it never hides the
// next row as one under the row's left end would.
void hover_text_at_pointer(const Response& r, std::string_view text);
// A hover text, with the inner margins of the window's menus, in the body
// font, wrapped at `wrap_width` of text when above 0. Placed under the
// control that spans `min` to `max` and left-aligned with it (above it
// where the window's bottom leaves no room), so it never hides what it
// describes; kept inside the window.
void tooltip_for(ImVec2 min, ImVec2 max, std::string_view text, float wrap_width = 0);
// The same for a hover text that follows the pointer (a table's cut cells).
void tooltip(std::string_view text, float wrap_width = 0);
void hand_cursor_when(const Response& r);

// --- layout pieces ---
struct Figure {
    std::string value;
    std::string caption;
    ImU32 colour;
};
void page_title(std::string_view title, std::string_view subtitle, const std::optional<Figure>& figure);

struct Card {
    std::string value;
    std::string label;
    ImU32 colour;
    std::string note;
};
// Card width for n cards in the available width.
float card_width(float available, size_t n);
// The size a card's value is drawn at in `width`: 24 points, or the largest
// smaller size down to 14 at which the whole amount fits.
float card_value_size(std::string_view value, float width);
// Labels and notes wrap in narrow cards; values are never cut while they
// fit at 14 points.
void card_row(const std::vector<Card>& cards);

// The grey band of a page's filter rows; `content` is drawn inside it.
void band(const std::function<void()>& content);
// A white framed panel with a title.
void panel(std::string_view title, const std::function<void()>& content);

// --- buttons and rows ---
Response account_row(const char* id, std::string_view name, std::optional<double> balance,
                     std::optional<ImU32> dot, bool selected, bool heading);
Response icon_button(const char* id, int icon, std::string_view hover);
Response circle_button_badge(const char* id, int icon, std::string_view hover, bool badge);
Response circle_button(const char* id, int icon, std::string_view hover);
Response toolbar_button(const char* id, int icon, std::string_view label, bool enabled, bool danger);
Response tool_text_button(const char* id, int icon, std::string_view label, bool enabled, bool danger);
// --- pick lists ---
// A combo box `width` wide whose closed face shows `preview` as plain text,
// cut with an ellipsis when too long; its list at least as wide as the box
// and at most `popup_max_height` high (0: no limit). True while the list is
// open (then EndCombo).
bool begin_combo(const char* id, std::string_view preview, float width, float popup_max_height = 0);
// An entry of a pick list whose text is drawn as given (user and bank texts
// may hold "##", which a label would take for an id).
bool pick_item(int id, std::string_view text, bool selected, Family family = Family::Regular, float size = BODY);

// --- icons and charts ---
enum Icon {
    Plus = 0, More, New, Edit, Delete, Reconcile, Copy, Dollar, Sidebar, Open, Duplicate, Print, Split, Refresh,
    // Painted stand-ins for glyphs the toolkit's 16-bit text can't draw.
    Search = 100,
};
void draw_icon(ImDrawList* dl, int icon, ImVec2 centre, float scale, ImU32 colour);

// One slice of a ring chart: from `start` to `end` radians, palette colour.
struct Slice {
    double start;
    double end;
    size_t colour;
    int segments;
};
std::vector<Slice> donut_slices(const std::vector<double>& values);
void donut(ImDrawList* dl, ImVec2 centre, float outer, float inner, const std::vector<double>& values);

struct Bar {
    std::string label;
    double amount;
};
// Length of a bar in a row of `width` when the largest magnitude is `max`.
float hbar_length(double amount, double max_magnitude, float width);
// A fully transparent colour means palette colours.
void hbars(const std::vector<Bar>& bars, ImU32 colour);

struct Progress {
    bool no_budget;   // the budget is zero or less
    bool filled;      // anything painted over the grey background
    float fill_width; // of the bar's width
    ImU32 fill;
    std::string text;
    ImU32 text_colour;
};
// The bar is 200 points wide unless a narrow page asks for less.
Progress progress_bar(double spent, double budget, bool expense, float width = 200);
void progress(double spent, double budget, bool expense, float width = 200);

}  // namespace widgets

// --- the date picker ---
#include "model/date.hpp"

namespace widgets {

// A calendar button filling `min`..`max`, its icon in `colour`; a click
// opens a month calendar under it, starting at the month of `shown`, which
// it marks, with today ringed. Gives the day picked in this frame.
std::optional<model::Date> date_picker(const char* id, ImVec2 min, ImVec2 max, model::Date shown, model::Date today,
                                       ImU32 colour);
// The calendar on its own, for other buttons: opened at the month of
// `shown`; drawn at `pos` while open, giving the day picked in this frame.
void open_calendar(const char* id, model::Date shown);
std::optional<model::Date> calendar_popup(const char* id, ImVec2 pos, model::Date shown, model::Date today);
bool calendar_open(const char* id);

}  // namespace widgets
