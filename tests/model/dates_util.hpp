// Small helpers shared by the model tests.
#pragma once

#include <ostream>
#include <stdexcept>

#include "model/date.hpp"
#include "model/money.hpp"

namespace test {

// A date the test knows to be real.
inline model::Date ymd(int year, int month, int day) {
    auto d = model::Date::make(year, month, day);
    if (!d) throw std::invalid_argument("not a date in a test");
    return *d;
}

}  // namespace test

namespace model {

// Readable dates in failure messages.
inline void PrintTo(const Date& d, std::ostream* os) { *os << iso_date(d); }

}  // namespace model
