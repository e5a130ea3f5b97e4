// The small text readers both statement readers share: words, numbers,
// years, amounts and the account kind a name suggests.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "import/statement.hpp"
#include "model/money.hpp"

namespace import {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Looks for substrings, not whole words, and compares exact bytes, so the text has to be
// lower-cased first, as kind_from_words does.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words) {
        if (text.find(w) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

// Bytes of multi-byte UTF-8 letters fall outside A to Z and stay as they are, so the length never
// changes. fill_categories folds ledger payees with the same rule in its own loop; the two must
// agree or its lookups miss.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

std::string clean(std::string_view text) {
    // Most fields are plain words with single spaces between them: kept
    // as they are.
    bool plain = !text.empty() && text.front() != ' ' && text.back() != ' ';
    for (size_t i = 0; plain && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Control characters, non-ASCII bytes and doubled spaces all send the text to the slow
        // path. Reading text[i + 1] stays in range because the last character was already found
        // not to be a space.
        plain = c > 0x20 ? c < 0x80 : c == ' ' && text[i + 1] != ' ';
    }
    if (plain || text.empty()) return std::string(text);

    std::string out;
    out.reserve(text.size());
    bool gap = false;  // white space seen since the last word
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t space = 0;
        if (c < 0x80) {
            space = (c >= 0x09 && c <= 0x0D) || c == 0x20 ? 1 : 0;
        } else {
            space = model::white_space_at(text, i);
        }
        if (space > 0) {
            gap = true;
            i += space;
            continue;
        }
        // The space is written only when another word follows, so leading and trailing white space
        // vanish: a tab, "a", two spaces, "b" and a newline give "a b".
        if (gap && !out.empty()) out.push_back(' ');
        gap = false;
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

std::optional<uint32_t> num(std::string_view text) {
    // Four digits at most keep the value within 9999, so the sum below can't overflow.
    if (text.empty() || text.size() > 4) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

std::optional<int32_t> year_yy(std::string_view text, int32_t current_year) {
    // One sign at most, then digits only.
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
    }
    int64_t magnitude = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Digits too many for 64 bits end here; the range check below then turns away what 32 bits
    // can't hold.
    if (res.ec != std::errc()) return std::nullopt;
    const int64_t signed_value = negative ? -magnitude : magnitude;
    if (signed_value < INT32_MIN || signed_value > INT32_MAX) return std::nullopt;
    const auto value = static_cast<int32_t>(signed_value);
    if (text.size() != 2) return value;
    const int64_t y = current_year;
    // Starts in the current century, then moves by one century if needed, to land between y - 80
    // and y + 19. With 2024, "43" stays 2043, while "44" gives 2044, reaches the limit and becomes
    // 1944. With 2085, "00" gives 2000, which is below 2005, and becomes 2100.
    int64_t year = value + y / 100 * 100;
    if (year >= y + 20) year -= 100;
    if (year < y - 80) year += 100;
    return static_cast<int32_t>(year);
}

std::optional<int32_t> year_yy(std::string_view text) { return year_yy(text, model::today().year); }

std::optional<model::AccountKind> kind_from_words(std::string_view text) {
    using model::AccountKind;
    const std::string t = model::to_lower(text);
    // The order of these tests decides names that fit several kinds: "Cash Rewards Visa" is a
    // credit card, not cash, because the card words are tried first.
    if (contains_any(t, {"credit card", "visa", "mastercard", "amex", "american express", "discover",
                         "card", "line of credit", " loc ", "heloc"})) {
        return AccountKind::CreditCard;
    }
    if (contains_any(t, {"saving", "money market"})) return AccountKind::Savings;
    if (contains_any(t, {"checking"})) return AccountKind::Checking;
    if (contains_any(t, {"brokerage", "invest", "401k", "401(k)", "ira", "retirement"})) {
        return AccountKind::Investment;
    }
    if (contains_any(t, {"loan", "mortgage"})) return AccountKind::Loan;
    if (contains_any(t, {"cash", "wallet"})) return AccountKind::Cash;
    if (contains_any(t, {"property", "asset", "house", "vehicle"})) return AccountKind::Asset;
    return std::nullopt;
}

model::AccountKind guess_kind(std::string_view name, std::optional<model::AccountKind> fallback) {
    if (auto k = kind_from_words(name)) return *k;
    return fallback.value_or(model::AccountKind::Checking);
}

std::optional<double> read_amount(std::string_view value) {
    std::string_view t = trim(value);
    if (t.empty()) return std::nullopt;
    bool negative = false;
    // Accounting style: "(45.00)" means -45.00. "()" leaves nothing inside and ends as no amount.
    if (t.size() > 1 && t.front() == '(' && t.back() == ')') {
        t = t.substr(1, t.size() - 2);
        negative = true;
    }
    std::string s;
    s.reserve(t.size());
    for (char c : t) {
        if (c == ' ' || c == '$' || c == ',') continue;
        // Letters are refused here, so "1e5", "nan" or "12 USD" never reach decimal_cents.
        if (!is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        s.push_back(c);
    }
    if (s.empty()) return std::nullopt;
    auto amount = model::decimal_cents(s, false);
    if (!amount) return std::nullopt;
    // A minus inside the parentheses doesn't cancel them: "(-45.00)" is still -45.00. Zero is left
    // out so that "(0.00)" doesn't become negative zero.
    if (negative && *amount != 0.0) return -std::fabs(*amount);
    return *amount;
}

}  // namespace import
