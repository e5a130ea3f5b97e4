// The comma-separated statement reader: exports of personal-finance
// programs and banks that have Date and Amount columns.

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>

#include "import/statement.hpp"
#include "model/money.hpp"

namespace import {

namespace {

constexpr const char* HEADER_MESSAGE =
    "The provided CSV header was invalid: it needs Date and Amount columns. Edit the header "
    "strings in the CSV file.";
constexpr const char* NO_ROWS_MESSAGE = "No data rows were found in the provided file.";

// The fields of one record; the strings are kept between records so that
// reading a long file doesn't allocate for every field.
struct Fields {
    std::vector<std::string> v;
    size_t count = 0;

    std::string& start_field() {
        if (count == v.size()) v.emplace_back();
        std::string& s = v[count++];
        s.clear();
        return s;
    }
};

// Cuts the text into records one at a time. A comma ends a field and a line
// feed a record; double quotes may hold commas, line breaks and doubled
// quotes, and may start anywhere in a field; carriage returns outside quotes
// are dropped; a quote never closed runs to the end of the text.
class Records {
public:
    explicit Records(std::string_view text) : text_(text) {}

    bool next(Fields& f) {
        f.count = 0;
        if (pos_ >= text_.size()) return false;
        bool pending = false;  // something read since the last line feed
        bool quoting = false;
        std::string* field = &f.start_field();
        const size_t n = text_.size();
        while (pos_ < n) {
            const char c = text_[pos_];
            if (quoting) {
                if (c != '"') {
                    // Everything up to the next quote belongs to the field.
                    size_t end = text_.find('"', pos_);
                    if (end == std::string_view::npos) end = n;
                    field->append(text_.substr(pos_, end - pos_));
                    pos_ = end;
                    continue;
                }
                if (pos_ + 1 < n && text_[pos_ + 1] == '"') {
                    field->push_back('"');
                    pos_ += 2;
                    continue;
                }
                // The quote ends quoting; what follows is read as outside.
                quoting = false;
                ++pos_;
                continue;
            }
            pending = true;
            if (!SPECIAL[static_cast<unsigned char>(c)]) {
                // A run of plain characters goes in at once.
                size_t end = pos_ + 1;
                while (end < n && !SPECIAL[static_cast<unsigned char>(text_[end])]) ++end;
                field->append(text_.substr(pos_, end - pos_));
                pos_ = end;
                continue;
            }
            ++pos_;
            switch (c) {
                case '\n': return true;
                case '"': quoting = true; break;
                case ',': field = &f.start_field(); break;
                case '\r': break;
                default: field->push_back(c);
            }
        }
        return pending;
    }

private:
    // The characters that mean something outside quotes.
    static constexpr auto SPECIAL = [] {
        std::array<bool, 256> t{};
        t['\n'] = t['\r'] = t[','] = t['"'] = true;
        return t;
    }();

    std::string_view text_;
    size_t pos_ = 0;
};

enum Slot : size_t { Date, Payee, Category, Amount, Account, Memo, Number, ClearedSlot, Type, Tags,
                     Scheduled, SLOT_COUNT };

// The header words of each slot.
Slot slot_of(std::string_view word, bool& found) {
    struct Word {
        std::string_view text;
        Slot slot;
    };
    static constexpr Word WORDS[] = {
        {"date", Date},           {"name", Payee},          {"payee", Payee},
        {"description", Payee},   {"payee/security", Payee}, {"payee / security", Payee},
        {"category", Category},   {"amount", Amount},       {"account", Account},
        {"account name", Account}, {"memo", Memo},          {"notes", Memo},
        {"memo/notes", Memo},     {"num", Number},          {"number", Number},
        {"check", Number},        {"chk #", Number},        {"check #", Number},
        {"check number", Number}, {"clr", ClearedSlot},     {"status", ClearedSlot},
        {"cleared", ClearedSlot}, {"type", Type},           {"transaction type", Type},
        {"tag", Tags},            {"tags", Tags},           {"labels", Tags},
        {"scheduled", Scheduled},
    };
    for (const Word& w : WORDS) {
        if (w.text == word) {
            found = true;
            return w.slot;
        }
    }
    found = false;
    return Date;
}

model::Cleared cleared_from(std::string_view cleaned) {
    if (cleaned.empty()) return model::Cleared::No;
    const char first = cleaned.front();
    if (first == 'c' || first == 'C') return model::Cleared::Cleared;
    if (first == 'r' || first == 'R') return model::Cleared::Reconciled;
    if (cleaned == "x" || cleaned == "X" || cleaned == "*") return model::Cleared::Cleared;
    return model::Cleared::No;
}

std::string date_message(std::string_view date, uint64_t line) {
    return fmt::format(
        "Unable to interpret the Date format used: \"{}\" (line {}). Edit the CSV file to use a "
        "format like 12/31/2021.",
        date, line);
}

std::string amount_message(std::string_view amount, uint64_t line) {
    return fmt::format(
        "Unable to interpret the Amount \"{}\" (line {}). Edit the CSV file to use a format like "
        "123.45.",
        amount, line);
}

}  // namespace

ParseResult parse(std::string_view text, std::string_view fallback) {
    return parse(text, fallback, model::today().year);
}

ParseResult parse(std::string_view text, std::string_view fallback, int32_t current_year) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    Records records(text);
    Fields f;
    Parsed out;
    // Room for a line per line feed, but never much more memory than the
    // text itself takes: a row needs far more than a few bytes of text.
    size_t line_feeds = 0;
    for (const char* p = text.data(), *end = p + text.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p) {
        ++line_feeds;
    }
    out.rows.reserve(std::min(line_feeds, text.size() / 24));
    uint64_t line = 0;

    // The kind from the title, then the header.
    std::array<std::optional<size_t>, SLOT_COUNT> columns{};
    bool header = false;
    while (records.next(f)) {
        ++line;
        if (line == 1) {
            const std::string first = model::to_lower(f.v[0]);
            out.kind = kind_from_words(std::string_view(first).substr(0, first.find(" report")));
        }
        bool has_date = false, has_amount = false;
        std::vector<std::string> words(f.count);
        for (size_t i = 0; i < f.count; ++i) {
            words[i] = model::to_lower(import::trim(f.v[i]));
            has_date = has_date || words[i] == "date";
            has_amount = has_amount || words[i] == "amount";
        }
        if (!has_date || !has_amount) {
            ++out.skipped;
            continue;
        }
        for (size_t i = 0; i < f.count; ++i) {
            bool found = false;
            const Slot slot = slot_of(words[i], found);
            if (found && !columns[slot]) columns[slot] = i;
        }
        header = true;
        break;
    }
    if (!header) return {std::nullopt, HEADER_MESSAGE};

    const auto value = [&](Slot slot) -> std::optional<std::string_view> {
        const auto& col = columns[slot];
        if (!col || *col >= f.count) return std::nullopt;
        return std::string_view(f.v[*col]);
    };
    const auto cleaned = [&](Slot slot) {
        const auto v = value(slot);
        return v ? clean(*v) : std::string();
    };

    std::optional<DateFormat> shape;
    std::unordered_set<std::string> seen_accounts;
    while (records.next(f)) {
        ++line;
        const auto date_value = value(Date);
        const std::string_view date_text = date_value ? import::trim(*date_value) : std::string_view();
        if (date_text.empty()) {
            ++out.skipped;
            continue;
        }
        if (!shape) {
            for (DateFormat::Shape s : {DateFormat::MonthDayYear, DateFormat::MonthDayYearLiteral,
                                        DateFormat::DayMonthNameYear, DateFormat::IsoDash,
                                        DateFormat::IsoSlash}) {
                if (DateFormat::read(s, date_text, current_year)) {
                    shape = s;
                    break;
                }
            }
            if (!shape) return {std::nullopt, date_message(date_text, line)};
        }
        const auto date = DateFormat::read(*shape, date_text, current_year);
        if (!date) return {std::nullopt, date_message(date_text, line)};

        const std::string_view amount_text = import::trim(value(Amount).value_or(std::string_view()));
        auto amount = read_amount(amount_text);
        if (!amount) return {std::nullopt, amount_message(amount_text, line)};

        if (columns[Scheduled] && !cleaned(Scheduled).empty()) {
            ++out.scheduled;
            continue;
        }
        if (model::equals_ascii_nocase(cleaned(Type), "debit") && *amount != 0.0) *amount = -*amount;

        CsvRow row;
        row.account = cleaned(Account);
        if (row.account.empty()) row.account = std::string(fallback);
        if (seen_accounts.insert(row.account).second) out.accounts.push_back(row.account);

        row.memo = cleaned(Memo);
        const std::string tags = cleaned(Tags);
        if (!tags.empty()) {
            if (!row.memo.empty()) row.memo += "  ";
            row.memo += "Tags: ";
            row.memo += tags;
        }
        row.cleared = columns[ClearedSlot] ? cleared_from(cleaned(ClearedSlot)) : model::Cleared::Cleared;
        row.category = cleaned(Category);
        if (model::equals_ascii_nocase(row.category, "uncategorized")) row.category.clear();
        row.category.resize(bounded_category(row.category).size());
        row.payee = cleaned(Payee);
        row.number = cleaned(Number);
        row.amount = *amount;
        row.date = *date;
        out.rows.push_back(std::move(row));
    }
    if (out.rows.empty()) return {std::nullopt, NO_ROWS_MESSAGE};
    out.date_format = *shape;
    return {std::move(out), {}};
}

namespace {

// Splits at `sep` into exactly three parts.
bool three_parts(std::string_view text, char sep, std::string_view (&parts)[3]) {
    const size_t a = text.find(sep);
    if (a == std::string_view::npos) return false;
    const size_t b = text.find(sep, a + 1);
    if (b == std::string_view::npos || text.find(sep, b + 1) != std::string_view::npos) return false;
    parts[0] = text.substr(0, a);
    parts[1] = text.substr(a + 1, b - a - 1);
    parts[2] = text.substr(b + 1);
    return true;
}

std::optional<uint32_t> month_from_name(std::string_view name) {
    static constexpr const char* NAMES[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    if (name.size() != 3) return std::nullopt;
    for (uint32_t m = 0; m < 12; ++m) {
        if (model::equals_ascii_nocase(name, NAMES[m])) return m + 1;
    }
    return std::nullopt;
}

bool four_digits(std::string_view s) {
    return s.size() == 4 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<model::Date> DateFormat::read(DateFormat format, std::string_view text) {
    return read(format, text, model::today().year);
}

std::optional<model::Date> DateFormat::read(DateFormat format, std::string_view text,
                                            int32_t current_year) {
    text = import::trim(text);
    std::string_view p[3];
    std::optional<int64_t> year, month, day;
    switch (format.shape) {
        case MonthDayYear:
        case MonthDayYearLiteral: {
            if (!three_parts(text, '/', p)) return std::nullopt;
            month = num(p[0]);
            day = num(p[1]);
            if (format.shape == MonthDayYear) {
                year = year_yy(p[2], current_year);
            } else {
                year = num(p[2]);
            }
            break;
        }
        case DayMonthNameYear: {
            if (!three_parts(text, '-', p)) return std::nullopt;
            day = num(p[0]);
            month = month_from_name(p[1]);
            year = year_yy(p[2], current_year);
            break;
        }
        case IsoDash:
        case IsoSlash: {
            if (!three_parts(text, format.shape == IsoDash ? '-' : '/', p)) return std::nullopt;
            if (!four_digits(p[0])) return std::nullopt;
            year = num(p[0]);
            month = num(p[1]);
            day = num(p[2]);
            break;
        }
    }
    if (!year || !month || !day) return std::nullopt;
    return model::Date::make(*year, *month, *day);
}

}  // namespace import
