#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "icon/icon.hpp"

namespace {

using icon::Image;
using Rgba = std::array<uint8_t, 4>;

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlue{43, 98, 196, 255};
constexpr Rgba kClear{0, 0, 0, 0};

void fill_rect(Image& img, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Rgba c) {
    for (uint32_t y = y0; y <= y1; ++y) {
        uint8_t* p = img.rgba.data() + (size_t(y) * img.width + x0) * 4;
        for (uint32_t x = x0; x <= x1; ++x, p += 4) std::memcpy(p, c.data(), 4);
    }
}

Image filled(uint32_t w, uint32_t h, Rgba c) {
    Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    if (w && h) fill_rect(img, 0, 0, w - 1, h - 1, c);
    return img;
}

Rgba at(const Image& img, uint32_t x, uint32_t y) {
    const uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void set(Image& img, uint32_t x, uint32_t y, Rgba c) {
    uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
    for (int k = 0; k < 4; ++k) p[k] = c[k];
}

Image noise(uint32_t w, uint32_t h, uint8_t min_alpha, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255), alpha(min_alpha, 255);
    Image img = filled(w, h, kClear);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        for (int k = 0; k < 3; ++k) img.rgba[i * 4 + k] = uint8_t(byte(rng));
        img.rgba[i * 4 + 3] = uint8_t(alpha(rng));
    }
    return img;
}

bool all_transparent(const Image& img) {
    for (size_t i = 3; i < img.rgba.size(); i += 4)
        if (img.rgba[i] != 0) return false;
    return true;
}

// ---- The prepared icon ----

TEST(IconPixels, ServeThePreparedCanvasAndItsResizes) {
    const std::optional<Image> art = icon::artwork();
    ASSERT_TRUE(art.has_value());
    EXPECT_EQ(art->width, 1024u);
    EXPECT_EQ(art->height, 1024u);

    const std::vector<uint8_t> full = icon::pixels(1024);
    ASSERT_EQ(full.size(), 4'194'304u);
    const Image canvas = icon::mac_icon(*art);
    EXPECT_EQ(full, canvas.rgba);

    // The window's icon: pixels(256) with its dimensions.
    const Image window = icon::icon_data();
    EXPECT_EQ(window.width, 256u);
    EXPECT_EQ(window.height, 256u);
    EXPECT_EQ(window.rgba.size(), 262'144u);
    EXPECT_EQ(window.rgba, icon::resize_lanczos3(canvas, 256, 256).rgba);

    // The artwork's tile sits in the middle with transparent corners.
    EXPECT_EQ(at(canvas, 0, 0)[3], 0);
    EXPECT_EQ(at(canvas, 1023, 1023)[3], 0);
    EXPECT_EQ(at(canvas, 512, 512)[3], 255);
}

// ---- Fitting an artwork onto the canvas ----

// Pixels of the centre row or column that are solid blue: the square's extent.
std::pair<int, int> blue_span(const Image& canvas, bool along_row) {
    int first = -1, last = -1;
    for (int i = 0; i < 1024; ++i) {
        Rgba p = along_row ? at(canvas, uint32_t(i), 512) : at(canvas, 512, uint32_t(i));
        if (p[3] >= 128 && p[2] > 150 && p[0] < 100) {
            if (first < 0) first = i;
            last = i;
        }
    }
    return {first, last};
}

TEST(MacIcon, ScalesTheBodyTo824AndCentresIt) {
    // A square whose first and last rows and columns are 900 apart, off centre
    // in a non-square artwork, with thin dark lines that reach far beyond it
    // but cover less than 60 % of any row or column.
    Image art = filled(1000, 960, kWhite);
    fill_rect(art, 40, 20, 940, 920, kBlue);
    fill_rect(art, 10, 945, 409, 945, {90, 90, 90, 255});
    fill_rect(art, 975, 0, 975, 499, {90, 90, 90, 255});

    const Image canvas = icon::mac_icon(art);
    ASSERT_EQ(canvas.width, 1024u);
    ASSERT_EQ(canvas.height, 1024u);
    ASSERT_EQ(canvas.rgba.size(), 4'194'304u);
    for (bool along_row : {true, false}) {
        SCOPED_TRACE(along_row ? "centre row" : "centre column");
        const auto [first, last] = blue_span(canvas, along_row);
        // 901 pixels scaled by 824/900 cover about 825.
        EXPECT_NEAR(last - first + 1, 825, 1);
        EXPECT_NEAR((first + last) / 2.0, 512, 1);
    }
    // The lines are still drawn, scaled with the rest; being all edge, they
    // keep only 3/9 of their alpha before the resize.
    EXPECT_NEAR(at(canvas, 300, 947)[3], 85 * 0.9, 15);
    EXPECT_EQ(at(canvas, 0, 0)[3], 0);
}

TEST(MacIcon, CleansTheCutEdgeWithoutResamplingAtScaleOne) {
    // A body whose columns span exactly 824 is scaled by 1, so the canvas holds
    // the cleaned copy itself, moved by whole pixels: (97, 497) here.
    Image art = filled(830, 30, kWhite);
    fill_rect(art, 3, 5, 827, 25, kBlue);
    set(art, 100, 5, {150, 170, 230, 255});  // a pale, but not grey, fringe pixel
    set(art, 200, 5, {240, 240, 245, 255});  // light grey: cut away with the background
    set(art, 300, 15, {240, 240, 245, 255}); // light grey inside the body: kept
    // Two colours of the same, largest spread near one edge pixel: the one
    // first in row order wins.
    set(art, 499, 7, {200, 0, 0, 255});
    set(art, 501, 7, {0, 200, 0, 255});
    set(art, 400, 25, {0, 0, 0, 120});       // a translucent edge pixel

    const Image canvas = icon::mac_icon(art);
    auto out = [&](uint32_t x, uint32_t y) { return at(canvas, x + 97, y + 497); };

    EXPECT_EQ(out(10, 15), kBlue);                         // inside: unchanged
    EXPECT_EQ(out(10, 5), (Rgba{43, 98, 196, 170}));       // top edge: 6 of 9
    EXPECT_EQ(out(3, 5), (Rgba{43, 98, 196, 113}));        // corner: 4 of 9
    EXPECT_EQ(out(100, 5), (Rgba{43, 98, 196, 170}));      // the fringe takes the body's colour
    EXPECT_EQ(out(200, 5)[3], 0);                          // cut away
    EXPECT_EQ(out(199, 5), (Rgba{43, 98, 196, 141}));      // beside the notch: 5 of 9
    EXPECT_EQ(out(300, 15), (Rgba{240, 240, 245, 255}));   // enclosed light pixel
    EXPECT_EQ(out(500, 5), (Rgba{200, 0, 0, 170}));        // tie: first in row order
    EXPECT_EQ(out(400, 25), (Rgba{43, 98, 196, 170}));     // takes colour and alpha of the bluest neighbour
    EXPECT_EQ(out(3, 2)[3], 0);                            // background above the body
    EXPECT_EQ(at(canvas, 96, 502)[3], 0);                  // left of the canvas copy
}

TEST(MacIcon, TinyBodyIsMagnifiedOnlyWhereTheCanvasShowsIt) {
    // A 2 x 2 block: extents 1 apart, factor 824, a 13,184-pixel square image
    // of which only the canvas's 1024 x 1024 are needed. Placement follows the
    // pixel indices: index 7.5 goes to 512, which is the middle of pixel 7
    // once each pixel spans 824.
    Image art = filled(16, 16, kWhite);
    fill_rect(art, 7, 7, 8, 8, kBlue);
    const Image canvas = icon::mac_icon(art);
    ASSERT_EQ(canvas.rgba.size(), 4'194'304u);
    const Rgba middle = at(canvas, 512, 512);
    EXPECT_EQ((Rgba{middle[0], middle[1], middle[2], 0}), (Rgba{43, 98, 196, 0}));
    EXPECT_NEAR(middle[3], 255 * 4 / 9, 1);  // every block pixel is on the edge: 4 of 9
    EXPECT_LT(at(canvas, 100, 512)[3], 80);   // the block's left edge, fading out
}

TEST(MacIcon, AllBackgroundGivesATransparentCanvas) {
    Image art = filled(600, 40, {200, 200, 200, 255});
    fill_rect(art, 20, 5, 120, 30, {40, 200, 10, 15});     // nearly transparent, any colour
    fill_rect(art, 130, 0, 250, 39, {255, 250, 225, 255}); // light and almost grey
    fill_rect(art, 300, 10, 400, 20, kClear);
    const Image canvas = icon::mac_icon(art);
    ASSERT_EQ(canvas.rgba.size(), 4'194'304u);
    EXPECT_TRUE(all_transparent(canvas));
}

TEST(MacIcon, LightAreasKeepTheirColourOnlyWhenEnclosed) {
    // A frame whose columns span exactly 824 (its long rows and its side
    // columns make the extents), so the canvas holds the cleaned copy at
    // (97, 493) unscaled.
    const Rgba inner{225, 228, 232, 255};
    struct Case {
        const char* name;
        Rgba background;
        bool gap;  // the frame is open to the border on the right
    };
    const Case cases[] = {
        {"white, closed", kWhite, false},
        {"transparent, closed", {10, 200, 30, 0}, false},
        {"grey, closed", {180, 180, 180, 255}, false},
        {"white, open", kWhite, true},
        {"transparent, open", {10, 200, 30, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image art = filled(830, 40, c.background);
        fill_rect(art, 3, 3, 827, 36, kBlue);
        fill_rect(art, 7, 7, 823, 32, inner);
        if (c.gap) fill_rect(art, 824, 15, 829, 24, c.background);
        const Image canvas = icon::mac_icon(art);
        auto out = [&](uint32_t x, uint32_t y) { return at(canvas, x + 97, y + 493); };
        for (auto [x, y] : {std::pair{400u, 20u}, std::pair{10u, 10u}, std::pair{820u, 30u}}) {
            if (c.gap)
                EXPECT_EQ(out(x, y)[3], 0) << x << "," << y;
            else
                EXPECT_EQ(out(x, y), inner) << x << "," << y;
        }
        EXPECT_EQ(out(400, 4), kBlue);  // inside the frame's band
        EXPECT_EQ(out(400, 0)[3], 0);   // the background above it
    }
}

TEST(MacIcon, WithoutExtentsTheCleanCopyIsResizedToTheCanvas) {
    // One body pixel: its first and last rows and columns coincide. It keeps
    // its colour and 1/9 of its alpha, and the image is stretched to 1024.
    Image dot = filled(64, 48, kWhite);
    set(dot, 30, 20, kBlue);
    Image dot_clean = filled(64, 48, kClear);
    set(dot_clean, 30, 20, {43, 98, 196, 28});
    EXPECT_EQ(icon::mac_icon(dot).rgba, icon::resize_lanczos3(dot_clean, 1024, 1024).rgba);

    // A vertical line: its rows span, but its first and last column coincide.
    // Every pixel is on the edge: 3/9 of the alpha, 2/9 at the two ends.
    Image line = filled(64, 48, kWhite);
    fill_rect(line, 10, 5, 10, 40, kBlue);
    Image line_clean = filled(64, 48, kClear);
    fill_rect(line_clean, 10, 5, 10, 40, {43, 98, 196, 85});
    set(line_clean, 10, 5, {43, 98, 196, 56});
    set(line_clean, 10, 40, {43, 98, 196, 56});
    EXPECT_EQ(icon::mac_icon(line).rgba, icon::resize_lanczos3(line_clean, 1024, 1024).rgba);

    EXPECT_TRUE(all_transparent(icon::mac_icon(Image{})));
}

// ---- Lanczos-3 resampling ----

TEST(ResizeLanczos3, ConstantImagesStayConstant) {
    struct Case {
        uint32_t w, h, to_w, to_h;
        Rgba colour;
    };
    const Case cases[] = {
        {37, 23, 100, 7, {12, 200, 99, 255}},
        {64, 64, 13, 200, {12, 200, 99, 100}},
        {5, 5, 1, 1, {255, 255, 255, 255}},
        {1, 1, 7, 3, {1, 2, 3, 4}},
        {300, 2, 17, 40, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.to_w << "x" << c.to_h);
        const Image out = icon::resize_lanczos3(filled(c.w, c.h, c.colour), c.to_w, c.to_h);
        ASSERT_EQ(out.width, c.to_w);
        ASSERT_EQ(out.height, c.to_h);
        ASSERT_EQ(out.rgba.size(), size_t(c.to_w) * c.to_h * 4);
        EXPECT_EQ(out.rgba, filled(c.to_w, c.to_h, c.colour).rgba);
    }
}

TEST(ResizeLanczos3, SameSizeIsIdentity) {
    for (auto [w, h] : {std::pair{31u, 17u}, std::pair{1u, 1u}, std::pair{1u, 9u}, std::pair{6u, 1u}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const Image img = noise(w, h, 1, w * 100 + h);
        EXPECT_EQ(icon::resize_lanczos3(img, w, h).rgba, img.rgba);
    }
}

TEST(ResizeLanczos3, ShrinkingAveragesInsteadOfSkipping) {
    // One-pixel stripes shrunk by four become an even grey, not stripes.
    Image stripes = filled(64, 8, kWhite);
    for (uint32_t x = 0; x < 64; x += 2) fill_rect(stripes, x, 0, x, 7, {0, 0, 0, 255});
    const Image out = icon::resize_lanczos3(stripes, 16, 2);
    // (The outermost columns lean to their side: the window is cut there.)
    for (uint32_t x = 1; x < 15; ++x) EXPECT_NEAR(at(out, x, 1)[0], 128, 8) << "x " << x;

    const Image halves = [] {
        Image img = filled(8, 8, kWhite);
        fill_rect(img, 0, 0, 3, 7, {0, 0, 0, 255});
        return img;
    }();
    EXPECT_NEAR(at(icon::resize_lanczos3(halves, 1, 1), 0, 0)[0], 128, 2);
}

TEST(ResizeLanczos3, TransparentColourDoesNotBleed) {
    // The transparent half is green underneath; filtering in premultiplied
    // alpha keeps every visible result red.
    Image img = filled(20, 20, {0, 255, 0, 0});
    fill_rect(img, 0, 0, 9, 19, {255, 0, 0, 255});
    for (auto [w, h] : {std::pair{7u, 7u}, std::pair{53u, 20u}}) {
        const Image out = icon::resize_lanczos3(img, w, h);
        bool some_partial = false;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const Rgba p = at(out, x, y);
                if (p[3] == 0) {
                    EXPECT_EQ(p, kClear);
                } else {
                    EXPECT_EQ(p[1], 0) << x << "," << y;
                    EXPECT_EQ(p[0], 255) << x << "," << y;
                }
                some_partial |= p[3] > 0 && p[3] < 255;
            }
        EXPECT_TRUE(some_partial);
    }
}

TEST(ResizeLanczos3, EmptyInOrOut) {
    const Image none = icon::resize_lanczos3(filled(4, 4, kBlue), 0, 5);
    EXPECT_EQ(none.width, 0u);
    EXPECT_TRUE(none.rgba.empty());
    const Image from_nothing = icon::resize_lanczos3(Image{}, 3, 2);
    EXPECT_EQ(from_nothing.rgba, filled(3, 2, kClear).rgba);
}

// ---- The substitute icon ----

TEST(SubstituteIcon, RoundedTileOverAShadow) {
    const Image img = icon::substitute_icon(100);
    ASSERT_EQ(img.width, 100u);
    ASSERT_EQ(img.height, 100u);
    ASSERT_EQ(img.rgba.size(), 40'000u);
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{99u, 0u}, std::pair{0u, 99u}, std::pair{99u, 99u}})
        EXPECT_EQ(at(img, x, y), kClear) << x << "," << y;
    EXPECT_EQ(at(img, 50, 50)[3], 255);
    EXPECT_EQ(at(img, 10, 50)[3], 255);  // inside the tile's left edge (0.08)
    // The rounded corner leaves the square's corner open.
    EXPECT_LT(at(img, 8, 8)[3], 128);

    // The shadow is black and faint, and moved down: it shows more below the
    // tile than at the same distance above it.
    const Rgba below = at(img, 50, 93);
    EXPECT_GT(below[3], 0);
    EXPECT_LE(below[3], 72);
    EXPECT_EQ(below[0], 0);
    EXPECT_GT(at(img, 50, 94)[3], at(img, 50, 5)[3]);
    EXPECT_EQ(at(img, 50, 4), kClear);
    EXPECT_EQ(at(img, 50, 99), kClear);

    EXPECT_EQ(icon::substitute_icon(1).rgba.size(), 4u);
    EXPECT_EQ(icon::substitute_icon(37).rgba.size(), 37u * 37 * 4);
    EXPECT_TRUE(icon::substitute_icon(0).rgba.empty());
}

// ---- Writing images ----

class WriteImage : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("quorly-icon-test-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST_F(WriteImage, LosslessFormatsRoundTrip) {
    Image img = noise(23, 11, 0, 7);
    set(img, 0, 0, kClear);
    for (const char* name : {"icon.png", "ICON.PNG", "icon.Bmp", "icon.tga"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(icon::write_image(path(name), img));
        int w = 0, h = 0, n = 0;
        stbi_uc* data = stbi_load(path(name).c_str(), &w, &h, &n, 4);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(w, 23);
        EXPECT_EQ(h, 11);
        EXPECT_EQ(std::vector<uint8_t>(data, data + w * h * 4), img.rgba);
        stbi_image_free(data);
    }
}

TEST_F(WriteImage, JpegIsLaidOnWhite) {
    Image img = filled(16, 16, kClear);
    fill_rect(img, 8, 0, 15, 15, {0, 0, 0, 255});
    for (const char* name : {"icon.jpg", "icon.JPEG"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(icon::write_image(path(name), img));
        int w = 0, h = 0, n = 0;
        stbi_uc* data = stbi_load(path(name).c_str(), &w, &h, &n, 3);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(w, 16);
        EXPECT_EQ(n, 3);
        EXPECT_GT(data[(8 * 16 + 1) * 3], 230);   // transparent side: white
        EXPECT_LT(data[(8 * 16 + 14) * 3], 25);   // opaque side: black
        stbi_image_free(data);
    }
}

TEST_F(WriteImage, RefusesWhatItCannotWrite) {
    const Image img = filled(4, 4, kBlue);
    for (const char* name : {"icon.gif", "icon.webp", "icon", "icon.png.txt", ".png"}) {
        EXPECT_FALSE(icon::write_image(path(name), img)) << name;
        EXPECT_FALSE(std::filesystem::exists(path(name))) << name;
    }
    EXPECT_FALSE(icon::write_image(path("missing/folder/icon.png"), img));
    EXPECT_FALSE(icon::write_image(path("empty.png"), Image{}));
    EXPECT_FALSE(icon::write_image(path("short.png"), Image{4, 4, std::vector<uint8_t>(10)}));
}

}  // namespace
