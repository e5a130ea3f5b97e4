// The arithmetic of the date picker's month calendar: which month is shown,
// the months before and after it, and where its days fall in a grid of six
// weeks starting on Sunday. No drawing here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/date.hpp"

namespace calendar {

struct Month {
    int32_t year = 1970;
    int month = 1;  // 1..12
    bool operator==(const Month&) const = default;
};

Month month_of(model::Date d);
// The month `delta` months later (earlier when negative), kept within the
// years a date can hold.
Month shift(Month m, int64_t delta);
// "June 2026".
std::string title(Month m);

// Six weeks of seven days, Sunday first: the day of the month in each cell,
// 0 for the cells before the first and after the last day.
using Grid = std::array<int, 42>;
Grid grid(Month m);

// The date of a day of the month, with the day kept within the month.
model::Date day_of(Month m, int day);

}  // namespace calendar
