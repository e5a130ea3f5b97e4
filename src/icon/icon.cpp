#include "icon/icon.hpp"

#include <stb_image.h>
#include <stb_image_write.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <utility>

namespace icon {

namespace {

const unsigned char kArtworkPng[] = {
#include "icon/artwork_png.inc"
};

constexpr uint32_t kCanvas = 1024;  // the prepared icon's edge
constexpr double kBody = 824;       // what the artwork's main body is scaled to

Image blank(uint32_t width, uint32_t height) {
    return Image{width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0)};
}

// ---- Lanczos-3 resampling ----

double lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The source samples and weights behind each output position along one axis.
// Shrinking widens the kernel by the scale so that every source pixel counts.
// Near the edges the window is cut at the image and the weights renormalised.
struct Taps {
    std::vector<uint32_t> first;   // first source index, per output
    std::vector<uint32_t> count;   // number of source samples, per output
    std::vector<size_t> offset;    // where the output's weights begin
    std::vector<float> weights;
};

// For the outputs [skip, skip + n) of a resize from `in` to `out` samples.
Taps make_taps(uint32_t in, uint32_t out, uint32_t skip, uint32_t n) {
    Taps taps;
    taps.first.resize(n);
    taps.count.resize(n);
    taps.offset.resize(n);
    const double scale = double(in) / double(out);
    const double widen = std::max(1.0, scale);
    const double support = 3.0 * widen;
    std::vector<double> w;
    for (uint32_t o = 0; o < n; ++o) {
        const double centre = (skip + o + 0.5) * scale;
        const long last = long(in) - 1;
        const long lo = std::clamp(long(std::floor(centre - support)), 0L, last);
        const long hi = std::clamp(long(std::ceil(centre + support)), lo + 1, long(in));
        w.clear();
        double sum = 0;
        for (long i = lo; i < hi; ++i) {
            w.push_back(lanczos3((i + 0.5 - centre) / widen));
            sum += w.back();
        }
        taps.first[o] = uint32_t(lo);
        taps.count[o] = uint32_t(hi - lo);
        taps.offset[o] = taps.weights.size();
        if (std::fabs(sum) < 1e-12) {
            // Cannot happen for a window that holds the centre, but stay finite.
            for (size_t k = 0; k < w.size(); ++k) taps.weights.push_back(k == 0 ? 1.0f : 0.0f);
        } else {
            for (double v : w) taps.weights.push_back(float(v / sum));
        }
    }
    return taps;
}

// A zeroed buffer; memset stays fast in unoptimised builds, where filling a
// vector element by element does not.
std::unique_ptr<float[]> zeroed(size_t n) {
    std::unique_ptr<float[]> buffer(new float[n]);
    std::memset(buffer.get(), 0, n * sizeof(float));
    return buffer;
}

// The part [x0, x0 + width) x [y0, y0 + height) of the image resized to
// full_w x full_h: the same pixels as resizing it whole and cutting them out.
Image resize_part(const Image& image, uint32_t full_w, uint32_t full_h, uint32_t x0, uint32_t y0,
                  uint32_t width, uint32_t height) {
    Image out = blank(width, height);
    const uint32_t in_w = image.width, in_h = image.height;
    if (width == 0 || height == 0 || in_w == 0 || in_h == 0 ||
        image.rgba.size() != size_t(in_w) * in_h * 4)
        return out;
    // The loops below work on raw pointers and skip transparent stretches
    // (all zeros once premultiplied): they are the icon's whole cost, and stay
    // quick even in unoptimised, instrumented builds.
    struct Span {
        uint32_t lo = 0, hi = 0;  // columns [lo, hi) may be non-zero
    };

    // Premultiplied, so that the colour of transparent pixels doesn't bleed in.
    const std::unique_ptr<float[]> src = zeroed(size_t(in_w) * in_h * 4);
    std::vector<Span> src_spans(in_h);
    for (uint32_t y = 0; y < in_h; ++y) {
        const uint8_t* p = image.rgba.data() + size_t(y) * in_w * 4;
        float* d = src.get() + size_t(y) * in_w * 4;
        Span span{in_w, 0};
        for (uint32_t x = 0; x < in_w; ++x, p += 4, d += 4) {
            if (p[3] == 0) continue;
            const float a = p[3] * (1.0f / 255.0f);
            d[0] = p[0] * a;
            d[1] = p[1] * a;
            d[2] = p[2] * a;
            d[3] = p[3];
            if (span.lo > x) span.lo = x;
            span.hi = x + 1;
        }
        src_spans[y] = span.hi > span.lo ? span : Span{};
    }

    // Along the rows first, then down the columns.
    const Taps tx = make_taps(in_w, full_w, x0, width);
    const std::unique_ptr<float[]> mid = zeroed(size_t(width) * in_h * 4);
    std::vector<Span> mid_spans(in_h);
    {
        const uint32_t* first = tx.first.data();
        const uint32_t* count = tx.count.data();
        const size_t* offset = tx.offset.data();
        const float* weights = tx.weights.data();
        for (uint32_t y = 0; y < in_h; ++y) {
            const Span in = src_spans[y];
            if (in.hi == 0) continue;
            Span span{width, 0};
            const float* row = src.get() + size_t(y) * in_w * 4;
            float* d = mid.get() + size_t(y) * width * 4;
            for (uint32_t x = 0; x < width; ++x, d += 4) {
                if (first[x] >= in.hi || first[x] + count[x] <= in.lo) continue;
                if (span.lo > x) span.lo = x;
                span.hi = x + 1;
                const float* w = weights + offset[x];
                const float* s = row + size_t(first[x]) * 4;
                float r = 0, g = 0, b = 0, a = 0;
                for (uint32_t k = 0, n = count[x]; k < n; ++k, s += 4) {
                    r += s[0] * w[k];
                    g += s[1] * w[k];
                    b += s[2] * w[k];
                    a += s[3] * w[k];
                }
                d[0] = r;
                d[1] = g;
                d[2] = b;
                d[3] = a;
            }
            mid_spans[y] = span;
        }
    }

    const Taps ty = make_taps(in_h, full_h, y0, height);
    const size_t stride = size_t(width) * 4;
    std::vector<float> acc_row(stride);
    float* const acc = acc_row.data();
    for (uint32_t y = 0; y < height; ++y) {
        const float* w = ty.weights.data() + ty.offset[y];
        const uint32_t first = ty.first[y], n = ty.count[y];
        Span all{width, 0};
        for (uint32_t k = 0; k < n; ++k) {
            const Span sp = mid_spans[first + k];
            if (sp.hi == 0) continue;
            all.lo = std::min(all.lo, sp.lo);
            all.hi = std::max(all.hi, sp.hi);
        }
        if (all.hi == 0) continue;  // stays transparent
        for (size_t i = size_t(all.lo) * 4; i < size_t(all.hi) * 4; ++i) acc[i] = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const Span sp = mid_spans[first + k];
            const float* row = mid.get() + size_t(first + k) * stride;
            const float wk = w[k];
            float* sum = acc + size_t(sp.lo) * 4;
            const float* r = row + size_t(sp.lo) * 4;
            for (uint32_t x = sp.lo; x < sp.hi; ++x, sum += 4, r += 4) {
                sum[0] += r[0] * wk;
                sum[1] += r[1] * wk;
                sum[2] += r[2] * wk;
                sum[3] += r[3] * wk;
            }
        }
        uint8_t* d = out.rgba.data() + size_t(y) * stride + size_t(all.lo) * 4;
        const float* p = acc + size_t(all.lo) * 4;
        for (uint32_t x = all.lo; x < all.hi; ++x, p += 4, d += 4) {
            const float a = p[3];
            if (a < 0.5f) continue;  // rounds to 0: stays (0, 0, 0, 0)
            const float unmul = 255.0f / a;
            for (int c = 0; c < 3; ++c) {
                const float v = p[c] * unmul;
                d[c] = v <= 0 ? 0 : v >= 255 ? 255 : uint8_t(v + 0.5f);
            }
            d[3] = a >= 255 ? 255 : uint8_t(a + 0.5f);
        }
    }
    return out;
}

}  // namespace

Image resize_lanczos3(const Image& image, uint32_t width, uint32_t height) {
    return resize_part(image, width, height, 0, 0, width, height);
}

namespace {

// ---- Fitting the artwork ----

int lowest(const uint8_t* p) {
    const int rg = p[0] < p[1] ? p[0] : p[1];
    return rg < p[2] ? rg : p[2];
}

int spread(const uint8_t* p) {
    const int rg = p[0] > p[1] ? p[0] : p[1];
    return (rg > p[2] ? rg : p[2]) - lowest(p);
}

// Nearly transparent, or light and nearly grey: what an artwork's backdrop
// is made of.
bool background_coloured(const uint8_t* p) {
    return p[3] < 16 || (lowest(p) >= 140 && spread(p) <= 35);
}

// Marks (with 1) the background-coloured pixels reachable from the border
// through their four direct neighbours.
std::vector<uint8_t> flood_background(const Image& img) {
    const size_t w = img.width, h = img.height;
    // 0: part of the picture, 1: background-coloured, 2: background found.
    std::vector<uint8_t> state(w * h);
    {
        const uint8_t* p = img.rgba.data();
        uint8_t* s = state.data();
        for (size_t i = 0; i < w * h; ++i, p += 4) s[i] = background_coloured(p) ? 1 : 0;
    }
    uint8_t* s = state.data();
    std::vector<size_t> stack;
    auto visit = [&](size_t i) {
        if (s[i] == 1) {
            s[i] = 2;
            stack.push_back(i);
        }
    };
    for (size_t x = 0; x < w; ++x) {
        visit(x);
        visit((h - 1) * w + x);
    }
    for (size_t y = 0; y < h; ++y) {
        visit(y * w);
        visit(y * w + w - 1);
    }
    while (!stack.empty()) {
        const size_t i = stack.back();
        stack.pop_back();
        const size_t x = i % w;
        if (x > 0) visit(i - 1);
        if (x + 1 < w) visit(i + 1);
        if (i >= w) visit(i - w);
        if (i + w < w * h) visit(i + w);
    }
    for (size_t i = 0; i < w * h; ++i) s[i] = s[i] == 2 ? 1 : 0;
    return state;
}

// The artwork without its background. A pixel on the cut takes the most
// saturated colour near it and loses alpha in proportion to the background
// around it, so that no light fringe is left along the edge.
Image clean_copy(const Image& img, const std::vector<uint8_t>& bg_mask) {
    const long w = img.width, h = img.height;
    Image out = blank(img.width, img.height);
    const uint8_t* bg = bg_mask.data();
    const uint8_t* src = img.rgba.data();
    uint8_t* dst = out.rgba.data();

    // Picture pixels in each 3 x 3 neighbourhood, as a sum of row sums.
    std::vector<uint8_t> across(size_t(w * h)), around(size_t(w * h));
    uint8_t* a = across.data();
    uint8_t* n = around.data();
    for (long y = 0; y < h; ++y) {
        const uint8_t* b = bg + y * w;
        uint8_t* r = a + y * w;
        for (long x = 0; x < w; ++x)
            r[x] = uint8_t((x > 0 && !b[x - 1]) + !b[x] + (x + 1 < w && !b[x + 1]));
    }
    for (long y = 0; y < h; ++y)
        for (long x = 0, i = y * w; x < w; ++x, ++i)
            n[i] = uint8_t((y > 0 ? a[i - w] : 0) + a[i] + (y + 1 < h ? a[i + w] : 0));

    for (long y = 0; y < h; ++y) {
        const int rows = 1 + (y > 0) + (y + 1 < h);
        for (long x = 0; x < w; ++x) {
            const long i = y * w + x;
            if (bg[i]) continue;
            const int all = rows * (1 + (x > 0) + (x + 1 < w));
            const int body = n[i];
            const uint8_t* own = src + i * 4;
            uint8_t* d = dst + i * 4;
            if (body == all) {
                d[0] = own[0];
                d[1] = own[1];
                d[2] = own[2];
                d[3] = own[3];
                continue;
            }
            const uint8_t* best = own;
            int best_spread = 0;
            const long y0 = y >= 2 ? y - 2 : 0, y1 = y + 2 < h ? y + 2 : h - 1;
            const long x0 = x >= 2 ? x - 2 : 0, x1 = x + 2 < w ? x + 2 : w - 1;
            for (long yy = y0; yy <= y1; ++yy)
                for (long xx = x0; xx <= x1; ++xx) {
                    const long j = yy * w + xx;
                    if (bg[j]) continue;
                    const int sp = spread(src + j * 4);
                    if (sp > best_spread) {
                        best_spread = sp;
                        best = src + j * 4;
                    }
                }
            d[0] = best[0];
            d[1] = best[1];
            d[2] = best[2];
            d[3] = uint8_t(best[3] * body / all);
        }
    }
    return out;
}

// First and last index whose count reaches 60 % of the largest count.
std::pair<size_t, size_t> extent(const std::vector<uint64_t>& counts) {
    const uint64_t largest = *std::max_element(counts.begin(), counts.end());
    size_t first = 0, last = 0;
    bool found = false;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] * 10 >= largest * 6) {
            if (!found) first = i;
            found = true;
            last = i;
        }
    }
    return {first, last};
}

// Lays src over dst with its top-left corner at (ox, oy); what falls outside
// dst is cut off.
void composite_over(Image& dst, const Image& src, long ox, long oy) {
    const long sw = src.width, dw = dst.width;
    const long y0 = std::max(0L, -oy), y1 = std::min(long(src.height), long(dst.height) - oy);
    const long x0 = std::max(0L, -ox), x1 = std::min(sw, dw - ox);
    for (long sy = y0; sy < y1; ++sy) {
        const uint8_t* s = src.rgba.data() + (sy * sw + x0) * 4;
        uint8_t* d = dst.rgba.data() + ((oy + sy) * dw + ox + x0) * 4;
        for (long sx = x0; sx < x1; ++sx, s += 4, d += 4) {
            if (s[3] == 0) continue;
            if (s[3] == 255 || d[3] == 0) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = s[3];
                continue;
            }
            const double sa = s[3] / 255.0, da = d[3] / 255.0;
            const double oa = sa + da * (1 - sa);
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t(std::clamp(std::lround((s[c] * sa + d[c] * da * (1 - sa)) / oa), 0L, 255L));
            d[3] = uint8_t(std::clamp(std::lround(oa * 255), 0L, 255L));
        }
    }
}

}  // namespace

Image mac_icon(const Image& art) {
    const uint32_t w = art.width, h = art.height;
    if (w == 0 || h == 0 || art.rgba.size() != size_t(w) * h * 4) return blank(kCanvas, kCanvas);

    const std::vector<uint8_t> bg = flood_background(art);
    const Image clean = clean_copy(art, bg);

    std::vector<uint64_t> rows(h, 0), cols(w, 0);
    {
        const uint8_t* b = bg.data();
        uint64_t* col = cols.data();
        for (uint32_t y = 0; y < h; ++y) {
            uint64_t count = 0;
            for (uint32_t x = 0; x < w; ++x, ++b)
                if (!*b) {
                    ++count;
                    ++col[x];
                }
            rows[y] = count;
        }
    }
    const auto [top, bottom] = extent(rows);
    const auto [left, right] = extent(cols);

    if (top < bottom && left < right) {
        const double factor = kBody / double(std::max(bottom - top, right - left));
        const auto scaled_w = uint32_t(std::max(1L, std::lround(w * factor)));
        const auto scaled_h = uint32_t(std::max(1L, std::lround(h * factor)));
        const long ox = std::lround(kCanvas / 2.0 - (left + right) / 2.0 * factor);
        const long oy = std::lround(kCanvas / 2.0 - (top + bottom) / 2.0 * factor);
        // Only the part that lands on the canvas is computed: a tiny body in a
        // large artwork would otherwise make a huge image only to cut it away.
        const long x0 = std::clamp(-ox, 0L, long(scaled_w)), x1 = std::clamp(long(kCanvas) - ox, x0, long(scaled_w));
        const long y0 = std::clamp(-oy, 0L, long(scaled_h)), y1 = std::clamp(long(kCanvas) - oy, y0, long(scaled_h));
        const Image part = resize_part(clean, scaled_w, scaled_h, uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0),
                                       uint32_t(y1 - y0));
        Image canvas = blank(kCanvas, kCanvas);
        composite_over(canvas, part, ox + x0, oy + y0);
        return canvas;
    }
    return resize_lanczos3(clean, kCanvas, kCanvas);
}

std::optional<Image> artwork() {
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load_from_memory(kArtworkPng, int(sizeof kArtworkPng), &w, &h, &channels, 4);
    if (!data) return std::nullopt;
    Image img{uint32_t(w), uint32_t(h), std::vector<uint8_t>(data, data + size_t(w) * h * 4)};
    stbi_image_free(data);
    return img;
}

namespace {

// The prepared canvas, made on first use; nothing when the artwork can't be
// decoded. Function-local statics are initialised once even under threads.
const std::optional<Image>& prepared() {
    static const std::optional<Image> canvas = []() -> std::optional<Image> {
        std::optional<Image> art = artwork();
        if (!art) return std::nullopt;
        return mac_icon(*art);
    }();
    return canvas;
}

// ---- The substitute icon ----

struct Rgb {
    double r, g, b;
};

Rgb lerp(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Signed distance to a rounded box centred at (cx, cy).
double rounded_box(double x, double y, double cx, double cy, double hx, double hy, double r) {
    const double qx = std::fabs(x - cx) - hx + r, qy = std::fabs(y - cy) - hy + r;
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

double segment(double x, double y, double ax, double ay, double bx, double by) {
    const double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const double t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - dx * t, py - dy * t);
}

constexpr double kTileHalf = 0.42, kTileRadius = 0.095;

// Colour and coverage of one sub-sample, in coordinates 0..1 across the icon:
// a blue tile with a white page and a green check-mark coin, over a soft
// shadow.
std::pair<Rgb, double> substitute_sample(double x, double y) {
    const double tile = rounded_box(x, y, 0.5, 0.5, kTileHalf, kTileHalf, kTileRadius);
    if (tile <= 0) {
        const double t = std::clamp((y - 0.08) / 0.84, 0.0, 1.0);
        Rgb colour = lerp({0x4C / 255.0, 0x8B / 255.0, 0xEA / 255.0}, {0x1F / 255.0, 0x4E / 255.0, 0xA6 / 255.0}, t);
        if (rounded_box(x, y, 0.45, 0.46, 0.20, 0.26, 0.03) <= 0) {
            colour = {1, 1, 1};
            for (double ly : {0.32, 0.40, 0.48, 0.56})
                if (std::fabs(y - ly) <= 0.012 && x >= 0.31 && x <= 0.55) colour = {0.73, 0.79, 0.91};
        }
        if (std::hypot(x - 0.64, y - 0.66) <= 0.15) {
            colour = {0x2E / 255.0, 0xB0 / 255.0, 0x5E / 255.0};
            const double check = std::min(segment(x, y, 0.575, 0.665, 0.625, 0.715),
                                          segment(x, y, 0.625, 0.715, 0.715, 0.615));
            if (check <= 0.022) colour = {1, 1, 1};
        }
        return {colour, 1.0};
    }
    const double below = rounded_box(x, y - 0.015, 0.5, 0.5, kTileHalf, kTileHalf, kTileRadius);
    const double fade = std::clamp(1.0 - std::max(below, 0.0) / 0.035, 0.0, 1.0);
    return {{0, 0, 0}, fade * fade * 0.28};
}

}  // namespace

Image substitute_icon(uint32_t size) {
    Image out = blank(size, size);
    const double n = size;
    for (uint32_t j = 0; j < size; ++j) {
        for (uint32_t i = 0; i < size; ++i) {
            double cover = 0, r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                for (int l = 0; l < 4; ++l) {
                    const double x = (i + (k + 0.5) / 4) / n, y = (j + (l + 0.5) / 4) / n;
                    const auto [colour, c] = substitute_sample(x, y);
                    cover += c;
                    r += colour.r * c;
                    g += colour.g * c;
                    b += colour.b * c;
                }
            }
            if (cover <= 0) continue;
            uint8_t* p = &out.rgba[(size_t(j) * size + i) * 4];
            auto byte = [](double v) { return uint8_t(std::clamp(std::lround(v * 255), 0L, 255L)); };
            p[0] = byte(r / cover);
            p[1] = byte(g / cover);
            p[2] = byte(b / cover);
            p[3] = byte(cover / 16);
        }
    }
    return out;
}

std::vector<uint8_t> pixels(uint32_t size) {
    const std::optional<Image>& canvas = prepared();
    if (!canvas) return substitute_icon(size).rgba;
    if (size == canvas->width) return canvas->rgba;
    return resize_lanczos3(*canvas, size, size).rgba;
}

Image icon_data() {
    // The window needs it once: the canvas behind it isn't kept for the run.
    const std::optional<Image> art = artwork();
    if (!art) return substitute_icon(256);
    return resize_lanczos3(mac_icon(*art), 256, 256);
}

std::string write_image_error(const std::string& path, const Image& image) {
    if (image.width == 0 || image.height == 0 || image.width > INT_MAX / 4 || image.height > INT_MAX ||
        image.rgba.size() != size_t(image.width) * image.height * 4)
        return "the image is empty or incomplete";
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');

    // Encode into memory first, so that a failed write is noticed.
    std::vector<uint8_t> bytes;
    stbi_write_func* sink = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        const auto* p = static_cast<const uint8_t*>(data);
        out->insert(out->end(), p, p + size);
    };
    const int w = int(image.width), h = int(image.height);
    int ok = 0;
    if (ext == ".png") {
        ok = stbi_write_png_to_func(sink, &bytes, w, h, 4, image.rgba.data(), w * 4);
    } else if (ext == ".jpg" || ext == ".jpeg") {
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            const uint8_t* p = &image.rgba[i * 4];
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = uint8_t((p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255);
        }
        ok = stbi_write_jpg_to_func(sink, &bytes, w, h, 3, rgb.data(), 95);
    } else if (ext == ".bmp") {
        ok = stbi_write_bmp_to_func(sink, &bytes, w, h, 4, image.rgba.data());
    } else if (ext == ".tga") {
        ok = stbi_write_tga_to_func(sink, &bytes, w, h, 4, image.rgba.data());
    } else {
        return "the file name's extension names no image format that can be written (png, jpg, bmp, tga)";
    }
    if (!ok || bytes.empty()) return "the image could not be encoded";

    // Written beside the target and renamed over it: a failed write (a full
    // disk) leaves no cut-off image under the name.
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return std::string(std::strerror(errno));
    size_t put = 0;
    while (put < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string err = std::strerror(errno);
            close(fd);
            unlink(tmp.c_str());
            return err;
        }
        put += static_cast<size_t>(n);
    }
    // An image is no private file: the usual permissions, not mkstemp's.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    if (close(fd) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string err = std::strerror(errno);
        unlink(tmp.c_str());
        return err;
    }
    return std::string();
}

bool write_image(const std::string& path, const Image& image) { return write_image_error(path, image).empty(); }

}  // namespace icon
