// Calendar dates without time of day, and the local clock.
//
// Our own small date type rather than std::chrono's: the ledger file must be
// able to hold years beyond 9999 (written with a sign), arithmetic is done on
// day numbers, and nothing here ever consults the process locale.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace model {

struct Date {
    int32_t year = 1970;
    uint8_t month = 1;  // 1..12
    uint8_t day = 1;    // 1..31

    // The range of years a date may hold; wide enough for every year the
    // file format can write, narrow enough that day numbers never overflow.
    static constexpr int32_t MIN_YEAR = -262143;
    static constexpr int32_t MAX_YEAR = 262142;

    // A real date, or none (month 13, 30 February, a year out of range…).
    static std::optional<Date> make(int64_t year, int64_t month, int64_t day);
    // Days since 1970-01-01 (negative before it).
    int64_t days() const;
    static Date from_days(int64_t days);

    Date plus_days(int64_t n) const { return from_days(days() + n); }
    // Weekday, 0 = Sunday … 6 = Saturday.
    int weekday() const;

    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;
};

bool is_leap_year(int64_t year);
int days_in_month(int64_t year, int month);

// The first day of the month `n` months after (or before, for negative n)
// the month of `d`.
Date add_months(Date d, int64_t n);

// Local wall-clock time, as the user's clock shows it.
struct LocalTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

LocalTime local_now();

// The local time as "%Y-%m-%d %H%M%S", the stamp in the names of safety
// copies and set-aside files.
std::string file_stamp(const LocalTime& t);

}  // namespace model
