/*
 * Checks, decodes, repairs and writes UTF-8, and looks code points up in a table of letter and
 * digit ranges. utf8_sequence_length holds the rules for a well-formed sequence; validation,
 * decoding and lossy repair step by the length it returns and take 0 as ill-formed. Nothing is
 * kept between calls. Functions that take an index read that byte at once, so it must lie inside
 * the text.
 */
#include "model/utf8.hpp"

#include <algorithm>
#include <iterator>

namespace model {

namespace {

// Both ends belong to the range. The lookup is a binary search, so the table must stay in
// ascending order without overlaps.
struct AlnumRange {
    uint32_t first;
    uint32_t last;
};

#include "model/unicode_alnum_table.inc"

}  // namespace

size_t utf8_sequence_length(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    // The bounds test comes first, so a sequence cut off by the end of the text counts as
    // ill-formed and nothing past the end is read.
    auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    // C0 and C1 could only begin overlong forms, so they fall through to 0, as do stray
    // continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2)) return 0;
        if (c == 0xE0 && b(i + 1) < 0xA0) return 0;  // overlong
        if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogates
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        if (c == 0xF0 && b(i + 1) < 0x90) return 0;  // overlong
        if (c == 0xF4 && b(i + 1) >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

bool is_valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        size_t n = utf8_sequence_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

size_t utf8_next(std::string_view s, size_t i, uint32_t& cp) {
    const size_t n = utf8_sequence_length(s, i);
    if (n == 0) return 0;
    // Indexed by sequence length. For C3 A9, C3 & 1F gives 3, and (3 << 6) | 29 gives U+00E9.
    static constexpr unsigned char LEAD_MASK[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    cp = static_cast<unsigned char>(s[i]) & LEAD_MASK[n];
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return n;
}

bool is_letter_or_digit(uint32_t cp) {
    // The last range that starts at or before cp.
    const auto* it = std::upper_bound(std::begin(ALNUM_RANGES), std::end(ALNUM_RANGES), cp,
                                      [](uint32_t c, const AlnumRange& r) { return c < r.first; });
    // When cp lies before the first range there is no earlier entry to look at, hence the test
    // against begin.
    return it != std::begin(ALNUM_RANGES) && cp <= (it - 1)->last;
}

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace model

namespace model {

namespace {

// How many bytes from `i` form the longest start of a character that the
// text then breaks off (at least 1).
size_t broken_part_length(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        need = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    // Stops at the first byte that can't continue: E2 82 41 gives 2, so the 41 survives as a
    // letter.
    size_t n = 1;
    while (n < need && i + n < s.size()) {
        unsigned char x = b(i + n);
        unsigned char min = n == 1 ? lo : 0x80;
        unsigned char max = n == 1 ? hi : 0xBF;
        if (x < min || x > max) break;
        ++n;
    }
    return n;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        size_t n = utf8_sequence_length(s, i);
        if (n > 0) {
            out.append(s.data() + i, n);
            i += n;
        } else {
            // These bytes are U+FFFD. The step below is at least 1, so the loop always ends.
            out += "\xEF\xBF\xBD";
            i += broken_part_length(s, i);
        }
    }
    return out;
}

}  // namespace model
