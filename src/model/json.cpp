/*
 * Reads JSON text by pulling one value at a time and writes it back in an indented layout. The
 * reader holds a single position in the text: peek names the next value from its first byte, and
 * the read, skip and begin calls consume it, throwing Error with line and column on bad input.
 * Containers are walked by calling next_key or next_element until it returns false, consuming one
 * value after each true. The writer mirrors this with a stack of open containers, from which it
 * works out commas and indentation.
 */
#include "model/json.hpp"

#include "model/utf8.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace json {

namespace {

// Bytes that end a plain run inside a string: the quotation mark, the
// backslash, control characters and every non-ASCII byte.
struct StringStops {
    bool stop[256];
    constexpr StringStops() : stop() {
        // Filled at compile time, so testing a byte while scanning a string is a single table
        // lookup.
        for (int c = 0; c < 256; ++c) stop[c] = c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
    }
};
constexpr StringStops STOPS;

// The four whitespace bytes JSON allows between tokens; others, such as a form feed, are not
// skipped.
struct Blanks {
    bool blank[256];
    constexpr Blanks() : blank() {
        blank[static_cast<unsigned char>(' ')] = blank[static_cast<unsigned char>('\t')] = true;
        blank[static_cast<unsigned char>('\n')] = blank[static_cast<unsigned char>('\r')] = true;
    }
};
constexpr Blanks BLANKS;

// Where char is signed, bytes from 0x80 up are negative, and without the cast they would index
// before the table.
inline bool is_blank(char c) { return BLANKS.blank[static_cast<unsigned char>(c)]; }


}  // namespace

// ---------------------------------------------------------------- Reader

void Reader::skip_blanks() {
    const char* p = text_.data() + pos_;
    const char* end = text_.data() + text_.size();
    while (p < end && is_blank(*p)) ++p;
    pos_ = static_cast<size_t>(p - text_.data());
}

// Leaves by throwing. Lines are counted from the start of the text on each call, which costs
// nothing until an error occurs.
void Reader::fail_at(size_t pos, std::string_view message) {
    // Line and column of the byte at `pos` (1-based), or of the end.
    size_t line = 1;
    size_t line_start = 0;
    size_t end = pos < text_.size() ? pos : text_.size();
    for (size_t i = 0; i < end; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    // Columns count bytes, not characters. At the end of the text nothing is added, so the column
    // is the length of the last line: a lone `{` reports column 1.
    size_t column = pos - line_start + (pos < text_.size() ? 1 : 0);
    throw Error{fmt::format("{} at line {} column {}", message, line, column)};
}

void Reader::fail(std::string_view message) { fail_at(pos_, message); }

// Skips blanks but leaves the value unread, with pos_ on its first byte. That byte alone decides
// the kind, so `nul` still counts as Null here and fails later in expect_literal.
Kind Reader::peek() {
    skip_blanks();
    if (pos_ >= text_.size()) fail("EOF while parsing a value");
    switch (text_[pos_]) {
        case 'n': return Kind::Null;
        case 't':
        case 'f': return Kind::Bool;
        case '"': return Kind::String;
        case '[': return Kind::Array;
        case '{': return Kind::Object;
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': return Kind::Number;
        default: fail("expected value");
    }
}

void Reader::enter() {
    // Fails when the count reaches zero: with 3 remaining, two nested containers open and the
    // third is refused. This also bounds the recursion in skip_value.
    if (--remaining_depth_ == 0) fail("recursion limit exceeded");
}

void Reader::begin_object() {
    // The type check comes before enter(), so that a value of the wrong kind is reported as such
    // and not as a depth problem.
    if (peek() != Kind::Object) fail_invalid_type("a map");
    enter();
    ++pos_;
    // One flag per open container, telling whether an item was seen and a comma is therefore due.
    has_items_.push_back(0);
}

// After true, the position is just past the colon and the caller must consume one value before
// calling again. False means the closing brace was consumed and the object is done. Repeated keys
// are handed over as they come.
bool Reader::next_key(std::string& key) {
    skip_blanks();
    if (pos_ >= text_.size()) fail("EOF while parsing an object");
    if (text_[pos_] == '}') {
        ++pos_;
        has_items_.pop_back();
        leave();
        return false;
    }
    // A comma is required before each member but the first. A brace right after the comma gets its
    // own message, since it would otherwise be reported as a bad key.
    if (has_items_.back()) {
        if (text_[pos_] != ',') fail("expected `,` or `}`");
        ++pos_;
        skip_blanks();
        if (pos_ >= text_.size()) fail("EOF while parsing an object");
        if (text_[pos_] == '}') fail("trailing comma");
    }
    if (text_[pos_] != '"') fail("key must be a string");
    has_items_.back() = 1;
    // parse_string appends, so the previous key has to be cleared first.
    key.clear();
    parse_string(key);
    skip_blanks();
    if (pos_ >= text_.size()) fail("EOF while parsing an object");
    if (text_[pos_] != ':') fail("expected `:`");
    ++pos_;
    return true;
}

void Reader::begin_array() {
    if (peek() != Kind::Array) fail_invalid_type("a sequence");
    enter();
    ++pos_;
    has_items_.push_back(0);
}

// Works like next_key, but stops in front of the element. In `[,1]` no comma is due yet, so this
// returns true and the caller's next peek fails on the comma.
bool Reader::next_element() {
    skip_blanks();
    if (pos_ >= text_.size()) fail("EOF while parsing a list");
    if (text_[pos_] == ']') {
        ++pos_;
        has_items_.pop_back();
        leave();
        return false;
    }
    if (has_items_.back()) {
        if (text_[pos_] != ',') fail("expected `,` or `]`");
        ++pos_;
        skip_blanks();
        if (pos_ >= text_.size()) fail("EOF while parsing a list");
        if (text_[pos_] == ']') fail("trailing comma");
    }
    has_items_.back() = 1;
    return true;
}

// Appends the decoded text to out without clearing it and ends past the closing quotation mark.
// Each round copies a plain run and then deals with the one byte that stopped it.
void Reader::parse_string(std::string& out) {
    // At the opening quotation mark.
    ++pos_;
    for (;;) {
        // Copy the plain run in one go.
        size_t start = pos_;
        while (pos_ < text_.size() && !STOPS.stop[static_cast<unsigned char>(text_[pos_])]) ++pos_;
        out.append(text_.data() + start, pos_ - start);
        if (pos_ >= text_.size()) fail("EOF while parsing a string");
        unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return;
        }
        if (c < 0x20) fail("control character (\\u0000-\\u001F) found while parsing a string");
        if (c >= 0x80) {
            // A multi-byte character is checked and copied whole; a length of 0 marks bytes that
            // don't form one.
            size_t n = model::utf8_sequence_length(text_, pos_);
            if (n == 0) fail("invalid unicode code point");
            out.append(text_.data() + pos_, n);
            pos_ += n;
            continue;
        }
        // A backslash escape.
        ++pos_;
        if (pos_ >= text_.size()) fail("EOF while parsing a string");
        char e = text_[pos_++];
        switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                // Reads four hex digits and moves past them: `00e9` gives 233. With fewer than
                // four bytes left, the position moves to the end so that the error points there.
                auto hex4 = [&]() -> uint32_t {
                    if (pos_ + 4 > text_.size()) {
                        pos_ = text_.size();
                        fail("EOF while parsing a string");
                    }
                    uint32_t v = 0;
                    for (int k = 0; k < 4; ++k) {
                        char h = text_[pos_];
                        uint32_t d;
                        if (h >= '0' && h <= '9') d = h - '0';
                        else if (h >= 'a' && h <= 'f') d = h - 'a' + 10;
                        else if (h >= 'A' && h <= 'F') d = h - 'A' + 10;
                        else fail("invalid escape");
                        v = v * 16 + d;
                        ++pos_;
                    }
                    return v;
                };
                uint32_t cp = hex4();
                // The second half of a surrogate pair is not a character by itself, so it can't
                // come first.
                if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (pos_ + 2 > text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
                        fail("unexpected end of hex escape");
                    pos_ += 2;
                    uint32_t lo = hex4();
                    if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape");
                    // Joins the halves, ten bits from each: D83D and DE00 give 0x10000 + 0xF400 +
                    // 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                model::append_utf8(out, cp);
                break;
            }
            // Steps back so that the error points at the unknown letter, not past it.
            default: --pos_; fail("invalid escape");
        }
    }
}

// `expected` is used just for the error message, to name what the caller wanted.
std::string Reader::read_string(std::string_view expected) {
    std::string s;
    read_string_into(s, expected);
    return s;
}

void Reader::read_string_into(std::string& out, std::string_view expected) {
    // Checked before clearing, so out keeps its old text when the value is not a string.
    if (peek() != Kind::String) fail_invalid_type(expected);
    out.clear();
    parse_string(out);
}

// The position must be on the word's first byte. In `nulx` the error points at the x, while `nul`
// at the end of the text counts as EOF. Bytes after a full match are left alone: the x of `truex`
// is met by the next call.
void Reader::expect_literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) {
        // Point at the first byte that differs, or at the end.
        size_t k = 0;
        while (pos_ + k < text_.size() && k < word.size() && text_[pos_ + k] == word[k]) ++k;
        pos_ += k;
        if (pos_ >= text_.size()) fail("EOF while parsing a value");
        fail("expected ident");
    }
    pos_ += word.size();
}

bool Reader::read_bool() {
    if (peek() != Kind::Bool) fail_invalid_type("a boolean");
    if (text_[pos_] == 't') {
        expect_literal("true");
        return true;
    }
    expect_literal("false");
    return false;
}

// On false the value is still unread, so the caller can go on to read it as another type.
bool Reader::try_null() {
    if (peek() != Kind::Null) return false;
    expect_literal("null");
    return true;
}

// Checks the number's grammar and returns its text without converting it. The position must be on
// its first byte. A fraction or an exponent clears is_integer, whatever the value: `1.0` and `1e2`
// are not integers.
std::string_view Reader::scan_number(bool& is_integer) {
    size_t start = pos_;
    is_integer = true;
    if (text_[pos_] == '-') ++pos_;
    auto digit = [&](size_t i) { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; };
    if (!digit(pos_)) {
        if (pos_ >= text_.size()) fail("EOF while parsing a value");
        fail("invalid number");
    }
    // A leading zero must stand alone before the point: `0`, `-0` and `0.5` pass, `01` fails.
    if (text_[pos_] == '0') {
        ++pos_;
        if (digit(pos_)) fail("invalid number");
    } else {
        while (digit(pos_)) ++pos_;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        is_integer = false;
        ++pos_;
        // At least one digit has to follow the point, so `1.` is refused; the same goes for the
        // exponent below.
        if (!digit(pos_)) {
            if (pos_ >= text_.size()) fail("EOF while parsing a value");
            fail("invalid number");
        }
        while (digit(pos_)) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        is_integer = false;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (!digit(pos_)) {
            if (pos_ >= text_.size()) fail("EOF while parsing a value");
            fail("invalid number");
        }
        while (digit(pos_)) ++pos_;
    }
    return text_.substr(start, pos_ - start);
}

namespace {

// The power of ten of a scanned number token's first nonzero digit (so that
// the value is d.ddd… times ten to that power); 0 for a zero. Saturates far
// beyond any double's range.
int64_t decimal_magnitude(std::string_view tok) {
    size_t i = tok[0] == '-' ? 1 : 0;
    size_t int_begin = i;
    while (i < tok.size() && tok[i] >= '0' && tok[i] <= '9') ++i;
    size_t int_end = i;
    int64_t magnitude = 0;
    bool found = false;
    for (size_t k = int_begin; k < int_end && !found; ++k) {
        if (tok[k] != '0') {
            // Counts the integer digits after the first nonzero one: `250` gives 2, `007` would
            // give 0.
            magnitude = static_cast<int64_t>(int_end - k) - 1;
            found = true;
        }
    }
    if (i < tok.size() && tok[i] == '.') {
        ++i;
        for (size_t k = i; k < tok.size() && tok[k] >= '0' && tok[k] <= '9'; ++k, ++i) {
            if (!found && tok[k] != '0') {
                // int_end is the place of the point, so in `0.004` the 4 lies three places on and
                // gives -3.
                magnitude = -static_cast<int64_t>(k - int_end);
                found = true;
            }
        }
    }
    // A zero stays zero under any exponent, so `0e999` must not count as large.
    if (!found) return 0;
    if (i < tok.size() && (tok[i] == 'e' || tok[i] == 'E')) {
        ++i;
        bool negative = i < tok.size() && tok[i] == '-';
        if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) ++i;
        int64_t exponent = 0;
        for (; i < tok.size(); ++i) {
            // Digits past the cap are ignored; the exponent then has ten digits at most and can't
            // overflow 64 bits.
            if (exponent < 1000000000) exponent = exponent * 10 + (tok[i] - '0');
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}

// A scanned number token as a double; fails (returns false) when it lies
// beyond the range of a double.
bool token_to_double(std::string_view tok, double& out) {
    auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), out);
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports underflow as out of range too, and gives no
        // value for either: a value too small for a double reads as zero,
        // only a value too large fails. Which one it is shows in the
        // magnitude, in whichever notation it is written (1e-400,
        // 0.000…1, 1000…0e-1).
        if (decimal_magnitude(tok) > 0) return false;
        // The sign survives underflow: `-1e-400` reads as -0.0.
        out = tok[0] == '-' ? -0.0 : 0.0;
        return true;
    }
    return ec == std::errc() && p == tok.data() + tok.size() && std::isfinite(out);
}

}  // namespace

// Integers are accepted as well, so `5` reads as 5.0. The start is remembered because scanning
// moves the position, and a range error should point at the number's first byte.
double Reader::read_f64() {
    if (peek() != Kind::Number) fail_invalid_type("f64");
    size_t start = pos_;
    bool is_integer;
    std::string_view tok = scan_number(is_integer);
    double v;
    if (!token_to_double(tok, v)) fail_at(start, "number out of range");
    return v;
}

// `max` is inclusive: with 255, the value 255 passes and 256 fails. The forms that are no plain
// integer are reported as a wrong type, the ones with a bad value as an invalid value.
uint64_t Reader::read_unsigned(uint64_t max, std::string_view type_name) {
    if (peek() != Kind::Number) fail_invalid_type(type_name);
    size_t start = pos_;
    bool is_integer;
    std::string_view tok = scan_number(is_integer);
    if (!is_integer) {
        // fail_invalid_type describes the value at the current position, so the number has to be
        // put back first.
        pos_ = start;
        fail_invalid_type(type_name);
    }
    // The sign alone decides, so `-0` is refused too.
    if (tok[0] == '-') {
        fail_at(start, fmt::format("invalid value: integer `{}`, expected {}", tok, type_name));
    }
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // Beyond 64 bits the value is a floating-point number.
        pos_ = start;
        fail_invalid_type(type_name);
    }
    if (v > max) {
        fail_at(start, fmt::format("invalid value: integer `{}`, expected {}", v, type_name));
    }
    return v;
}

// Moves past one whole value of any kind with the same checks as reading it, so an unknown field
// can be ignored without letting malformed text through. Nested containers recurse, each level
// counted by enter().
void Reader::skip_value() {
    switch (peek()) {
        case Kind::Null: expect_literal("null"); return;
        case Kind::Bool: read_bool(); return;
        case Kind::Number: {
            size_t start = pos_;
            bool is_integer;
            std::string_view tok = scan_number(is_integer);
            double v;
            // Integers too, so that a skipped value can't hold a number that
            // overflows a double any more than a read one.
            (void)is_integer;
            if (!token_to_double(tok, v)) fail_at(start, "number out of range");
            return;
        }
        case Kind::String: {
            // Well-formedness is checked; the text is dropped.
            std::string scratch;
            parse_string(scratch);
            return;
        }
        case Kind::Array: {
            begin_array();
            while (next_element()) skip_value();
            return;
        }
        case Kind::Object: {
            begin_object();
            std::string key;
            while (next_key(key)) skip_value();
            return;
        }
    }
}

// Meant for after the top-level value: blanks may follow it, anything else is an error, as in `{}
// x`.
void Reader::finish() {
    skip_blanks();
    if (pos_ < text_.size()) fail("trailing characters");
}

// Consumes the next value and phrases it for an error message. If that value is itself malformed,
// its own error is thrown and replaces the type error being built.
std::string Reader::describe_next() {
    switch (peek()) {
        case Kind::Null: expect_literal("null"); return "null";
        case Kind::Bool: return read_bool() ? "boolean `true`" : "boolean `false`";
        case Kind::Number: {
            size_t start = pos_;
            bool is_integer;
            std::string_view tok = scan_number(is_integer);
            if (is_integer) {
                int64_t i;
                uint64_t u;
                // Negative numbers go through a signed type and the others through an unsigned
                // one, which covers up to 2^64 - 1. Integers beyond either fall through and are
                // described as floating point.
                if (tok[0] == '-') {
                    auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), i);
                    if (ec == std::errc()) return fmt::format("integer `{}`", i);
                } else {
                    auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), u);
                    if (ec == std::errc()) return fmt::format("integer `{}`", u);
                }
            }
            double v;
            if (!token_to_double(tok, v)) fail_at(start, "number out of range");
            std::string s = "floating point `";
            append_double(s, v);
            s += "`";
            return s;
        }
        case Kind::String: {
            std::string s;
            parse_string(s);
            std::string out = "string \"";
            out += s;
            out += "\"";
            return out;
        }
        // The contents are left out of the message but still parsed.
        case Kind::Array: skip_value(); return "sequence";
        case Kind::Object: skip_value(); return "map";
    }
    return "value";
}

void Reader::fail_invalid_type(std::string_view expected) {
    size_t start = pos_;
    skip_blanks();
    // Taken after the blanks and before describe_next moves on, so that the error points at the
    // value's first byte.
    start = pos_;
    std::string what = describe_next();
    fail_at(start, fmt::format("invalid type: {}, expected {}", what, expected));
}

// ---------------------------------------------------------------- Writer

void append_string(std::string& out, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // Texts should always be UTF-8; a stray byte that isn't is
            // written as U+FFFD so the file can still be read back.
            size_t n = model::utf8_sequence_length(s, i);
            if (n == 0) {
                out.append(s.data() + run, i - run);
                out += "\xEF\xBF\xBD";
                run = i + 1;
            } else {
                // A valid sequence stays in the pending run; the loop's own increment steps over
                // its last byte.
                i += n - 1;
            }
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

// The text has a point or an exponent in every case, so scan_number will not take it for an
// integer: 5 is written as 5.0. NaN becomes zero.
void append_double(std::string& out, double v) {
    if (std::isnan(v)) v = 0.0;
    // The file has no form for infinities; the largest finite value keeps
    // the text readable.
    if (std::isinf(v)) v = v > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    if (v == 0.0) {
        // -0.0 == 0.0 holds, so the sign has to be asked for separately to survive a round trip.
        out += std::signbit(v) ? "-0.0" : "0.0";
        return;
    }
    // Shortest round-trip digits and exponent, then our own layout.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    (void)ec;
    std::string_view sci(buf, static_cast<size_t>(end - buf));
    bool negative = sci[0] == '-';
    if (negative) sci.remove_prefix(1);
    size_t epos = sci.find('e');
    std::string_view mantissa = sci.substr(0, epos);
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
    std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+'), sci.data() + sci.size(), exponent);
    char digits[32];
    size_t nd = 0;
    for (char c : mantissa) {
        // Dropping the point leaves bare digits: 125 arrives as 1.25e+02 and gives `125` with
        // exponent 2.
        if (c != '.') digits[nd++] = c;
    }
    if (negative) out.push_back('-');
    // Values from 1e-5 to just below 1e16 are written out in full, others with an exponent.
    if (exponent >= -5 && exponent <= 15) {
        if (exponent >= 0) {
            size_t int_digits = static_cast<size_t>(exponent) + 1;
            // Too few digits to reach the point: 1500 has `15` and exponent 3, so two zeros fill
            // up the four places, giving 1500.0.
            if (nd <= int_digits) {
                out.append(digits, nd);
                out.append(int_digits - nd, '0');
                out += ".0";
            } else {
                // The point falls inside the digits: 12.5 has `125` and exponent 1, so two go
                // before it.
                out.append(digits, int_digits);
                out.push_back('.');
                out.append(digits + int_digits, nd - int_digits);
            }
        } else {
            out += "0.";
            // 0.00125 has exponent -3, so two zeros come before its digits.
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out.append(digits, nd);
        }
    } else {
        out.push_back(digits[0]);
        // A single digit takes no point: 1e-7 stays 1e-7, while 1.5e300 becomes 1.5e+300.
        if (nd > 1) {
            out.push_back('.');
            out.append(digits + 1, nd - 1);
        }
        out.push_back('e');
        out.push_back(exponent < 0 ? '-' : '+');
        char eb[8];
        auto [ee, ec2] = std::to_chars(eb, eb + sizeof eb, exponent < 0 ? -exponent : exponent);
        (void)ec2;
        out.append(eb, ee);
    }
}

void Writer::newline_indent(size_t level) {
    // One shared string serves up to level 32, 65 bytes with the line break; deeper levels are
    // built piece by piece.
    static const std::string spaces = "\n" + std::string(64, ' ');
    size_t n = 1 + level * 2;
    if (n <= spaces.size()) {
        out_.append(spaces.data(), n);
    } else {
        out_.push_back('\n');
        out_.append(level * 2, ' ');
    }
}

// Each value goes through here before its own text. After a key the comma and indentation are
// already written, so the flag is just cleared; a top-level value needs neither.
void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!open_.empty()) {
        // An element of an open array.
        Open& o = open_.back();
        if (!o.empty) out_.push_back(',');
        o.empty = false;
        newline_indent(open_.size());
    }
}

void Writer::begin_object() {
    // Must run before the push, since the comma and indentation belong to the enclosing container.
    before_value();
    out_.push_back('{');
    open_.push_back({true, true});
}

// Needs an open container. It is popped first so that the bracket lines up with the outer level;
// an empty one stays on one line as {} or [].
void Writer::close(char bracket) {
    bool empty = open_.back().empty;
    open_.pop_back();
    if (!empty) newline_indent(open_.size());
    out_.push_back(bracket);
}

void Writer::end_object() { close('}'); }

void Writer::begin_array() {
    before_value();
    out_.push_back('[');
    open_.push_back({false, true});
}

void Writer::end_array() { close(']'); }

// Needs an open object, and one value must follow: the flag set here keeps that value on the key's
// line.
void Writer::key(std::string_view k) {
    Open& o = open_.back();
    if (!o.empty) out_.push_back(',');
    o.empty = false;
    newline_indent(open_.size());
    append_string(out_, k);
    out_ += ": ";
    after_key_ = true;
}

// The key is copied without escaping, so it must hold no quotation mark, backslash or control
// character.
void Writer::plain_key(std::string_view k) {
    Open& o = open_.back();
    if (!o.empty) out_.push_back(',');
    o.empty = false;
    newline_indent(open_.size());
    out_.push_back('"');
    out_.append(k);
    out_ += "\": ";
    after_key_ = true;
}

// Like plain_key, this skips escaping; text that may need it goes through string().
void Writer::plain_string(std::string_view s) {
    before_value();
    out_.push_back('"');
    out_.append(s);
    out_.push_back('"');
}

void Writer::string(std::string_view s) {
    before_value();
    append_string(out_, s);
}

void Writer::u64(uint64_t v) {
    before_value();
    // The largest 64-bit value has 20 digits, so the buffer is big enough.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    out_.append(buf, end);
}

void Writer::f64(double v) {
    before_value();
    append_double(out_, v);
}

void Writer::boolean(bool v) {
    before_value();
    out_ += v ? "true" : "false";
}

void Writer::null() {
    before_value();
    out_ += "null";
}

}  // namespace json
