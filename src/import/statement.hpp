// Statement lines as both statement readers (comma-separated exports and
// bank files) give them, and the comma-separated reader itself.
//
// The readers take text from outside: any bytes must give either a result
// or one ready-to-show sentence, never a crash, a hang or memory out of
// proportion to the text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/date.hpp"
#include "model/ledger.hpp"

namespace import {

// The date shape of a file; one byte, numbered as files and tests know it.
struct DateFormat {
    enum Shape : uint8_t {
        MonthDayYear = 0,         // 12/31/21: two-digit years placed near this year
        MonthDayYearLiteral = 1,  // 12/31/21: the year as written
        DayMonthNameYear = 2,     // 31-Dec-2021
        IsoDash = 3,              // 2021-12-31
        IsoSlash = 4,             // 2021/12/31
    };
    Shape shape = MonthDayYear;

    constexpr DateFormat(Shape s = MonthDayYear) : shape(s) {}
    bool operator==(const DateFormat&) const = default;

    // The date `text` (trimmed first) spells in `format`, or none.
    static std::optional<model::Date> read(DateFormat format, std::string_view text);
    // The same with the current year given, for two-digit years.
    static std::optional<model::Date> read(DateFormat format, std::string_view text,
                                           int32_t current_year);
};

// One statement line.
struct CsvRow {
    std::string payee;
    std::string category;  // empty: none
    std::string account;   // the statement account it belongs to
    std::string memo;
    std::string number;
    double amount = 0.0;  // negative: money leaving the account; whole cents
    model::Date date;
    model::Cleared cleared = model::Cleared::Cleared;

    bool operator==(const CsvRow&) const = default;
};

// What a statement file holds.
struct Parsed {
    std::vector<CsvRow> rows;               // in file order
    std::vector<std::string> accounts;      // distinct, in order of first appearance
    uint64_t skipped = 0;                   // lines not used
    // Lines of the file that couldn't be read (no date or amount that reads):
    // bank transactions, and comma-separated lines below the header that
    // aren't blank. The user is told of them.
    uint64_t unreadable = 0;
    uint64_t scheduled = 0;                 // lines left out as not happened yet
    std::map<std::string, model::AccountKind> kinds;  // bank files only
    std::map<std::string, std::string> masks;         // bank files only
    std::set<uint64_t> opening_rows;        // lines the bank-file reader added
    DateFormat date_format;
    std::optional<model::AccountKind> kind;  // guessed from the file's title

    bool operator==(const Parsed&) const = default;
};

// A reader's outcome: the statement, or a sentence saying why not.
struct ParseResult {
    std::optional<Parsed> parsed;
    std::string error;
};

// Reads a comma-separated statement export. `fallback` names the statement
// account of lines without an account of their own.
ParseResult parse(std::string_view text, std::string_view fallback);
// The same with the current year given, for two-digit years.
ParseResult parse(std::string_view text, std::string_view fallback, int32_t current_year);

// 1 to 4 ASCII digits; none otherwise.
std::optional<uint32_t> num(std::string_view text);
// A signed 32-bit year; a two-character text is placed in the hundred years
// from 80 before to 20 after `current_year` (this year when not given).
std::optional<int32_t> year_yy(std::string_view text);
std::optional<int32_t> year_yy(std::string_view text, int32_t current_year);

// The account kind that words in a name suggest ("Visa", "Savings", …).
std::optional<model::AccountKind> kind_from_words(std::string_view text);
// kind_from_words of the name, else `fallback`, else Checking.
model::AccountKind guess_kind(std::string_view name, std::optional<model::AccountKind> fallback);

// model::trim, with ASCII white space taken off directly: the slower
// Unicode search runs only when a non-ASCII byte is left at an end.
inline std::string_view trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    if (!text.empty() && (static_cast<unsigned char>(text.front()) >= 0x80 ||
                          static_cast<unsigned char>(text.back()) >= 0x80)) {
        return model::trim(text);
    }
    return text;
}

// The text with ASCII letters lower-cased (names compared ignoring ASCII
// letter case are looked up by this form).
std::string lower_ascii(std::string_view text);

// The words of `text` joined by single spaces (any Unicode white space
// separates words).
std::string clean(std::string_view text);

// A statement amount: "$1,234.50", "(45.00)", "-12"; whole cents. None when
// the text is no amount.
std::optional<double> read_amount(std::string_view text);

// The most a category path from a statement may hold. The ledger file takes
// no deeper or longer path, and every level of a path becomes a category of
// its own, so what a statement brings is cut to this (model::bounded_category)
// before it is planned or stored.
inline constexpr size_t CATEGORY_MAX_LEVELS = model::MAX_CATEGORY_LEVELS;
inline constexpr size_t CATEGORY_MAX_BYTES = model::MAX_CATEGORY_PATH_BYTES;

}  // namespace import
