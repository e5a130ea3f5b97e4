/*
 * Uppercases the first character of a UTF-8 text by table. upper_first measures and decodes that
 * character, upper_into appends its mapping, and the remaining bytes are copied unchanged.
 */
#include "plaid/unicode_upper.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "model/utf8.hpp"

namespace plaid {

namespace {

// Code points from first to last in steps of stride, each shifted by delta. With first 10 and
// stride 2, 12 is covered and 11 is not.
struct UpperRun {
    uint32_t first;
    uint32_t last;
    uint8_t stride;
    int32_t delta;
};

struct UpperSpecial {
    uint32_t cp;
    const char* utf8;
};

#include "plaid/unicode_upper_table.inc"

// Needs a valid sequence of len bytes; the masks strip the length bits from the lead byte.
uint32_t decode(std::string_view s, size_t len) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    if (len == 1) return b(0);
    uint32_t cp = b(0) & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (b(k) & 0x3F);
    return cp;
}

void upper_into(uint32_t cp, std::string& out) {
    // Looked up first, because these mappings may be several characters long, which a delta can't
    // express.
    for (const UpperSpecial& sp : UPPER_SPECIALS) {
        if (sp.cp == cp) {
            out += sp.utf8;
            return;
        }
    }
    const auto* end = std::end(UPPER_RUNS);
    // Needs the runs sorted by first: this finds the first run starting beyond cp, so only the one
    // before it can hold cp.
    const auto* it = std::upper_bound(std::begin(UPPER_RUNS), end, cp,
                                      [](uint32_t c, const UpperRun& r) { return c < r.first; });
    if (it != std::begin(UPPER_RUNS)) {
        const UpperRun& r = *(it - 1);
        if (cp <= r.last && (cp - r.first) % r.stride == 0) {
            cp = static_cast<uint32_t>(static_cast<int32_t>(cp) + r.delta);
        }
    }
    model::append_utf8(out, cp);
}

}  // namespace

std::string upper_first(std::string_view s) {
    if (s.empty()) return std::string();
    size_t len = model::utf8_sequence_length(s, 0);
    std::string out;
    if (len == 0) {
        // Not UTF-8: kept as it is.
        out.assign(s);
        return out;
    }
    upper_into(decode(s, len), out);
    out.append(s.substr(len));
    return out;
}

}  // namespace plaid
