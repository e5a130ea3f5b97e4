#include "model/money.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "model/ledger.hpp"

namespace model {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 2^64 and 2^63 as doubles: the first values the integer types can't hold.
constexpr double TWO_POW_64 = 18446744073709551616.0;
constexpr double TWO_POW_63 = 9223372036854775808.0;

uint64_t saturating_u64(double v) {
    if (std::isnan(v) || v <= 0.0) return 0;
    if (v >= TWO_POW_64) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(v);
}

// Whole units with a comma before every group of three digits from the right.
std::string grouped(uint64_t units) {
    char digits[24];
    auto res = std::to_chars(digits, digits + sizeof digits, units);
    const size_t n = static_cast<size_t>(res.ptr - digits);
    std::string out;
    out.reserve(n + n / 3);
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// Checks that `s` is one decimal number: optional sign, digits with at most
// one point (digits on at least one side), optional exponent; false for any
// other text (the exponent only when `allow_exponent` says so). Also tells
// whether all its digits are zero and, if not, the power of ten of its first
// nonzero digit (`order`), which says whether a number the double type can't
// hold is too large or too small.
bool scan_decimal(std::string_view s, bool allow_exponent, int64_t& order, bool& all_zero) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t int_begin = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    const size_t int_end = i;
    size_t frac_begin = i, frac_end = i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        frac_begin = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        frac_end = i;
    }
    if (int_end == int_begin && frac_end == frac_begin) return false;
    int64_t exponent = 0;
    if (allow_exponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        const size_t exp_begin = i;
        while (i < s.size() && is_digit(s[i])) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (i == exp_begin) return false;
        if (negative) exponent = -exponent;
    }
    if (i != s.size()) return false;

    // Position of the first nonzero digit relative to the point.
    all_zero = true;
    int64_t first_nonzero = 0;
    for (size_t k = int_begin; k < int_end && all_zero; ++k) {
        if (s[k] != '0') {
            all_zero = false;
            first_nonzero = static_cast<int64_t>(int_end - k) - 1;
        }
    }
    for (size_t k = frac_begin; k < frac_end && all_zero; ++k) {
        if (s[k] != '0') {
            all_zero = false;
            first_nonzero = -static_cast<int64_t>(k - frac_begin) - 1;
        }
    }
    order = first_nonzero + exponent;
    return true;
}

// A piece of a typed date: an optional "+" and digits, within a signed 32-bit
// integer, surrounded by white space at most.
std::optional<int64_t> date_piece(std::string_view piece) {
    piece = trim(piece);
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    for (char c : piece) {
        if (!is_digit(c)) return std::nullopt;
    }
    int32_t value = 0;
    auto res = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (res.ec != std::errc() || res.ptr != piece.data() + piece.size()) return std::nullopt;
    return value;
}

// Exactly `min_len`..`max_len` ASCII digits starting at `i`; advances `i`.
std::optional<int64_t> digits_at(std::string_view s, size_t& i, size_t min_len, size_t max_len) {
    const size_t begin = i;
    int64_t value = 0;
    while (i < s.size() && is_digit(s[i]) && i - begin < max_len) {
        value = value * 10 + (s[i] - '0');
        ++i;
    }
    if (i - begin < min_len) return std::nullopt;
    return value;
}

// The "-m-d" that ends the text at `i`, after a year that was read.
std::optional<Date> month_day_after(std::string_view s, size_t i, int64_t year) {
    if (i >= s.size() || s[i] != '-') return std::nullopt;
    ++i;
    auto month = digits_at(s, i, 1, 2);
    if (!month || i >= s.size() || s[i] != '-') return std::nullopt;
    ++i;
    auto day = digits_at(s, i, 1, 2);
    if (!day || i != s.size()) return std::nullopt;
    return Date::make(year, *month, *day);
}

// "yyyy-m-d" with a four-digit year and one- or two-digit month and day.
std::optional<Date> parse_ymd(std::string_view s) {
    size_t i = 0;
    auto year = digits_at(s, i, 4, 4);
    if (!year) return std::nullopt;
    return month_day_after(s, i, *year);
}

}  // namespace

std::string money(double amount) {
    const uint64_t cents = saturating_u64(std::round(std::fabs(amount) * 100.0));
    const char* sign = amount < -0.004 ? "-" : "";
    return fmt::format("{}${}.{:02}", sign, grouped(cents / 100), cents % 100);
}

std::string signed_money(double amount) {
    if (amount >= 0) return "+" + money(amount);
    return money(amount);
}

std::optional<double> parse_money(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '$' && c != ',') s.push_back(c);
    }
    if (s.empty()) return 0.0;

    return decimal_cents(s, true);
}

std::optional<double> decimal_cents(std::string_view s, bool exponent) {
    int64_t order = 0;
    bool all_zero = true;
    if (!scan_decimal(s, exponent, order, all_zero)) return std::nullopt;

    // from_chars takes no leading "+".
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    if (*begin == '+') ++begin;
    double value = 0.0;
    auto res = std::from_chars(begin, end, value);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small to tell from zero is zero; too large is no amount.
        if (!all_zero && order >= 0) return std::nullopt;
        value = 0.0;
    } else if (res.ec != std::errc() || res.ptr != end) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    // A number that overflows once scaled to cents can't be held as an
    // amount either.
    const double cents = std::round(value * 100.0);
    if (!std::isfinite(cents)) return std::nullopt;
    const double amount = cents / 100.0;
    // "-0" and amounts that round to nothing are a plain zero.
    if (amount == 0.0) return 0.0;
    return amount;
}

std::optional<Date> parse_date(std::string_view text, Date today) {
    const std::string_view s = trim(text);
    if (equals_ascii_nocase(s, "t") || equals_ascii_nocase(s, "today")) return today;
    if (auto d = parse_ymd(s)) return d;

    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '/' || s[i] == '-' || s[i] == '.') {
            pieces.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    if (pieces.size() != 2 && pieces.size() != 3) return std::nullopt;
    std::optional<int64_t> numbers[3];
    for (size_t i = 0; i < pieces.size(); ++i) {
        numbers[i] = date_piece(pieces[i]);
        if (!numbers[i]) return std::nullopt;
    }
    int64_t year = today.year;
    if (pieces.size() == 3) {
        year = *numbers[2];
        if (year < 100) year += 2000;
    }
    return Date::make(year, *numbers[0], *numbers[1]);
}

std::optional<Date> parse_date(std::string_view text) { return parse_date(text, today()); }

std::string fmt_date(Date d) { return fmt::format("{:02}/{:02}/{:04}", d.month, d.day, d.year); }

std::string month_key(Date d) {
    if (d.year < 0) return fmt::format("-{:04}-{:02}", -static_cast<int64_t>(d.year), d.month);
    return fmt::format("{:04}-{:02}", d.year, d.month);
}

std::string iso_date(Date d) {
    if (d.year >= 0 && d.year <= 9999) {
        return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
    }
    const char sign = d.year < 0 ? '-' : '+';
    return fmt::format("{}{:04}-{:02}-{:02}", sign, std::llabs(static_cast<long long>(d.year)),
                       d.month, d.day);
}

std::optional<Date> parse_iso_date(std::string_view s) {
    size_t i = 0;
    int sign = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) sign = s[i++] == '-' ? -1 : 1;
    const size_t year_begin = i;
    // More digits than any year the date type holds are refused by length.
    auto year = digits_at(s, i, 4, 7);
    if (!year) return std::nullopt;
    const size_t year_len = i - year_begin;
    if (sign == 0) {
        if (year_len != 4) return std::nullopt;
    } else {
        // A sign is written only for years outside 0..9999, and a year longer
        // than four digits is written without leading zeros.
        if (sign > 0 && *year <= 9999) return std::nullopt;
        if (sign < 0 && *year == 0) return std::nullopt;
        if (year_len > 4 && s[year_begin] == '0') return std::nullopt;
        *year *= sign;
    }
    return month_day_after(s, i, *year);
}

Date first_of_month(Date d) {
    d.day = 1;
    return d;
}

Date last_of_month(Date d) {
    d.day = static_cast<uint8_t>(days_in_month(d.year, d.month));
    return d;
}

Date today() { return local_now().date; }

int64_t whole_cents(double amount) {
    const double cents = std::round(amount * 100.0);
    if (std::isnan(cents)) return 0;
    if (cents >= TWO_POW_63) return std::numeric_limits<int64_t>::max();
    if (cents < -TWO_POW_63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(cents);
}

double round_cents(double amount) {
    const double cents = std::round(amount * 100.0);
    // Amounts this large have no fraction of a cent to lose; scaling them
    // would overflow.
    if (!std::isfinite(cents)) return amount;
    return cents / 100.0;
}

const char* month_name(int month) {
    static constexpr const char* NAMES[12] = {"January", "February", "March",     "April",
                                              "May",     "June",     "July",      "August",
                                              "September", "October", "November", "December"};
    if (month < 1 || month > 12) return "";
    return NAMES[month - 1];
}

const char* month_abbrev(int month) {
    static constexpr const char* NAMES[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12) return "";
    return NAMES[month - 1];
}

}  // namespace model
