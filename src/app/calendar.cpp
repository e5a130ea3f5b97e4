/*
 * Converts between dates and calendar months and lays a month's days out in a grid, leaving
 * weekdays, month lengths and month stepping to the model's date functions.
 */
#include "app/calendar.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "model/money.hpp"

namespace calendar {

Month month_of(model::Date d) { return {d.year, d.month}; }

Month shift(Month m, int64_t delta) {
    model::Date d = model::add_months(model::Date{m.year, static_cast<uint8_t>(m.month), 1}, delta);
    return {d.year, d.month};
}

std::string title(Month m) { return fmt::format("{} {}", model::month_name(m.month), m.year); }

Grid grid(Month m) {
    Grid g{};
    int lead = model::Date{m.year, static_cast<uint8_t>(m.month), 1}.weekday();
    int days = model::days_in_month(m.year, m.month);
    // Day d goes to cell lead + d - 1, so even a lead of 6 puts day 31 in cell 36 of 42.
    for (int d = 1; d <= days; ++d) g[static_cast<size_t>(lead + d - 1)] = d;
    return g;
}

model::Date day_of(Month m, int day) {
    int days = model::days_in_month(m.year, m.month);
    return model::Date{m.year, static_cast<uint8_t>(m.month), static_cast<uint8_t>(std::clamp(day, 1, days))};
}

}  // namespace calendar
