// Draws the program's icon artwork and stores it as a PNG byte array that
// src/icon/icon.cpp compiles in.
//
//   g++ -std=c++20 -O2 tools/make_icon_artwork.cpp -lz -o /tmp/make_icon_artwork
//   /tmp/make_icon_artwork src/icon/artwork_png.inc [preview.png]
//
// The picture: a blue rounded tile with a white ledger page and a green coin
// with a check mark, on a transparent 1024 x 1024 canvas with a soft shadow.
// Shapes are signed distance fields in pixels; each layer is anti-aliased by
// its own distance and composited in premultiplied colour.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 1024;

struct Vec {
    double x, y;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double length(Vec a) { return std::sqrt(dot(a, a)); }

struct Colour {
    double r, g, b;
};
Colour hex(uint32_t rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}
Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double smooth(double t) {
    t = clamp01(t);
    return t * t * (3 - 2 * t);
}

// Distance to a rounded box centred at c with half-size h and corner radius r.
double rounded_box(Vec p, Vec c, Vec h, double r) {
    Vec q{std::fabs(p.x - c.x) - h.x + r, std::fabs(p.y - c.y) - h.y + r};
    Vec outside{std::max(q.x, 0.0), std::max(q.y, 0.0)};
    return length(outside) + std::min(std::max(q.x, q.y), 0.0) - r;
}

double circle(Vec p, Vec c, double r) { return length(p - c) - r; }

double segment(Vec p, Vec a, Vec b, double half_width) {
    Vec pa = p - a, ba = b - a;
    double t = clamp01(dot(pa, ba) / dot(ba, ba));
    return length(pa - ba * t) - half_width;
}

// Rotates p about c by the angle whose cosine and sine are given.
Vec rotate(Vec p, Vec c, double cs, double sn) {
    Vec d = p - c;
    return Vec{d.x * cs + d.y * sn, -d.x * sn + d.y * cs} + c;
}

// Coverage of a shape at a pixel from its distance: a one-pixel ramp.
double cover(double d) { return clamp01(0.5 - d); }

// A soft shadow: full opacity `alpha` well inside, fading to nothing `blur`
// pixels outside the shape.
double shadow(double d, double blur, double alpha) {
    return alpha * smooth((blur - d) / (2 * blur));
}

struct Pixel {
    double r = 0, g = 0, b = 0, a = 0;  // premultiplied
    void over(Colour c, double alpha) {
        if (alpha <= 0) return;
        r = c.r * alpha + r * (1 - alpha);
        g = c.g * alpha + g * (1 - alpha);
        b = c.b * alpha + b * (1 - alpha);
        a = alpha + a * (1 - alpha);
    }
};

Pixel shade(Vec p) {
    Pixel px;
    const Colour navy = hex(0x0B2A66);

    // The tile and its shadow.
    const Vec tile_c{512, 500};
    const Vec tile_h{400, 400};
    const double tile_r = 180;
    px.over(hex(0x000000), shadow(rounded_box(p, tile_c + Vec{0, 14}, tile_h, tile_r), 24, 0.30));
    double tile = cover(rounded_box(p, tile_c, tile_h, tile_r));
    if (tile > 0) {
        double t = clamp01((p.y - 100) / 800);
        Colour fill = t < 0.6 ? mix(hex(0x4C8BEA), hex(0x2B62C4), t / 0.6)
                              : mix(hex(0x2B62C4), hex(0x1F4EA6), (t - 0.6) / 0.4);
        // A faint light from the top left.
        double glow = 0.10 * (1 - smooth(length(p - Vec{300, 220}) / 520));
        fill = mix(fill, hex(0xFFFFFF), glow);
        px.over(fill, tile);
    }

    // The ledger page, turned a little, with its shadow.
    const double angle = -6.0 * M_PI / 180.0;
    const double cs = std::cos(angle), sn = std::sin(angle);
    const Vec page_c{478, 468};
    Vec q = rotate(p, page_c, cs, sn);  // page-local, axis-aligned
    const Vec page_h{228, 290};
    px.over(navy, shadow(rounded_box(rotate(p - Vec{8, 18}, page_c, cs, sn), page_c, page_h, 36), 22,
                         0.30));
    double page = cover(rounded_box(q, page_c, page_h, 36));
    if (page > 0) {
        px.over(hex(0xFFFFFF), page);
        // Heading bar and the ruled entries: payee on the left, amount on the right.
        auto bar = [&](double x0, double x1, double y, double half_h, uint32_t colour) {
            double d = rounded_box(q, Vec{page_c.x + (x0 + x1) / 2, page_c.y + y},
                                   Vec{(x1 - x0) / 2, half_h}, half_h);
            px.over(hex(colour), cover(d) * page);
        };
        bar(-170, 40, -222, 17, 0x2B62C4);
        bar(100, 170, -222, 17, 0xA9C3EE);
        const std::array<double, 6> lengths{150, 110, 170, 90, 130, 120};
        for (int i = 0; i < 6; ++i) {
            double y = -140 + i * 62;
            bar(-170, -170 + lengths[i], y, 10, 0xB9CAE8);
            bar(78, 170, y, 10, i % 3 == 1 ? 0x7FD39C : 0x8FB0E3);
            // A hairline under each entry.
            double rule = std::fabs(q.y - (page_c.y + y + 31)) - 1.5;
            if (std::fabs(q.x - page_c.x) < 186) px.over(hex(0xE4ECF8), cover(rule) * page);
        }
    }

    // The green coin with a white check mark.
    const Vec coin_c{690, 688};
    const double coin_r = 148;
    px.over(navy, shadow(circle(p, coin_c + Vec{6, 16}, coin_r), 20, 0.32));
    double coin = cover(circle(p, coin_c, coin_r));
    if (coin > 0) {
        double t = clamp01(length(p - Vec{640, 630}) / 220);
        px.over(mix(hex(0x4CD27E), hex(0x1F9A4F), t), coin);
        double rim = std::fabs(circle(p, coin_c, coin_r - 14)) - 4;
        px.over(hex(0x1A8544), cover(rim) * 0.55 * coin);
        double check = std::min(segment(p, Vec{618, 694}, Vec{670, 746}, 19),
                                segment(p, Vec{670, 746}, Vec{770, 636}, 19));
        px.over(hex(0xFFFFFF), cover(check) * coin);
    }
    return px;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_u32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
    put_u32(out, uint32_t(crc));
}

uint8_t paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// PNG with the per-row filter that gives the smallest sum of magnitudes.
std::vector<uint8_t> encode_png(const std::vector<uint8_t>& rgba, int w, int h) {
    const size_t stride = size_t(w) * 4;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> zero(stride, 0), line(stride), best;
    for (int y = 0; y < h; ++y) {
        const uint8_t* cur = &rgba[y * stride];
        const uint8_t* up = y ? &rgba[(y - 1) * stride] : zero.data();
        long best_score = -1;
        int best_filter = 0;
        for (int f = 0; f < 5; ++f) {
            for (size_t i = 0; i < stride; ++i) {
                int a = i >= 4 ? cur[i - 4] : 0, b = up[i], c = i >= 4 ? up[i - 4] : 0;
                int pred = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : paeth(a, b, c);
                line[i] = uint8_t(cur[i] - pred);
            }
            long score = 0;
            for (uint8_t v : line) score += v < 128 ? v : 256 - v;
            if (best_score < 0 || score < best_score) {
                best_score = score;
                best_filter = f;
                best = line;
            }
        }
        raw.push_back(uint8_t(best_filter));
        raw.insert(raw.end(), best.begin(), best.end());
    }
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 9);
    packed.resize(packed_size);

    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put_u32(ihdr, uint32_t(w));
    put_u32(ihdr, uint32_t(h));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return png;
}

bool write_file(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s artwork_png.inc [preview.png]\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Pixel px = shade({x + 0.5, y + 0.5});
            uint8_t* out = &rgba[(size_t(y) * kSize + x) * 4];
            double a = clamp01(px.a);
            uint8_t a8 = uint8_t(std::lround(a * 255));
            if (a8 == 0) continue;  // fully transparent stays (0, 0, 0, 0)
            out[0] = uint8_t(std::lround(clamp01(px.r / a) * 255));
            out[1] = uint8_t(std::lround(clamp01(px.g / a) * 255));
            out[2] = uint8_t(std::lround(clamp01(px.b / a) * 255));
            out[3] = a8;
        }
    }
    std::vector<uint8_t> png = encode_png(rgba, kSize, kSize);

    std::string inc = "// Generated by tools/make_icon_artwork.cpp; do not edit.\n// " +
                      std::to_string(kSize) + " x " + std::to_string(kSize) + " RGBA PNG, " +
                      std::to_string(png.size()) + " bytes.\n";
    char buf[8];
    for (size_t i = 0; i < png.size(); ++i) {
        std::snprintf(buf, sizeof buf, "0x%02x,", png[i]);
        inc += buf;
        inc += (i % 16 == 15 || i + 1 == png.size()) ? '\n' : ' ';
    }
    if (!write_file(argv[1], inc)) {
        std::fprintf(stderr, "couldn't write %s\n", argv[1]);
        return 1;
    }
    if (argc > 2 && !write_file(argv[2], std::string(png.begin(), png.end()))) {
        std::fprintf(stderr, "couldn't write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
