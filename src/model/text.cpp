// Locale-free text helpers: Unicode lowercasing for sort keys and payee
// matching, uppercasing a first letter, Unicode white-space trimming, ASCII case-blind comparison, and the
// guard that keeps a pasted text cell from being read as a formula.

#include <algorithm>
#include <cstdint>

#include "model/ledger.hpp"
#include "model/spreadsheet.hpp"
#include "model/utf8.hpp"

namespace model {

namespace {

// A case mapping: runs of code points that move by the same offset, and the
// few whose mapping is more than one code point.
struct CaseRun {
    uint32_t first;
    uint32_t last;
    uint8_t stride;
    int32_t delta;
};

struct CaseSpecial {
    uint32_t cp;
    const char* utf8;
};

using LowerRun = CaseRun;
using LowerSpecial = CaseSpecial;
using UpperRun = CaseRun;
using UpperSpecial = CaseSpecial;

#include "model/unicode_lower_table.inc"
#include "model/unicode_upper_table.inc"

// Decodes one well-formed UTF-8 sequence at `i` (no overlong forms, no
// surrogates, nothing above U+10FFFF). Gives its length, or 0 when the bytes
// there form no character.
size_t decode(std::string_view s, size_t i, uint32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const uint8_t b = byte(i + k);
        const uint8_t min = k == 1 ? lo : 0x80;
        const uint8_t max = k == 1 ? hi : 0xBF;
        if (b < min || b > max) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    return len;
}


// Appends the mapped form of one code point.
template <size_t R, size_t S>
void map_into(uint32_t cp, const CaseRun (&runs)[R], const CaseSpecial (&specials)[S], std::string& out) {
    for (const CaseSpecial& sp : specials) {
        if (sp.cp == cp) {
            out += sp.utf8;
            return;
        }
    }
    // The last run that starts at or before cp.
    const auto* it = std::upper_bound(std::begin(runs), std::end(runs), cp,
                                      [](uint32_t c, const CaseRun& r) { return c < r.first; });
    if (it != std::begin(runs)) {
        const CaseRun& r = *(it - 1);
        if (cp <= r.last && (cp - r.first) % r.stride == 0) {
            cp = static_cast<uint32_t>(static_cast<int32_t>(cp) + r.delta);
        }
    }
    append_utf8(out, cp);
}

void lower_into(uint32_t cp, std::string& out) { map_into(cp, LOWER_RUNS, LOWER_SPECIALS, out); }

// The length of the White_Space character that starts at `i`, or 0. Every
// such character is ASCII or one of a few fixed two- and three-byte
// sequences, and none of their lead bytes can continue another character, so
// matching the bytes is enough.
size_t space_at(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
    const size_t left = s.size() - i;
    if (left >= 1 && ((b(0) >= 0x09 && b(0) <= 0x0D) || b(0) == 0x20)) return 1;
    if (left >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (left >= 3) {
        if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
        if (b(0) == 0xE2 && b(1) == 0x80) {
            const uint8_t c = b(2);
            // U+2000..U+200A, U+2028, U+2029, U+202F
            if ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF) return 3;
        }
        if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
        if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
    }
    return 0;
}

// The length of the White_Space character that ends at `end`, or 0.
size_t space_before(std::string_view s, size_t end) {
    for (size_t len = 1; len <= 3 && len <= end; ++len) {
        if (space_at(s.substr(0, end), end - len) == len) return len;
    }
    return 0;
}

}  // namespace

std::string to_lower(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const char c = utf8[i];
        if (static_cast<uint8_t>(c) < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const size_t len = decode(utf8, i, cp);
        if (len == 0) {
            out.push_back(c);  // not UTF-8: kept as it is
            ++i;
            continue;
        }
        lower_into(cp, out);
        i += len;
    }
    return out;
}

std::string upper_first(std::string_view utf8) {
    std::string out;
    if (utf8.empty()) return out;
    uint32_t cp = 0;
    const size_t len = decode(utf8, 0, cp);
    if (len == 0) {
        out.assign(utf8);  // not UTF-8: kept as it is
        return out;
    }
    map_into(cp, UPPER_RUNS, UPPER_SPECIALS, out);
    out.append(utf8.substr(len));
    return out;
}

size_t white_space_at(std::string_view text, size_t i) { return i < text.size() ? space_at(text, i) : 0; }

std::string_view trim(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t len = space_at(text, begin);
        if (len == 0) break;
        begin += len;
    }
    size_t end = text.size();
    while (end > begin) {
        const size_t len = space_before(text, end);
        if (len == 0 || end - len < begin) break;
        end -= len;
    }
    return text.substr(begin, end - begin);
}

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::string_view spreadsheet_guard(std::string_view text) {
    if (text.empty()) return {};
    switch (text.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r': return "'";
        default: return {};
    }
}

}  // namespace model
