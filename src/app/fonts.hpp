// The program's fonts: the face files read once, every size baked into a
// font atlas (on any thread, in pieces that are joined after), digits of
// one width for the money columns, and the dialogs' shadow, which lives in
// the same atlas.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace widgets {

enum class Family { Regular, Semibold, Italic, Mono };
// The baked font nearest to `size` points in the family.
ImFont* font(Family family, float size);
ImFont* semibold_font(float size);
// The fonts into an atlas, which may be shared by several contexts.
void setup_fonts(ImFontAtlas* atlas);
// Fonts baked apart from any context, on any thread: every size, or only
// those the register's first frame shows (the window's first frame then
// comes sooner, and the rest follow right after it).
enum class FontChoice { All, FirstFrame };
struct BakedFonts;
struct BakedFontsDeleter {
    void operator()(BakedFonts* baked) const;
};
using BakedFontsPtr = std::unique_ptr<BakedFonts, BakedFontsDeleter>;
BakedFontsPtr bake_fonts(FontChoice choice);
// Whether the font nearest to `size` in the family is one of those baked
// before the first frame when the rest come later.
bool in_first_frame_fonts(Family family, float size);
// For tests: while set, every font asked for is noted in `into`.
struct FontAsked {
    Family family;
    float size;
};
void record_fonts_asked(std::vector<FontAsked>* into);
// Baked fonts become the current context's (which owns them from then on),
// in place of any it had: between frames only. The font texture must then
// be uploaded again.
void install_fonts(BakedFontsPtr baked);
// The dialogs' shadow: a rounded rectangle's blurred shadow, baked once into
// the font atlas (its alpha, `SHADOW_TILE` square: four corners around one
// middle texel) and drawn as nine stretched pieces of it, a handful of
// vertices in the same draw command as the text. `offset_y` moves it down;
// `alpha` scales it.
inline constexpr float SHADOW_RADIUS = 10;  // the dialog's corners
inline constexpr float SHADOW_BLUR = 28;
inline constexpr int SHADOW_EXTENT = 28;    // how far it reaches past the edge
inline constexpr int SHADOW_TILE = 2 * (SHADOW_EXTENT + 10 + SHADOW_EXTENT) + 1;
// The baked alpha, row by row, SHADOW_TILE by SHADOW_TILE.
std::vector<uint8_t> shadow_tile();
void paint_shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float offset_y, uint8_t alpha);
// Text sizes of the named styles.
inline constexpr float SMALL = 11.5f;
inline constexpr float BODY = 14.0f;
inline constexpr float HEADING_SIZE = 30.0f;
// The body text's font, once baked (none before).
ImFont* body_font();

}  // namespace widgets
