/*
 * Turns JSON text into a tree of Value nodes and writes such a tree back as compact text. The
 * static read() recurses once per nested value, pulling tokens from a Reader, and both parse() and
 * read_from() go through it. Numbers are held twice, as a double for arithmetic and as text for
 * output, so dump() can repeat digits the double has lost. Accessors check the type first and
 * answer a mismatch with an empty optional or a null pointer.
 */
#include "model/json_value.hpp"

#include <charconv>

#include "model/json.hpp"

namespace json {

// `text` must be the same text `r` reads, because reader positions are used as offsets into it.
// The budget is shared by the whole recursion, and containers cost one as well: [1,2] spends
// three, so a budget of 2 throws at the second element.
Value Value::read(Reader& r, std::string_view text, size_t& budget) {
    if (budget == 0) throw Error{"too many values"};
    --budget;
    switch (r.peek()) {
        // peek() leaves the null in place, so it has to be consumed here before the caller goes
        // on.
        case Kind::Null: r.try_null(); return Value();
        case Kind::Bool: return Value::boolean(r.read_bool());
        case Kind::String: return Value::string(r.read_string());
        case Kind::Number: {
            // peek() has already passed the blanks, so the token starts exactly at the sign or
            // first digit.
            size_t start = r.position();
            double v = r.read_f64();
            std::string_view token = text.substr(start, r.position() - start);
            Value n = Value::number(v);
            // Whole numbers that fit 64 bits are written back as given, so
            // that ids and counts keep every digit.
            bool whole = token.find_first_of(".eE") == std::string_view::npos;
            // A leading minus selects the signed range, otherwise the unsigned one applies.
            // 18446744073709551616 is one too large, so it keeps the text made from its double.
            if (whole) {
                if (token[0] == '-') {
                    int64_t i = 0;
                    auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), i);
                    whole = ec == std::errc() && p == token.data() + token.size();
                } else {
                    uint64_t u = 0;
                    auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), u);
                    whole = ec == std::errc() && p == token.data() + token.size();
                }
            }
            // For 9007199254740993 the double is 9007199254740992, but dump() still writes the
            // final 3.
            if (whole) n.text_ = std::string(token);
            return n;
        }
        case Kind::Array: {
            Value::Array items;
            r.begin_array();
            while (r.next_element()) items.push_back(read(r, text, budget));
            return Value::array(std::move(items));
        }
        case Kind::Object: {
            // A repeated key replaces the earlier value: {"a":1,"a":2} keeps 2, though both values
            // spend budget.
            Value::Object members;
            r.begin_object();
            std::string key;
            while (r.next_key(key)) members.insert_or_assign(key, read(r, text, budget));
            return Value::object(std::move(members));
        }
    }
    return Value();
}

Value Value::boolean(bool b) {
    Value v;
    v.type_ = Type::Bool;
    v.bool_ = b;
    return v;
}

Value Value::number(double d) {
    Value v;
    v.type_ = Type::Number;
    v.number_ = d;
    append_double(v.text_, d);
    return v;
}

Value Value::string(std::string s) {
    Value v;
    v.type_ = Type::String;
    v.text_ = std::move(s);
    return v;
}

Value Value::array(Array items) {
    Value v;
    v.type_ = Type::Array;
    v.items_ = std::move(items);
    return v;
}

Value Value::object(Object members) {
    Value v;
    v.type_ = Type::Object;
    v.members_ = std::move(members);
    return v;
}

// Stops right after the value without calling finish(), so the caller can read on. An Error passes
// through to the caller.
Value Value::read_from(Reader& r, std::string_view text) {
    size_t budget = ANY_NUMBER;
    return read(r, text, budget);
}

// The text must hold exactly one value: "1 2" gives nullopt, as do empty text and an exceeded
// budget.
std::optional<Value> Value::parse(std::string_view text, size_t max_values) {
    try {
        Reader r(text);
        size_t budget = max_values;
        Value v = read(r, text, budget);
        r.finish();
        return v;
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<bool> Value::as_bool() const {
    if (type_ != Type::Bool) return std::nullopt;
    return bool_;
}

std::optional<double> Value::as_number() const {
    if (type_ != Type::Number) return std::nullopt;
    return number_;
}

// The type test matters because text_ also holds the spelling of numbers. The pointers refer into
// this Value and must not outlive it.
const std::string* Value::as_string() const { return type_ == Type::String ? &text_ : nullptr; }
const Value::Array* Value::as_array() const { return type_ == Type::Array ? &items_ : nullptr; }
const Value::Object* Value::as_object() const { return type_ == Type::Object ? &members_ : nullptr; }

// A member that is JSON null still gives a non-null pointer; nullptr means an absent key or a
// Value that is no object.
const Value* Value::get(std::string_view key) const {
    if (type_ != Type::Object) return nullptr;
    auto it = members_.find(key);
    return it == members_.end() ? nullptr : &it->second;
}

const std::string* Value::string_at(std::string_view key) const {
    const Value* v = get(key);
    return v ? v->as_string() : nullptr;
}

std::string Value::dump() const {
    std::string out;
    dump_into(out);
    return out;
}

void Value::dump_into(std::string& out) const {
    switch (type_) {
        case Type::Null: out += "null"; break;
        case Type::Bool: out += bool_ ? "true" : "false"; break;
        // Written from text_, not number_, to keep the digits of whole numbers.
        case Type::Number: out += text_; break;
        case Type::String: append_string(out, text_); break;
        case Type::Array: {
            out.push_back('[');
            bool first = true;
            for (const Value& v : items_) {
                if (!first) out.push_back(',');
                first = false;
                v.dump_into(out);
            }
            out.push_back(']');
            break;
        }
        case Type::Object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [k, v] : members_) {
                if (!first) out.push_back(',');
                first = false;
                append_string(out, k);
                out.push_back(':');
                v.dump_into(out);
            }
            out.push_back('}');
            break;
        }
    }
}

}  // namespace json
