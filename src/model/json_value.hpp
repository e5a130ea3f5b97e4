// A generic JSON value, for texts whose shape isn't ours to fix (the
// bank-sync server's replies, the older token file). Read with the ledger's
// strict reader, so nesting is limited the same way and no input can run the
// reader deep; written back compactly, members in key order.
//
// How many values a text may hold is bounded only by the text: the callers
// bound that (the bank-sync server's replies at 64 MB), and every valid
// text within it must be read, as a page of hundreds of thousands of bank
// transactions is. A reply as large as that is better read a part at a
// time (`read_from`), so that it never stands as one tree in memory.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

class Reader;

class Value {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    using Array = std::vector<Value>;
    using Object = std::map<std::string, Value, std::less<>>;

    Value() = default;
    static Value boolean(bool b);
    static Value number(double v);
    static Value string(std::string s);
    static Value array(Array items = {});
    static Value object(Object members = {});

    // The whole text as one value (blanks around it allowed), or none when it
    // isn't JSON, or holds more than `max_values` values (arrays, objects
    // and their members each count one; no text of n bytes holds more than
    // n values, so the default refuses no valid text). A key given twice
    // keeps its later value.
    static constexpr size_t ANY_NUMBER = static_cast<size_t>(-1);
    static std::optional<Value> parse(std::string_view text, size_t max_values = ANY_NUMBER);
    // The one value at the reader's position in `text` (the text the reader
    // reads), for reading a large text a part at a time. Throws the
    // reader's error when it isn't JSON.
    static Value read_from(Reader& r, std::string_view text);

    Type type() const { return type_; }
    bool is_null() const { return type_ == Type::Null; }
    bool is_object() const { return type_ == Type::Object; }
    bool is_array() const { return type_ == Type::Array; }
    bool is_string() const { return type_ == Type::String; }

    // Typed views: none (or null) when the value is of another type.
    std::optional<bool> as_bool() const;
    std::optional<double> as_number() const;  // integers too, as doubles
    const std::string* as_string() const;
    const Array* as_array() const;
    const Object* as_object() const;

    // The member `key` of an object; null for a missing member or when this
    // is no object.
    const Value* get(std::string_view key) const;
    // The member's text when it is a string, else none.
    const std::string* string_at(std::string_view key) const;

    // Compact text: no blanks between tokens.
    std::string dump() const;
    void dump_into(std::string& out) const;

    bool operator==(const Value&) const = default;

private:
    static Value read(Reader& r, std::string_view text, size_t& budget);

    Type type_ = Type::Null;
    bool bool_ = false;
    double number_ = 0;
    // A string's text, or a number's text as it is written back.
    std::string text_;
    Array items_;
    Object members_;
};

}  // namespace json
