// The comma-separated statement reader: exports of personal-finance
// programs and banks that have Date and Amount columns.

#include <algorithm>
#include <array>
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

// Cuts the text into records one at a time. A comma ends a field and a line
// feed a record, and so does a carriage return that no line feed follows
// (the line ends of old Mac exports); double quotes may hold commas, line
// breaks and doubled quotes, and may start anywhere in a field; a quote
// never closed runs to the end of the text.
//
// Fields are handed out one by one as they end, and are pieces of the text
// wherever their characters stand together in it (most fields, quoted ones
// included); only a field that had to be put together (a doubled quote, a
// quote inside it) is copied. So a record costs no
// memory per field, however many fields it has.
class Records {
public:
    explicit Records(std::string_view text) : text_(text) {}

    // Reads the next record and calls `field(index, value, lasting)` for each
    // of its fields in order; `value` is a piece of the text when `lasting`,
    // else a copy that lives only until the call returns. False at the end
    // of the text.
    template <class FieldSink>
    bool next(FieldSink&& field) {
        if (pos_ >= text_.size()) return false;
        bool pending = false;  // something read since the last line feed
        bool quoting = false;
        size_t index = 0;
        start_field();
        const size_t n = text_.size();
        while (pos_ < n) {
            const char c = text_[pos_];
            if (quoting) {
                if (c != '"') {
                    // Everything up to the next quote belongs to the field.
                    size_t end = text_.find('"', pos_);
                    if (end == std::string_view::npos) end = n;
                    append(pos_, end - pos_);
                    pos_ = end;
                    continue;
                }
                if (pos_ + 1 < n && text_[pos_ + 1] == '"') {
                    append(pos_ + 1, 1);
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
                append(pos_, end - pos_);
                pos_ = end;
                continue;
            }
            ++pos_;
            switch (c) {
                case '\r':
                    // In CR LF the line feed ends the line.
                    if (pos_ < n && text_[pos_] == '\n') break;
                    field(index, value(), !copied_);
                    return true;
                case '\n': field(index, value(), !copied_); return true;
                case '"': quoting = true; break;
                case ',':
                    field(index++, value(), !copied_);
                    start_field();
                    break;
                default: break;
            }
        }
        if (pending) field(index, value(), !copied_);
        return pending;
    }

    // Where the next record starts.
    size_t pos() const { return pos_; }

private:
    // The characters that mean something outside quotes.
    static constexpr auto SPECIAL = [] {
        std::array<bool, 256> t{};
        t['\n'] = t['\r'] = t[','] = t['"'] = true;
        return t;
    }();

    void start_field() {
        start_ = len_ = 0;
        copied_ = false;
    }
    // Adds text_[at, at + n) to the field: the piece grows while the new
    // characters follow it in the text; otherwise the field becomes a copy.
    void append(size_t at, size_t n) {
        if (copied_) {
            scratch_.append(text_.substr(at, n));
        } else if (len_ == 0) {
            start_ = at;
            len_ = n;
        } else if (start_ + len_ == at) {
            len_ += n;
        } else {
            scratch_.assign(text_.substr(start_, len_));
            scratch_.append(text_.substr(at, n));
            copied_ = true;
        }
    }
    std::string_view value() const { return copied_ ? std::string_view(scratch_) : text_.substr(start_, len_); }

    std::string_view text_;
    size_t pos_ = 0;
    // The field being read: text_[start_, start_ + len_), or scratch_.
    size_t start_ = 0;
    size_t len_ = 0;
    bool copied_ = false;
    std::string scratch_;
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

// The longest header word is "payee / security". A character is at most four
// bytes and its lower-case form at least one, so a field of more than four
// times as many bytes can be no header word and is not lower-cased at all.
constexpr size_t LONGEST_HEADER_WORD = 16;

// The field trimmed and lower-cased as header words are compared, in `buf`;
// empty for a field too long to be a header word.
std::string_view header_word(std::string_view field, std::string& buf) {
    const std::string_view t = import::trim(field);
    buf.clear();
    if (t.size() > 4 * LONGEST_HEADER_WORD) return buf;
    bool ascii = true;
    for (char c : t) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) {
        buf = model::to_lower(t);
        return buf;
    }
    for (char c : t) buf.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    return buf;
}

// A field as a header's field is compared: trimmed, in lower case.
std::string folded(std::string_view field) {
    const std::string_view t = import::trim(field);
    std::string out;
    out.reserve(t.size());
    for (char c : t) {
        if (static_cast<unsigned char>(c) >= 0x80) return model::to_lower(t);
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    }
    return out;
}

// Whether `field`, trimmed and compared without letter case, is the
// header's field `word` (as `folded` made it). Most fields differ from the
// first character or in length, and cost nothing more.
bool same_word(std::string_view field, const std::string& word) {
    const std::string_view t = import::trim(field);
    for (size_t k = 0; k < t.size(); ++k) {
        const char c = t[k];
        if (static_cast<unsigned char>(c) >= 0x80) return model::to_lower(t) == word;
        if (k >= word.size() || (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != word[k]) return false;
    }
    return t.size() == word.size();
}

// The values of one record at the slots' columns. A value is a piece of the
// text, or a copy kept here when the record reader had to put it together.
class SlotValues {
public:
    explicit SlotValues(const std::array<std::optional<size_t>, SLOT_COUNT>& columns) {
        for (size_t slot = 0; slot < SLOT_COUNT; ++slot) {
            if (columns[slot]) wanted_.push_back({*columns[slot], static_cast<Slot>(slot)});
        }
        std::sort(wanted_.begin(), wanted_.end(),
                  [](const Wanted& a, const Wanted& b) { return a.column < b.column; });
    }

    void start_record() {
        next_ = 0;
        has_.fill(false);
    }
    // Fields come in column order, so one look at the next wanted column
    // is enough.
    void field(size_t column, std::string_view value, bool lasting) {
        while (next_ < wanted_.size() && wanted_[next_].column == column) {
            const Slot slot = wanted_[next_++].slot;
            has_[slot] = true;
            if (lasting) {
                values_[slot] = value;
            } else {
                copies_[slot].assign(value);
                values_[slot] = copies_[slot];
            }
        }
    }
    std::optional<std::string_view> operator[](Slot slot) const {
        if (!has_[slot]) return std::nullopt;
        return values_[slot];
    }

private:
    struct Wanted {
        size_t column;
        Slot slot;
    };
    std::vector<Wanted> wanted_;  // by column
    size_t next_ = 0;
    std::array<bool, SLOT_COUNT> has_{};
    std::array<std::string_view, SLOT_COUNT> values_{};
    std::array<std::string, SLOT_COUNT> copies_;
};

}  // namespace

ParseResult parse(std::string_view text, std::string_view fallback) {
    return parse(text, fallback, model::today().year);
}

namespace {

// What the lines of a read may hold before the rest of the file is known to
// be readable: a file of tiny lines whose last one fails would otherwise
// hold many times its own size in lines that are then thrown away.
size_t holding_limit(std::string_view text) { return std::max<size_t>(size_t{64} << 20, text.size()); }

// The heap bytes of a text beyond what the string holds in itself.
size_t heap_bytes(const std::string& s) {
    return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
}

// The reader. With `limit`, the lines are kept only while they hold less
// than that; past it they are dropped and the rest of the file is only
// checked, and `over` tells that the read has to be done again to keep them.
ParseResult read_csv(std::string_view text, std::string_view fallback, int32_t current_year,
                     std::optional<size_t> limit, bool& over) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    Records records(text);
    Parsed out;
    uint64_t line = 0;

    // The kind from the title, then the header: the first record with both
    // a Date and an Amount field. The columns of the slots are noted as each
    // record is read and kept when it is the header.
    std::array<std::optional<size_t>, SLOT_COUNT> columns{};
    bool header = false;
    std::string word_buf;
    // The fields of the record being read, trimmed: the header's, once it
    // is found.
    std::vector<std::string> header_fields;
    while (!header) {
        std::array<std::optional<size_t>, SLOT_COUNT> found{};
        bool has_date = false, has_amount = false;
        header_fields.clear();
        const bool read = records.next([&](size_t i, std::string_view field, bool) {
            header_fields.emplace_back(import::trim(field));
            if (line == 0 && i == 0) {
                const std::string first = model::to_lower(field);
                out.kind = kind_from_words(std::string_view(first).substr(0, first.find(" report")));
            }
            const std::string_view word = header_word(field, word_buf);
            has_date = has_date || word == "date";
            has_amount = has_amount || word == "amount";
            bool known = false;
            const Slot slot = slot_of(word, known);
            if (known && !found[slot]) found[slot] = i;
        });
        if (!read) break;
        ++line;
        if (has_date && has_amount) {
            columns = found;
            header = true;
        } else {
            ++out.skipped;
        }
    }
    if (!header) return {std::nullopt, HEADER_MESSAGE};
    for (std::string& f : header_fields) f = folded(f);

    SlotValues values(columns);
    const auto value = [&](Slot slot) { return values[slot]; };
    const auto cleaned = [&](Slot slot) {
        const auto v = value(slot);
        return v ? clean(*v) : std::string();
    };
    bool blank = true;  // every field of the record empty after trimming
    // The header's own fields again (two exports joined, say), so far.
    bool like_header = true;
    size_t field_count = 0;
    const auto read_record = [&] {
        values.start_record();
        blank = true;
        like_header = true;
        field_count = 0;
        return records.next([&](size_t i, std::string_view field, bool lasting) {
            values.field(i, field, lasting);
            if (blank && !import::trim(field).empty()) blank = false;
            if (like_header) like_header = i < header_fields.size() && same_word(field, header_fields[i]);
            field_count = i + 1;
        });
    };

    // Room for the rows as the first ones suggest: as many again as their
    // share of the text foretells for the rest of it.
    constexpr size_t SAMPLE_ROWS = 256;
    const size_t body_start = records.pos();

    std::optional<DateFormat> shape;
    std::unordered_set<std::string> seen_accounts;
    bool keep = true;
    uint64_t lines_read = 0;
    size_t held = 0;  // heap bytes of the kept lines' texts
    while (read_record()) {
        ++line;
        if (like_header && field_count == header_fields.size()) {
            // The header again: nothing to read, nothing wrong.
            ++out.skipped;
            continue;
        }
        const auto date_value = value(Date);
        const std::string_view date_text = date_value ? import::trim(*date_value) : std::string_view();
        if (date_text.empty()) {
            // A line with something on it but no date is one the user hears of.
            ++out.skipped;
            if (!blank) ++out.unreadable;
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
        ++lines_read;
        if (!keep) continue;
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
        row.category.resize(model::bounded_category(row.category).size());
        row.payee = cleaned(Payee);
        row.number = cleaned(Number);
        row.amount = *amount;
        row.date = *date;
        if (limit) {
            held += heap_bytes(row.payee) + heap_bytes(row.category) + heap_bytes(row.account) +
                    heap_bytes(row.memo) + heap_bytes(row.number);
        }
        out.rows.push_back(std::move(row));
        if (out.rows.size() == SAMPLE_ROWS) {
            const size_t used = records.pos() - body_start;
            const size_t left = text.size() - records.pos();
            out.rows.reserve(SAMPLE_ROWS + left / std::max<size_t>(1, used / SAMPLE_ROWS));
        }
        if (limit && held + out.rows.capacity() * sizeof(CsvRow) > *limit) {
            keep = false;
            over = true;
            out.rows = {};
        }
    }
    if (lines_read == 0) return {std::nullopt, NO_ROWS_MESSAGE};
    out.date_format = *shape;
    return {std::move(out), {}};
}

}  // namespace

ParseResult parse(std::string_view text, std::string_view fallback, int32_t current_year) {
    bool over = false;
    ParseResult r = read_csv(text, fallback, current_year, holding_limit(text), over);
    // The whole file reads: now its lines are what the read gives.
    if (r.parsed && over) r = read_csv(text, fallback, current_year, std::nullopt, over);
    return r;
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
