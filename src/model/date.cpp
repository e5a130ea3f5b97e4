/*
 * Converts between calendar dates and day numbers counted from 1970-01-01. Day arithmetic and
 * weekdays go through that number, while month arithmetic counts whole months since year 0. Input
 * from outside is checked by Date::make, whereas from_days and add_months clamp to the supported
 * years instead of failing. The local clock is read into a LocalTime, which file_stamp turns into
 * text.
 */
#include "model/date.hpp"

#include <ctime>

#include <fmt/format.h>

namespace model {

namespace {

// Floor division and modulo, so that days and months before the epoch (or
// before year 0) land in the right period.
constexpr int64_t floor_div(int64_t a, int64_t b) {
    // C++ division truncates toward zero, so an inexact quotient with mixed signs is lowered by
    // one: -1 / 12 gives 0, floor_div gives -1.
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

constexpr int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date, for any year the date
// type holds (H. Hinnant's days-from-civil, in 64-bit arithmetic).
constexpr int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // Years run from March here, which puts the leap day last; January and February belong to the
    // year before.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = floor_div(y, 400);
    const int64_t yoe = y - era * 400;                                  // 0..399
    // With March as month 0, (153 * month + 2) / 5 is the days before it: April gives 155 / 5 =
    // 31.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;  // 0..365
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;          // 0..146096
    return era * 146097 + doe - 719468;
}

constexpr int64_t MIN_DAYS = days_from_civil(Date::MIN_YEAR, 1, 1);
constexpr int64_t MAX_DAYS = days_from_civil(Date::MAX_YEAR, 12, 31);

}  // namespace

bool is_leap_year(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int days_in_month(int64_t year, int month) {
    static constexpr int LENGTHS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && is_leap_year(year)) return 29;
    return LENGTHS[month - 1];
}

// The ranges are tested on the 64-bit values before any narrowing; cast first, month 257 would
// pass as 1.
std::optional<Date> Date::make(int64_t year, int64_t month, int64_t day) {
    if (year < MIN_YEAR || year > MAX_YEAR) return std::nullopt;
    if (month < 1 || month > 12) return std::nullopt;
    if (day < 1 || day > days_in_month(year, static_cast<int>(month))) return std::nullopt;
    Date d;
    d.year = static_cast<int32_t>(year);
    d.month = static_cast<uint8_t>(month);
    d.day = static_cast<uint8_t>(day);
    return d;
}

int64_t Date::days() const { return days_from_civil(year, month, day); }

// Day numbers beyond the date type's range are clamped to its first or last
// day, so arithmetic near the ends never yields a year the type can't hold.
Date Date::from_days(int64_t days) {
    // Clamping first also keeps the addition below from overflowing.
    if (days < MIN_DAYS) days = MIN_DAYS;
    if (days > MAX_DAYS) days = MAX_DAYS;
    const int64_t z = days + 719468;
    const int64_t era = floor_div(z, 146097);
    const int64_t doe = z - era * 146097;                                  // 0..146096
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);          // 0..365
    // Inverts the month formula: day 31 gives 157 / 153 = 1, April, and d becomes 1.
    const int64_t mp = (5 * doy + 2) / 153;                                // 0..11
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    Date out;
    out.year = static_cast<int32_t>(y);
    out.month = static_cast<uint8_t>(m);
    out.day = static_cast<uint8_t>(d);
    return out;
}

int Date::weekday() const {
    // 1970-01-01 was a Thursday.
    return static_cast<int>(floor_mod(days() + 4, 7));
}

Date add_months(Date d, int64_t n) {
    // January 2026 less one month is 24311, which splits into year 2025 and month 12.
    const int64_t total = static_cast<int64_t>(d.year) * 12 + (d.month - 1) + n;
    int64_t year = floor_div(total, 12);
    int64_t month = floor_mod(total, 12) + 1;
    if (year < Date::MIN_YEAR) {
        year = Date::MIN_YEAR;
        month = 1;
    } else if (year > Date::MAX_YEAR) {
        year = Date::MAX_YEAR;
        month = 12;
    }
    // Year and month are in range by now and day 1 exists in each month, so make returns a date.
    return *Date::make(year, month, 1);
}

LocalTime local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    LocalTime out;
    // If the conversion fails, the caller gets the defaults, 1970-01-01 at midnight.
    if (localtime_r(&now, &tm) == nullptr) return out;
    if (auto d = Date::make(static_cast<int64_t>(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday)) {
        out.date = *d;
    }
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    return out;
}

std::string file_stamp(const LocalTime& t) {
    return fmt::format("{:04}-{:02}-{:02} {:02}{:02}{:02}", t.date.year, t.date.month, t.date.day,
                       t.hour, t.minute, t.second);
}

}  // namespace model
