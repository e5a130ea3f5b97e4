/*
 * Checks calendar dates and their helpers: which dates exist, day-number and month arithmetic,
 * text output and parsing, for years from negative to beyond 9999. Dates and day numbers are
 * converted in both directions, and long runs of days are compared with next_day, which steps by
 * month lengths and not by day numbers. Year 0 exists and comes directly before year 1. Texts meet
 * two parsers: parse_iso_date takes a strict form and must read back what iso_date writes, while
 * parse_date takes loosely typed input and fills in a missing year from a given today.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/date.hpp"
#include "model/money.hpp"
#include "model/dates_util.hpp"

using model::Date;
using test::ymd;

namespace {

// The day after `d` by the plain calendar rules, as an independent check of
// the day-number arithmetic.
Date next_day(Date d) {
    // The fields are changed directly, with no check against MAX_YEAR, so callers have to stay
    // inside the range. From 2024-02-28, 28 < 29 gives the 29th; from there the month branch gives
    // 1 March.
    if (d.day < model::days_in_month(d.year, d.month)) {
        d.day++;
    } else if (d.month < 12) {
        d.month++;
        d.day = 1;
    } else {
        d.year++;
        d.month = 1;
        d.day = 1;
    }
    return d;
}

}  // namespace

TEST(Dates, MakeAcceptsOnlyRealDates) {
    EXPECT_TRUE(Date::make(2024, 2, 29));
    EXPECT_TRUE(Date::make(2000, 2, 29));
    // 2023 isn't divisible by 4; 1900 is, but as a century it would also have to be divisible by
    // 400, as 2000 is.
    EXPECT_FALSE(Date::make(2023, 2, 29));
    EXPECT_FALSE(Date::make(1900, 2, 29));
    EXPECT_FALSE(Date::make(2026, 2, 30));
    EXPECT_FALSE(Date::make(2026, 4, 31));
    EXPECT_FALSE(Date::make(2026, 0, 1));
    EXPECT_FALSE(Date::make(2026, 13, 1));
    EXPECT_FALSE(Date::make(2026, 1, 0));
    EXPECT_TRUE(Date::make(0, 1, 1));
    EXPECT_TRUE(Date::make(-4, 2, 29));  // year -4 is a leap year
    EXPECT_TRUE(Date::make(Date::MIN_YEAR, 1, 1));
    EXPECT_TRUE(Date::make(Date::MAX_YEAR, 12, 31));
    // Widening to 64 bits before the subtraction hands make the year just outside the range as it
    // is.
    EXPECT_FALSE(Date::make(int64_t{Date::MIN_YEAR} - 1, 12, 31));
    EXPECT_FALSE(Date::make(int64_t{Date::MAX_YEAR} + 1, 1, 1));
    // The low 32 bits of 2^40 are zero, so a year narrowed before the range check would turn into
    // year 0, which is accepted above.
    EXPECT_FALSE(Date::make(int64_t{1} << 40, 1, 1));
}

TEST(Dates, DayNumbersCountFromTheEpoch) {
    EXPECT_EQ(ymd(1970, 1, 1).days(), 0);
    EXPECT_EQ(ymd(1969, 12, 31).days(), -1);
    // 30 years of 365 days and 7 leap days (1972 to 1996) make 10957 for 1 January 2000; January's
    // 31 and February's 29 days bring it to 11017.
    EXPECT_EQ(ymd(2000, 3, 1).days(), 11017);
    EXPECT_EQ(ymd(2025, 6, 15).days(), 20254);
    EXPECT_EQ(ymd(0, 1, 1).days(), -719528);
}

TEST(Dates, DayNumbersStepThroughTheCalendar) {
    // Four centuries each side of year 0 and the present, day by day.
    for (int start : {-800, 1600}) {
        Date d = ymd(start, 1, 1);
        int64_t n = d.days();
        // 400 * 366 * 2 is 292800 steps, while 800 calendar years have 292194 days, so the runs
        // end in years 1 and 2401, a little past a whole number of 400-year cycles.
        for (int i = 0; i < 400 * 366 * 2; ++i) {
            // ASSERT ends the test at the first mismatch; with EXPECT one slip could be reported
            // again for thousands of later days.
            ASSERT_EQ(Date::from_days(n), d) << "day number " << n;
            ASSERT_EQ(d.days(), n);
            // The date and the number advance by separate means and must move together, or each
            // later comparison would be off by one.
            d = next_day(d);
            ++n;
        }
    }
}

TEST(Dates, DayNumbersAtTheEndsOfTheRange) {
    const Date first = ymd(Date::MIN_YEAR, 1, 1);
    const Date last = ymd(Date::MAX_YEAR, 12, 31);
    EXPECT_EQ(Date::from_days(first.days()), first);
    EXPECT_EQ(Date::from_days(last.days()), last);
    // Beyond the range the ends are kept rather than wrapping around.
    EXPECT_EQ(Date::from_days(first.days() - 1), first);
    EXPECT_EQ(Date::from_days(last.days() + 1), last);
    // The extremes leave no room for an offset: shifting them in 64 bits before limiting them
    // could overflow.
    EXPECT_EQ(Date::from_days(INT64_MIN), first);
    EXPECT_EQ(Date::from_days(INT64_MAX), last);
    EXPECT_EQ(last.plus_days(1), last);
}

TEST(Dates, Weekday) {
    // Weekdays run from 0 for Sunday to 6 for Saturday. Day 0 is a Thursday, so the result equals
    // (days + 4) modulo 7: 20254 + 4 divides evenly by 7 and gives Sunday.
    EXPECT_EQ(ymd(1970, 1, 1).weekday(), 4);    // Thursday
    EXPECT_EQ(ymd(2025, 6, 15).weekday(), 0);   // Sunday
    EXPECT_EQ(ymd(2024, 2, 29).weekday(), 4);   // Thursday
    // This is day -5, and -5 + 4 is -1. The C++ remainder would stay -1, so days before the epoch
    // need a modulo that wraps to 6.
    EXPECT_EQ(ymd(1969, 12, 27).weekday(), 6);  // Saturday, before the epoch
    EXPECT_EQ(ymd(1, 1, 1).weekday(), 1);       // Monday
}

TEST(Dates, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(model::is_leap_year(2024));
    EXPECT_TRUE(model::is_leap_year(2000));
    EXPECT_TRUE(model::is_leap_year(0));
    EXPECT_TRUE(model::is_leap_year(-400));
    EXPECT_FALSE(model::is_leap_year(1900));
    EXPECT_FALSE(model::is_leap_year(2023));
    // The century rule holds for negative years too: -100 isn't divisible by 400, while -400 is.
    EXPECT_FALSE(model::is_leap_year(-100));
    EXPECT_EQ(model::days_in_month(2024, 2), 29);
    EXPECT_EQ(model::days_in_month(2023, 2), 28);
    EXPECT_EQ(model::days_in_month(2023, 4), 30);
    EXPECT_EQ(model::days_in_month(2023, 12), 31);
    // A month outside 1 to 12 has length 0, so no day from 1 up fits in it.
    EXPECT_EQ(model::days_in_month(2023, 0), 0);
    EXPECT_EQ(model::days_in_month(2023, 13), 0);
}

TEST(Dates, AddMonthsGivesTheFirstOfTheMonth) {
    // Dropping the day avoids a 31 February; a shift of 0 months still moves to the 1st.
    EXPECT_EQ(model::add_months(ymd(2024, 1, 31), 1), ymd(2024, 2, 1));
    EXPECT_EQ(model::add_months(ymd(2024, 1, 31), 0), ymd(2024, 1, 1));
    // Counting months from year 0, March 2025 is 2025 * 12 + 2 = 24302; less 3 that is 24299, or
    // 2024 * 12 + 11, which is December 2024.
    EXPECT_EQ(model::add_months(ymd(2025, 3, 15), -3), ymd(2024, 12, 1));
    EXPECT_EQ(model::add_months(ymd(2025, 12, 1), 1), ymd(2026, 1, 1));
    EXPECT_EQ(model::add_months(ymd(2025, 1, 1), -13), ymd(2023, 12, 1));
    EXPECT_EQ(model::add_months(ymd(2025, 1, 1), 120), ymd(2035, 1, 1));
    EXPECT_EQ(model::add_months(ymd(1, 1, 1), -1), ymd(0, 12, 1));
    // Far beyond the range the first or last month is kept.
    EXPECT_EQ(model::add_months(ymd(2025, 1, 1), INT64_MAX / 2), ymd(Date::MAX_YEAR, 12, 1));
    // Half the 64-bit limit leaves room to add the date's own month count. Cut to 32 bits, -2^62
    // would be 0 and give January 2025 back.
    EXPECT_EQ(model::add_months(ymd(2025, 1, 1), INT64_MIN / 2), ymd(Date::MIN_YEAR, 1, 1));
}

TEST(Dates, FileStampIsZeroPadded) {
    // The braces hold the date, then hour, minute and second. With fixed widths, stamps of years 0
    // to 9999 sort by time as plain text.
    EXPECT_EQ(model::file_stamp({ymd(2026, 3, 5), 7, 8, 9}), "2026-03-05 070809");
    EXPECT_EQ(model::file_stamp({ymd(987, 12, 31), 23, 59, 58}), "0987-12-31 235958");
}

TEST(Dates, FormattedDatesAndMonthKeys) {
    EXPECT_EQ(model::fmt_date(ymd(2024, 3, 5)), "03/05/2024");
    EXPECT_EQ(model::fmt_date(ymd(987, 11, 25)), "11/25/0987");
    EXPECT_EQ(model::month_key(ymd(2024, 3, 1)), "2024-03");
    EXPECT_EQ(model::month_key(ymd(2024, 3, 31)), "2024-03");
    EXPECT_EQ(model::month_key(ymd(3, 12, 9)), "0003-12");
    // Four digits are a minimum, not a limit, and a minus sign comes on top of them. Text order
    // therefore follows the calendar only within years 0 to 9999: "12345-01" sorts before
    // "2024-03".
    EXPECT_EQ(model::month_key(ymd(12345, 1, 9)), "12345-01");
    EXPECT_EQ(model::month_key(ymd(-5, 1, 9)), "-0005-01");
    // Keys of different months sort in calendar order.
    EXPECT_LT(model::month_key(ymd(999, 12, 1)), model::month_key(ymd(1000, 1, 1)));
    // Without the padding, "2024-9" would sort after "2024-10".
    EXPECT_LT(model::month_key(ymd(2024, 9, 1)), model::month_key(ymd(2024, 10, 1)));
}

TEST(Dates, FirstAndLastOfMonth) {
    EXPECT_EQ(model::last_of_month(ymd(2024, 2, 10)), ymd(2024, 2, 29));
    EXPECT_EQ(model::last_of_month(ymd(2023, 2, 10)), ymd(2023, 2, 28));
    // A date already on the last day stays where it is.
    EXPECT_EQ(model::last_of_month(ymd(2023, 1, 31)), ymd(2023, 1, 31));
    EXPECT_EQ(model::last_of_month(ymd(2023, 4, 1)), ymd(2023, 4, 30));
    EXPECT_EQ(model::first_of_month(ymd(2024, 12, 31)), ymd(2024, 12, 1));
}

TEST(Dates, FileDateForm) {
    const struct {
        Date date;
        const char* text;
    } cases[] = {
        {ymd(2026, 3, 5), "2026-03-05"},       {ymd(3, 5, 24), "0003-05-24"},
        {ymd(0, 1, 1), "0000-01-01"},          {ymd(9999, 12, 31), "9999-12-31"},
        {ymd(10000, 1, 1), "+10000-01-01"},    {ymd(12345, 6, 7), "+12345-06-07"},
        {ymd(-1, 2, 3), "-0001-02-03"},        {ymd(-12345, 2, 3), "-12345-02-03"},
        {ymd(Date::MAX_YEAR, 12, 31), "+262142-12-31"},
        {ymd(Date::MIN_YEAR, 1, 1), "-262143-01-01"},
    };
    // Both directions are checked, so the sign rule has to agree: years above 9999 carry a plus,
    // years 0 to 9999 no sign, negative years a minus.
    for (const auto& c : cases) {
        EXPECT_EQ(model::iso_date(c.date), c.text);
        EXPECT_EQ(model::parse_iso_date(c.text), c.date) << c.text;
    }
}

TEST(Dates, FileDateFormRefusesOtherTexts) {
    EXPECT_EQ(model::parse_iso_date("2026-3-5"), ymd(2026, 3, 5));  // one-digit parts are taken
    // An unsigned year has exactly four digits, and a plus is taken only where the year needs
    // more. Zero has no negative form, extra leading zeros are refused, and spaces aren't trimmed,
    // unlike in parse_date.
    for (const char* text : {"2026-02-30", "2026-13-01", "2026-00-10", "26-03-05", "02026-03-05",
                             "+2026-03-05", "-0000-01-01", "+012345-01-01", "+262143-01-01",
                             "2026-03-05 ", " 2026-03-05", "2026/03/05", "2026-003-05",
                             "2026-03-005", "2026-03", "2026--03-05", "", "-", "+"}) {
        EXPECT_EQ(model::parse_iso_date(text), std::nullopt) << '"' << text << '"';
    }
}

// Typed dates, with today 15 June 2025.
TEST(Dates, ParseDate) {
    const Date today = ymd(2025, 6, 15);
    // Years 0 to 99 are taken as 2000 to 2099, so 99 gives 2099, while 100 stays the year 100.
    // Apart from the year-first form, the order is month, day, year, with a slash, dash or dot
    // between them.
    const struct {
        const char* text;
        std::optional<Date> date;
    } cases[] = {
        {"t", today},
        {"  Today  ", today},
        {"TODAY", today},
        {"\tt\n", today},
        {"2024-03-05", ymd(2024, 3, 5)},
        {"2024-3-5", ymd(2024, 3, 5)},
        {"3/5", ymd(2025, 3, 5)},
        {"3-5-24", ymd(2024, 3, 5)},
        {"3.5.24", ymd(2024, 3, 5)},
        {"03/05/2024", ymd(2024, 3, 5)},
        {"12/31/99", ymd(2099, 12, 31)},
        {"2/29/24", ymd(2024, 2, 29)},
        {"1/2/0", ymd(2000, 1, 2)},
        {"1/2/100", ymd(100, 1, 2)},
        {" 3 / 5 ", ymd(2025, 3, 5)},
        {"+3/+5/+24", ymd(2024, 3, 5)},
        {"2/29/2023", std::nullopt},
        {"2/29", std::nullopt},  // 2025 is no leap year
        {"13/1/2024", std::nullopt},
        {"0/1/2024", std::nullopt},
        {"1//2024", std::nullopt},
        {"1/2/3/4", std::nullopt},
        {"march 5", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"5", std::nullopt},
        {"24-3-5", std::nullopt},      // month 24
        {"2024-02-30", std::nullopt},  // read as month 2024 once it is no real date
        {"3/5/", std::nullopt},
        {"/3/5", std::nullopt},
        {"3/5/2147483648", std::nullopt},  // beyond a signed 32-bit number
        {"3/5/2147483647", std::nullopt},  // beyond the date type's years
        {"1/1/-5", std::nullopt},
        {"3/5x", std::nullopt},
        {"+/5", std::nullopt},
        {"3/ 5 /2024x", std::nullopt},
        {"tomorrow", std::nullopt},
    };
    for (const auto& c : cases) {
        // The quotes in the message make empty and blank inputs visible.
        EXPECT_EQ(model::parse_date(c.text, today), c.date) << '"' << c.text << '"';
    }
}

TEST(Dates, ParseDateTakesTheYearFromToday) {
    // The same "2/29" that fails for 2025 is a real date when today lies in a leap year.
    EXPECT_EQ(model::parse_date("2/29", ymd(2024, 1, 1)), ymd(2024, 2, 29));
    EXPECT_EQ(model::parse_date("12/31", ymd(1999, 1, 1)), ymd(1999, 12, 31));
    // The form without `today` uses the local date.
    const Date now = model::today();
    // Reading today() before parsing matters: if midnight passes in between, the parsed date is
    // one day later, never earlier, which is what the two bounds below allow.
    const auto parsed = model::parse_date("t");
    ASSERT_TRUE(parsed);
    EXPECT_LE(now.days(), parsed->days());
    EXPECT_LE(parsed->days() - now.days(), 1);  // midnight may pass in between
}
