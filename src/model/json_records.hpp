// Reading records that the file gives either as an object (members by key,
// in any order) or as a list (members by position, in declared order), with
// defaults for members that may be left out. Shared by the ledger's records
// and the bank-sync state.
#pragma once

#include <fmt/format.h>

#include <cstring>
#include <string>
#include <string_view>

#include "model/json.hpp"

namespace json {

struct RecordShape {
    const char* name;                    // "struct Account"
    const std::string_view* members;     // keys in declared order
    int count;
    const bool* required;                // per member: no default
};

// Reads one record at the reader's position. `member(i)` reads the value of
// member i (in declared order) and stores it.
template <class ReadMember>
void read_record(Reader& r, const RecordShape& shape, ReadMember&& member) {
    bool seen[16] = {};
    Kind k = r.peek();
    if (k == Kind::Object) {
        r.begin_object();
        std::string key;
        int next = 0;  // files we wrote give the members in order
        while (r.next_key(key)) {
            int found = -1;
            if (next < shape.count && key == shape.members[next]) {
                found = next;
            } else {
                for (int i = 0; i < shape.count; ++i) {
                    if (key == shape.members[i]) {
                        found = i;
                        break;
                    }
                }
            }
            next = found + 1;
            if (found < 0) {
                r.skip_value();
                continue;
            }
            if (seen[found]) r.fail(fmt::format("duplicate field `{}`", key));
            seen[found] = true;
            member(found);
        }
        for (int i = 0; i < shape.count; ++i) {
            if (!seen[i] && shape.required[i]) r.fail(fmt::format("missing field `{}`", shape.members[i]));
        }
    } else if (k == Kind::Array) {
        r.begin_array();
        int n = 0;
        while (r.next_element()) {
            if (n >= shape.count) r.fail("trailing characters");
            member(n);
            ++n;
        }
        for (int i = n; i < shape.count; ++i) {
            if (shape.required[i]) {
                r.fail(fmt::format("invalid length {}, expected {} with {} elements", n, shape.name,
                                   shape.count));
            }
        }
    } else {
        r.fail_invalid_type(shape.name);
    }
}

// Reads an enumeration: its stored name as a string, or an object with
// exactly one member whose key is the stored name and whose value is null.
template <class E, size_t N>
E read_enum(Reader& r, const char* const (&names)[N]) {
    auto lookup = [&](const std::string& s) -> E {
        for (size_t i = 0; i < N; ++i) {
            if (s == names[i]) return static_cast<E>(i);
        }
        std::string expected;
        for (size_t i = 0; i < N; ++i) {
            if (i) expected += ", ";
            expected += fmt::format("`{}`", names[i]);
        }
        r.fail(fmt::format("unknown variant `{}`, expected one of {}", s, expected));
    };
    Kind k = r.peek();
    if (k == Kind::String) return lookup(r.read_string());
    if (k == Kind::Object) {
        r.begin_object();
        std::string key;
        if (!r.next_key(key)) r.fail("invalid type: map, expected variant identifier");
        E value = lookup(key);
        if (!r.try_null()) r.fail_invalid_type("unit variant");
        std::string extra;
        if (r.next_key(extra)) r.fail("expected `}`");
        return value;
    }
    r.fail_invalid_type("variant identifier");
}

}  // namespace json
