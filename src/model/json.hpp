// The ledger file's JSON: a strict pull reader that reads straight into the
// records (no document tree, so a 100,000-transaction file is read in one
// pass) and a writer for the file's exact pretty layout.
//
// The reader's failure texts follow one family of wordings ("missing field
// `id`", "invalid type: null, expected a string", "trailing characters", …),
// each ending in " at line L column C". Code outside the JSON layer never
// sees a json::Error: the whole-ledger read catches it and returns its text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Thrown by Reader on the first fault; `message` carries the position.
struct Error {
    std::string message;
};

enum class Kind { Null, Bool, Number, String, Array, Object };

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    // A reader that starts at `pos`, inside `open` containers already (for
    // reading part of a text on its own).
    Reader(std::string_view text, size_t pos, int open) : text_(text), pos_(pos), remaining_depth_(128 - open) {}

    // The kind of the next value, after blanks. Fails at the end of the text
    // or on a character that begins no value.
    Kind peek();

    // Objects: begin_object() consumes "{"; next_key() then gives each key
    // (consuming the ":" after it) and returns false once "}" is consumed.
    void begin_object();
    bool next_key(std::string& key);
    // Arrays: begin_array() consumes "["; next_element() returns true while
    // another element follows (positioned at it), false once "]" is consumed.
    void begin_array();
    bool next_element();

    // Scalars. `expected` names what the caller wanted, for failure texts.
    std::string read_string(std::string_view expected = "a string");
    void read_string_into(std::string& out, std::string_view expected = "a string");
    bool read_bool();
    double read_f64();
    // A number without fraction or exponent within 0..max; `type_name` is
    // "u32" or "u64".
    uint64_t read_unsigned(uint64_t max, std::string_view type_name);
    uint32_t read_u32() { return static_cast<uint32_t>(read_unsigned(0xFFFFFFFFull, "u32")); }
    uint64_t read_u64() { return read_unsigned(~0ull, "u64"); }
    // Consumes a null and returns true, or returns false and consumes nothing.
    bool try_null();
    // Skips one well-formed value of any kind.
    void skip_value();
    // Only blanks may follow the value that was read.
    void finish();

    // Fails with `message` at the current position.
    [[noreturn]] void fail(std::string_view message);
    // "invalid type: <what the next value is>, expected <expected>".
    [[noreturn]] void fail_invalid_type(std::string_view expected);
    // Describes the next value as the failure texts do: null, boolean `true`,
    // integer `5`, floating point `5.0`, string "x", map, sequence. Consumes it.
    std::string describe_next();

    size_t position() const { return pos_; }
    // Moves to `pos`, which must be where a value read elsewhere ended.
    void seek(size_t pos) { pos_ = pos; }
    // After blanks: whether the next character is `c`; consumes it if so.
    bool take(char c) {
        skip_blanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

private:
    void skip_blanks();
    [[noreturn]] void fail_at(size_t pos, std::string_view message);
    void enter();
    void leave() { ++remaining_depth_; }
    void parse_string(std::string& out);
    void expect_literal(std::string_view word);
    // Scans one number token; sets is_integer when it has neither fraction
    // nor exponent. Returns the token.
    std::string_view scan_number(bool& is_integer);

    std::string_view text_;
    size_t pos_ = 0;
    // The outermost container counts as the first level; 127 are allowed.
    int remaining_depth_ = 128;
    // One entry per open container: whether an element or member was read.
    std::vector<char> has_items_;
};

// Writes values in the ledger file's layout: every member and element on a
// line of its own, two blanks per level, "{}" and "[]" for empty containers,
// no final line feed.
class Writer {
public:
    Writer() = default;
    explicit Writer(size_t reserve) { out_.reserve(reserve); }

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The key of the next member of the open object.
    void key(std::string_view k);
    // The same for texts known to need no escapes (the file's own keys,
    // dates, enumeration names): written as they are.
    void plain_key(std::string_view k);
    void plain_string(std::string_view s);

    void string(std::string_view s);
    void u64(uint64_t v);
    void f64(double v);
    void boolean(bool v);
    void null();

    std::string& text() { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    void close(char bracket);
    void newline_indent(size_t level);

    std::string out_;
    // One entry per open container: whether it has a member yet, and
    // whether it is an object.
    struct Open {
        bool object;
        bool empty;
    };
    std::vector<Open> open_;
    bool after_key_ = false;
};

// The shortest text that reads back as exactly `v`, laid out as the file
// writes doubles: 2500.0, 0.00001, 1e+16, 1e-6, -0.0.
void append_double(std::string& out, double v);
// A JSON string with the file's escapes, appended to `out`.
void append_string(std::string& out, std::string_view s);

}  // namespace json
