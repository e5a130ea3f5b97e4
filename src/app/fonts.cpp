#include "app/fonts.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <utility>

#include "platform/crew.hpp"

namespace widgets {

namespace {

// The sizes the pages use, baked once: ImGui draws each font at one size.
constexpr float SIZES[] = {10.5f, 11.0f, 11.5f, 12.0f, 12.5f, 13.0f, 13.5f, 14.0f, 14.5f, 15.0f,
                           15.5f, 16.0f, 17.0f, 18.0f, 20.0f, 22.0f, 24.0f, 26.0f, 28.0f, 30.0f};
constexpr int SIZE_COUNT = static_cast<int>(std::size(SIZES));

ImFont* g_fonts[4][SIZE_COUNT] = {};
// The shadow's place in the atlas, and the atlas it is in.
int g_shadow_rect = -1;
ImFontAtlas* g_shadow_atlas = nullptr;

// The glyphs the program's own texts need: Latin, general punctuation
// (— – … • ‹ › “ ”), currency, the minus sign, ⋯, ⌘, ⌃, the month arrows ◀ ▶
// and a few symbols.
const ImWchar GLYPHS[] = {
    0x0020, 0x017F, 0x2000, 0x206F, 0x20AC, 0x20AC, 0x2190, 0x2193, 0x2212, 0x2212, 0x22EF, 0x22EF,
    0x2303, 0x2303, 0x2318, 0x2318, 0x25B2, 0x25B2, 0x25B6, 0x25B6, 0x25BC, 0x25BC, 0x25C0, 0x25C0,
    0x2713, 0x2714, 0,
};
// The sizes that show what users type (names, payees, memos) also get the
// other European scripts, and the mark that stands for bytes a statement
// file had that are no text (a font's glyph table reaches up to its highest
// glyph, so that mark alone would take a third of a megabyte in every font).
const ImWchar WIDE_GLYPHS[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2190, 0x2193,
    0x2212, 0x2212, 0x22EF, 0x22EF, 0x2303, 0x2303, 0x2318, 0x2318, 0x25B2, 0x25B2, 0x25B6, 0x25B6,
    0x25BC, 0x25BC, 0x25C0, 0x25C0, 0x2713, 0x2714, 0xFFFD, 0xFFFD, 0,
};

std::vector<unsigned char> read_whole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The font files: the system files the program was designed with, when
// present; Inter (with DejaVu Sans for the few glyphs Inter lacks) otherwise.
struct FaceFiles {
    std::vector<unsigned char> regular, semibold, italic, fallback, mono;
};

FaceFiles read_face_files() {
    FaceFiles f;
    std::vector<unsigned char> sf = read_whole("/System/Library/Fonts/SFNS.ttf");
    std::vector<unsigned char> sf_italic = read_whole("/System/Library/Fonts/SFNSItalic.ttf");
    if (!sf.empty()) {
        // stb_truetype has no variation axes: the default instance serves
        // both weights.
        f.regular = sf;
        f.semibold = sf;
        f.italic = sf_italic.empty() ? sf : sf_italic;
    } else {
        f.regular = read_whole("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
        f.semibold = read_whole("/usr/share/fonts/opentype/inter/Inter-SemiBold.otf");
        f.italic = read_whole("/usr/share/fonts/opentype/inter/Inter-Italic.otf");
        if (f.semibold.empty()) f.semibold = f.regular;
        if (f.italic.empty()) f.italic = f.regular;
    }
    f.fallback = read_whole("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    f.mono = read_whole("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    return f;
}

// Read once for the program's run: every font of every atlas reads its face
// from here, rather than each holding a copy of its own.
const FaceFiles& face_files() {
    static const FaceFiles files = read_face_files();
    return files;
}

bool is_face_file(const void* data) {
    const FaceFiles& f = face_files();
    for (const std::vector<unsigned char>* v : {&f.regular, &f.semibold, &f.italic, &f.fallback, &f.mono}) {
        if (!v->empty() && data == v->data()) return true;
    }
    return false;
}

// A built atlas lets go of the faces it read: they aren't its to free. It
// can't be built again after that; every atlas is built once, whole.
void let_go_of_faces(ImFontAtlas* atlas) {
    for (ImFontConfig& c : atlas->ConfigData) {
        if (!is_face_file(c.FontData)) continue;
        c.FontData = nullptr;
        c.FontDataSize = 0;
        c.FontDataOwnedByAtlas = false;
    }
}

ImFont* add_font(ImFontAtlas* atlas, const std::vector<unsigned char>& data, const std::vector<unsigned char>& fill,
                 float size, bool wide) {
    const ImWchar* glyphs = wide ? WIDE_GLYPHS : GLYPHS;
    ImFontConfig cfg;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = true;
    ImFont* f = nullptr;
    // The toolkit copies a face it isn't told it owns: it is told so, and
    // lets go of it once built (let_go_of_faces).
    auto face = [](const std::vector<unsigned char>& file) { return const_cast<unsigned char*>(file.data()); };
    if (!data.empty()) {
        cfg.FontDataOwnedByAtlas = true;
        f = atlas->AddFontFromMemoryTTF(face(data), static_cast<int>(data.size()), size, &cfg, glyphs);
    } else {
        ImFontConfig def;
        def.SizePixels = size;
        f = atlas->AddFontDefault(&def);
    }
    if (!fill.empty()) {
        // Glyphs the main face lacks (⋯, ⟨ ⟩ and the like).
        ImFontConfig merge;
        merge.MergeMode = true;
        merge.OversampleH = 1;
        merge.PixelSnapH = true;
        merge.FontDataOwnedByAtlas = true;
        atlas->AddFontFromMemoryTTF(face(fill), static_cast<int>(fill.size()), size, &merge, glyphs);
    }
    return f;
}

// Digits of equal advance, so that right-aligned amounts line up.
void make_digits_tabular(ImFont* f) {
    float widest = 0;
    for (ImWchar c = '0'; c <= '9'; ++c) {
        if (const ImFontGlyph* g = f->FindGlyphNoFallback(c)) widest = std::max(widest, g->AdvanceX);
    }
    for (ImWchar c = '0'; c <= '9'; ++c) {
        ImFontGlyph* g = const_cast<ImFontGlyph*>(f->FindGlyphNoFallback(c));
        if (!g) continue;
        float shift = (widest - g->AdvanceX) * 0.5f;
        g->X0 += shift;
        g->X1 += shift;
        g->AdvanceX = widest;
    }
    f->BuildLookupTable();
}

// Joins atlases of the same width into the first: their pixels are stacked
// below its own, their fonts move into it, and every texture coordinate is
// scaled to the joined height. The others are left without fonts.
void join_atlases(const std::vector<ImFontAtlas*>& atlases) {
    ImFontAtlas* into = atlases[0];
    const int w = into->TexWidth;
    int height = 0;
    std::vector<int> offset;
    for (ImFontAtlas* a : atlases) {
        offset.push_back(height);
        height += a->TexHeight;
    }
    auto* pixels = static_cast<unsigned char*>(IM_ALLOC(static_cast<size_t>(w) * height));
    for (size_t k = 0; k < atlases.size(); ++k) {
        const ImFontAtlas* a = atlases[k];
        std::memcpy(pixels + static_cast<size_t>(offset[k]) * w, a->TexPixelsAlpha8, static_cast<size_t>(w) * a->TexHeight);
    }
    for (size_t k = 0; k < atlases.size(); ++k) {
        ImFontAtlas* a = atlases[k];
        const float h = static_cast<float>(a->TexHeight), off = static_cast<float>(offset[k]);
        auto v = [&](float old) { return (old * h + off) / static_cast<float>(height); };
        for (ImFont* f : a->Fonts) {
            for (ImFontGlyph& g : f->Glyphs) {
                g.V0 = v(g.V0);
                g.V1 = v(g.V1);
            }
            if (k == 0) continue;
            f->ContainerAtlas = into;
            // The build's input goes with its atlas.
            f->ConfigData = nullptr;
            f->ConfigDataCount = 0;
            into->Fonts.push_back(f);
        }
        if (k == 0) {
            a->TexUvWhitePixel.y = v(a->TexUvWhitePixel.y);
            for (ImVec4& line : a->TexUvLines) {
                line.y = v(line.y);
                line.w = v(line.w);
            }
        } else {
            a->Fonts.clear();
        }
    }
    into->ClearTexData();
    into->TexPixelsAlpha8 = pixels;
    into->TexHeight = height;
    into->TexUvScale = ImVec2(1.0f / static_cast<float>(w), 1.0f / static_cast<float>(height));
}

int size_index(float size) {
    int best = 0;
    for (int i = 1; i < SIZE_COUNT; ++i) {
        if (std::fabs(SIZES[i] - size) < std::fabs(SIZES[best] - size)) best = i;
    }
    return best;
}

}  // namespace

namespace {
std::vector<FontAsked>* g_fonts_asked = nullptr;
}  // namespace

void record_fonts_asked(std::vector<FontAsked>* into) { g_fonts_asked = into; }

ImFont* font(Family family, float size) {
    if (g_fonts_asked) g_fonts_asked->push_back({family, size});
    ImFont* f = g_fonts[static_cast<int>(family)][size_index(size)];
    return f ? f : ImGui::GetFont();
}

ImFont* semibold_font(float size) { return font(Family::Semibold, size); }

struct BakedFonts {
    ImFontAtlas* atlas = nullptr;
    ImFont* table[4][SIZE_COUNT] = {};
    int shadow_rect = -1;
    ~BakedFonts() {
        if (atlas) IM_DELETE(atlas);
    }
};

namespace {

// What the register's first frame shows (on every tab), with the sidebar or
// the narrow account rail, the top tabs and the toolbar: a start-up without
// another page or a dialog to open bakes only these before the window's
// first frame, the rest after it.
bool first_frame_font(int fam, float size) {
    switch (fam) {
        case 0:
            return size == 10.5f || size == 11.5f || size == 12.5f || size == 13.0f || size == 13.5f || size == 14.0f ||
                   size == 15.0f || size == 15.5f || size == 18.0f || size == 24.0f || size == 26.0f;
        case 1: return size == 13.5f || size == 14.0f || size == 14.5f || size == 24.0f;
        case 2: return size == 14.0f;
        default: return false;
    }
}

// Bakes the chosen fonts into `atlas` and fills `table` (missing sizes take
// their family's nearest): touches nothing shared, so any thread may.
void bake_into(ImFontAtlas* atlas, FontChoice choice, ImFont* (&table)[4][SIZE_COUNT], int& shadow_rect) {
    atlas->Clear();
    atlas->TexDesiredWidth = 2048;
    const FaceFiles& files = face_files();
    // Body text first: the toolkit's default font is the first one added.
    int body = size_index(BODY);
    const std::vector<unsigned char>* faces[4] = {&files.regular, &files.semibold, &files.italic, &files.mono};
    // Every size in the regular face; the other faces only where the pages
    // use them (a missing size takes the family's nearest).
    auto baked = [choice](int fam, float size) {
        if (choice == FontChoice::FirstFrame) return first_frame_font(fam, size);
        switch (fam) {
            case 0: return true;
            case 1: return size >= 12.0f && size <= 24.0f && size != 12.5f && size != 15.5f;
            case 2: return size == 13.0f || size == 14.0f;
            default: return size == 12.0f || size == 14.0f;
        }
    };
    // Names, payees and memos (which may be in any European script) show
    // at the body sizes and in page and dialog titles.
    auto wide = [](int fam, float size) {
        return fam < 3 && ((size >= 13.0f && size <= 14.5f) || size == 22.0f || size == 24.0f);
    };
    const std::vector<unsigned char> none;
    shadow_rect = atlas->AddCustomRectRegular(SHADOW_TILE, SHADOW_TILE);

    // The fonts to bake, body text first.
    struct Job {
        int fam, i;
        bool wide;
        double cost;  // about the glyphs' area
    };
    std::vector<Job> jobs;
    for (int fam = 0; fam < 4; ++fam) {
        for (int i = 0; i < SIZE_COUNT; ++i) {
            if (!baked(fam, SIZES[i])) continue;
            bool w = wide(fam, SIZES[i]);
            jobs.push_back({fam, i, w, (w ? 2.4 : 1.0) * SIZES[i] * SIZES[i]});
        }
    }
    std::stable_partition(jobs.begin(), jobs.end(), [&](const Job& j) { return j.fam == 0 && j.i == body; });
    // Rasterising the glyphs takes a while: the fonts are shared out, by
    // cost, among a few atlases built side by side, which are then joined
    // into one texture below the first. The first frame's few share two
    // threads: they are baked while the window and its renderer are made,
    // which more threads beside them would slow.
    const int parts = choice == FontChoice::FirstFrame ? 2 : 4;
    std::vector<std::vector<Job>> share(parts);
    std::vector<double> load(parts, 0.0);
    share[0].push_back(jobs[0]);
    load[0] += jobs[0].cost;
    std::vector<Job> rest(jobs.begin() + 1, jobs.end());
    std::stable_sort(rest.begin(), rest.end(), [](const Job& a, const Job& b) { return a.cost > b.cost; });
    for (const Job& j : rest) {
        int k = static_cast<int>(std::min_element(load.begin(), load.end()) - load.begin());
        share[static_cast<size_t>(k)].push_back(j);
        load[static_cast<size_t>(k)] += j.cost;
    }
    std::vector<ImFontAtlas*> atlases(parts, nullptr);
    atlases[0] = atlas;
    ImFont* made[4][SIZE_COUNT] = {};
    auto bake = [&](int k) {
        ImFontAtlas* a = atlases[static_cast<size_t>(k)];
        a->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
        for (const Job& j : share[static_cast<size_t>(k)])
            made[j.fam][j.i] = add_font(a, *faces[j.fam], j.fam < 3 ? files.fallback : none, SIZES[j.i], j.wide);
        a->Build();
        let_go_of_faces(a);
    };
    for (int k = 1; k < parts; ++k) {
        if (share[static_cast<size_t>(k)].empty()) continue;
        atlases[static_cast<size_t>(k)] = IM_NEW(ImFontAtlas)();
        atlases[static_cast<size_t>(k)]->TexDesiredWidth = atlas->TexDesiredWidth;
        atlases[static_cast<size_t>(k)]->Flags |= ImFontAtlasFlags_NoMouseCursors | ImFontAtlasFlags_NoBakedLines;
    }
    // The shares of threads that can't be made are baked on this one.
    platform::Crew(static_cast<size_t>(parts)).run([&](size_t k) {
        if (atlases[k]) bake(static_cast<int>(k));
    });
    atlases.erase(std::remove(atlases.begin() + 1, atlases.end(), nullptr), atlases.end());
    join_atlases(atlases);
    for (size_t k = 1; k < atlases.size(); ++k) IM_DELETE(atlases[k]);
    std::memcpy(table, made, sizeof made);
    if (const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(shadow_rect); r && r->IsPacked()) {
        // The toolkit's builder leaves alpha pixels, which the renderer turns
        // into white ones with that alpha.
        unsigned char* pixels = nullptr;
        int tex_w = 0, tex_h = 0;
        atlas->GetTexDataAsAlpha8(&pixels, &tex_w, &tex_h);
        std::vector<uint8_t> tile = shadow_tile();
        for (int y = 0; y < SHADOW_TILE; ++y) {
            std::memcpy(pixels + static_cast<size_t>(r->Y + y) * tex_w + r->X, tile.data() + static_cast<size_t>(y) * SHADOW_TILE,
                        SHADOW_TILE);
        }
    } else {
        shadow_rect = -1;
    }
    for (auto& fam : table) {
        for (ImFont* f : fam) {
            if (f) make_digits_tabular(f);
        }
    }
    // Sizes a family lacks take its nearest baked size.
    for (auto& fam : table) {
        for (int i = 0; i < SIZE_COUNT; ++i) {
            if (fam[i]) continue;
            for (int d = 1; d < SIZE_COUNT && !fam[i]; ++d) {
                if (i - d >= 0 && fam[i - d]) fam[i] = fam[i - d];
                else if (i + d < SIZE_COUNT && fam[i + d]) fam[i] = fam[i + d];
            }
        }
    }
}

}  // namespace

bool in_first_frame_fonts(Family family, float size) {
    return first_frame_font(static_cast<int>(family), SIZES[size_index(size)]);
}

void setup_fonts(ImFontAtlas* atlas) {
    // The table points into the atlas being built from here on.
    for (auto& fam : g_fonts) std::fill(std::begin(fam), std::end(fam), nullptr);
    g_shadow_atlas = atlas;
    bake_into(atlas, FontChoice::All, g_fonts, g_shadow_rect);
}

void BakedFontsDeleter::operator()(BakedFonts* baked) const { delete baked; }

BakedFontsPtr bake_fonts(FontChoice choice) {
    BakedFontsPtr baked(new BakedFonts);
    baked->atlas = IM_NEW(ImFontAtlas)();
    try {
        bake_into(baked->atlas, choice, baked->table, baked->shadow_rect);
    } catch (const std::bad_alloc&) {
        // The toolkit ran out in the middle of building: what it built is
        // neither used nor taken apart (its memory stays taken).
        baked->atlas = nullptr;
        throw;
    }
    return baked;
}

void install_fonts(BakedFontsPtr baked) {
    ImGuiIO& io = ImGui::GetIO();
    if (io.Fonts != baked->atlas) {
        IM_DELETE(io.Fonts);
        io.Fonts = std::exchange(baked->atlas, nullptr);
    }
    std::memcpy(g_fonts, baked->table, sizeof g_fonts);
    g_shadow_rect = baked->shadow_rect;
    g_shadow_atlas = io.Fonts;
    io.FontDefault = g_fonts[0][size_index(BODY)];
}

ImFont* body_font() { return g_fonts[0][size_index(BODY)]; }

// ---------------------------------------------------------------- shadow

std::vector<uint8_t> shadow_tile() {
    // A rounded square of side 2 * (radius + extent) + 1 in the middle of
    // the tile, blurred by a Gaussian of half the blur (as a box shadow's
    // blur is read): each corner quarter then holds a corner of any larger
    // rectangle's shadow, and the middle row and column its edges'.
    const int n = SHADOW_TILE;
    const float lo = SHADOW_EXTENT, hi = static_cast<float>(n - SHADOW_EXTENT);
    const float r = SHADOW_RADIUS;
    std::vector<float> mask(static_cast<size_t>(n) * n, 0.0f);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Coverage of the pixel's centre by the rounded square.
            float px = x + 0.5f, py = y + 0.5f;
            if (px < lo || px > hi || py < lo || py > hi) continue;
            float cx = std::clamp(px, lo + r, hi - r), cy = std::clamp(py, lo + r, hi - r);
            float d = std::hypot(px - cx, py - cy);
            mask[static_cast<size_t>(y) * n + x] = std::clamp(r + 0.5f - d, 0.0f, 1.0f);
        }
    }
    const float sigma = SHADOW_BLUR * 0.5f;
    const int reach = SHADOW_EXTENT;
    std::vector<float> kernel(static_cast<size_t>(2 * reach + 1));
    float total = 0;
    for (int k = -reach; k <= reach; ++k) {
        kernel[static_cast<size_t>(k + reach)] = std::exp(-0.5f * k * k / (sigma * sigma));
        total += kernel[static_cast<size_t>(k + reach)];
    }
    for (float& k : kernel) k /= total;
    auto blur = [&](const std::vector<float>& in, bool rows) {
        std::vector<float> out(in.size(), 0.0f);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                float sum = 0;
                for (int k = -reach; k <= reach; ++k) {
                    int sx = rows ? x + k : x, sy = rows ? y : y + k;
                    if (sx < 0 || sy < 0 || sx >= n || sy >= n) continue;
                    sum += kernel[static_cast<size_t>(k + reach)] * in[static_cast<size_t>(sy) * n + sx];
                }
                out[static_cast<size_t>(y) * n + x] = sum;
            }
        }
        return out;
    };
    std::vector<float> blurred = blur(blur(mask, true), false);
    std::vector<uint8_t> out(blurred.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(std::lround(std::clamp(blurred[i], 0.0f, 1.0f) * 255));
    return out;
}

void paint_shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float offset_y, uint8_t alpha) {
    if (g_shadow_rect < 0 || !g_shadow_atlas) return;
    const ImFontAtlasCustomRect* r = g_shadow_atlas->GetCustomRectByIndex(g_shadow_rect);
    if (!r) return;
    const ImVec2 scale = g_shadow_atlas->TexUvScale;
    // A corner piece reaches from `extent` outside the edge to `radius +
    // extent` inside it; the middle texel stretches between the pieces.
    const float e = SHADOW_EXTENT, k = SHADOW_EXTENT + SHADOW_RADIUS + SHADOW_EXTENT;
    min.y += offset_y;
    max.y += offset_y;
    const float xs[4] = {min.x - e, std::min(min.x - e + k, (min.x + max.x) * 0.5f),
                         std::max(max.x + e - k, (min.x + max.x) * 0.5f), max.x + e};
    const float ys[4] = {min.y - e, std::min(min.y - e + k, (min.y + max.y) * 0.5f),
                         std::max(max.y + e - k, (min.y + max.y) * 0.5f), max.y + e};
    // Texel edges of the pieces: the corners' outer and inner ends, and the
    // middle texel's centre for the stretched pieces.
    const float mid = k + 0.5f;
    auto u = [&](float texel) { return (r->X + texel) * scale.x; };
    auto v = [&](float texel) { return (r->Y + texel) * scale.y; };
    const float tx[4][2] = {{0, k}, {mid, mid}, {k + 1, k + 1 + k}, {0, 0}};
    const ImU32 col = IM_COL32(0, 0, 0, alpha);
    // The middle piece lies under the dialog itself (the offset is smaller
    // than the corner pieces reach inside), so it is left out: on a
    // software renderer painting it would cost most of the shadow.
    dl->PrimReserve(8 * 6, 8 * 4);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && j == 1) continue;
            ImVec2 a(xs[i], ys[j]), c(xs[i + 1], ys[j + 1]);
            ImVec2 uva(u(tx[i][0]), v(tx[j][0])), uvc(u(tx[i][1]), v(tx[j][1]));
            dl->PrimRectUV(a, c, uva, uvc, col);
        }
    }
}

}  // namespace widgets
