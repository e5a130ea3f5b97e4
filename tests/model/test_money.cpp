/*
 * Pins down how amounts become text, how typed text becomes amounts and how both are rounded to
 * cents, with the month names checked last. The larger tests walk a table of inputs and expected
 * results and print the failing input. Display, parsing and rounding are held to one rule for
 * halves, away from zero: 0.125 shows as $0.13, parses to 0.13 and counts as 13 cents. The tests
 * share only the two constants below and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "model/money.hpp"

namespace {

// Neither value can be cast to an integer with a defined result, so code that counts cents has to
// handle both before converting.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

}  // namespace

TEST(Money, DisplayText) {
    // The largest text is 18446744073709551615 cents, the top of an unsigned 64-bit count. The
    // sign is kept apart from the count, so both infinities show the same digits.
    const struct {
        double amount;
        const char* text;
    } cases[] = {
        {0.0, "$0.00"},
        {-0.0, "$0.00"},
        {1234.5, "$1,234.50"},
        {-1234.567, "-$1,234.57"},
        {1000000, "$1,000,000.00"},
        {999, "$999.00"},
        {1000, "$1,000.00"},
        {100000, "$100,000.00"},
        {12.3, "$12.30"},
        {0.07, "$0.07"},
        {-0.004, "$0.00"},
        {-0.0045, "-$0.00"},  // below -0.004, yet less than half a cent
        {-0.005, "-$0.01"},
        {0.005, "$0.01"},
        {0.125, "$0.13"},  // an exact half cent goes away from zero
        {-0.125, "-$0.13"},
        {NaN, "$0.00"},
        {1234567.891, "$1,234,567.89"},
        // Beyond what the cents count can hold it stays at the largest count.
        {1e30, "$184,467,440,737,095,516.15"},
        {INF, "$184,467,440,737,095,516.15"},
        {-INF, "-$184,467,440,737,095,516.15"},
    };
    for (const auto& c : cases) EXPECT_EQ(model::money(c.amount), c.text) << c.amount;
}

TEST(Money, ParseTypedAmounts) {
    // An empty optional means the text was refused, which is not the same as zero: blank text or a
    // lone $ gives 0, a lone minus or dot is refused. The eleven-digit exponents don't fit a
    // 32-bit int, yet must still end as zero or a refusal according to the digits before them.
    // 1.5e306 passes because 1.5e308 cents is still finite; 1e307 would need 1e309.
    const struct {
        const char* text;
        std::optional<double> amount;
    } cases[] = {
        {"$1,234.567", 1234.57},
        {"-12", -12.0},
        {"1 000", 1000.0},
        {"", 0.0},
        {"   ", 0.0},
        {"$", 0.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"1E-2", 0.01},
        {"2.5e+1", 25.0},
        {"+7.25", 7.25},
        {"-$ 1,234 .5", -1234.5},
        {"0.125", 0.13},
        {"-0.125", -0.13},
        {"0.004", 0.0},
        {"1e-400", 0.0},  // too small to tell from zero
        {"0.0000001e-99999999999", 0.0},
        {"0e99999999999", 0.0},
        {"1.5e306", 1.5e306},
        {"(12)", std::nullopt},
        {"12-", std::nullopt},
        {"1.2.3", std::nullopt},
        {"abc", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"nan", std::nullopt},
        {"infinity", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {"0x10", std::nullopt},
        {"\t5", std::nullopt},  // only blanks are dropped
        {"5\n", std::nullopt},
        {"1e400", std::nullopt},
        {"0.001e99999999999", std::nullopt},
        {"1e307", std::nullopt},  // finite, but not once scaled to cents
        {"1.7976931348623157e308", std::nullopt},
        {"\xef\xbc\x91", std::nullopt},  // a full-width digit one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(model::parse_money(c.text), c.amount) << '"' << c.text << '"';
    }
}

// A negative zero compares equal to 0.0, so the comparison alone would let it through; only the
// sign bit tells them apart. -0.001 gets there by rounding, -1e-400 by underflow.
TEST(Money, ParsedZeroIsNeverNegative) {
    for (const char* text : {"-0", "-0.0", "-0.001", "-0e5", "-1e-400"}) {
        const auto amount = model::parse_money(text);
        ASSERT_TRUE(amount) << text;
        EXPECT_EQ(*amount, 0.0) << text;
        EXPECT_FALSE(std::signbit(*amount)) << text;
    }
}

TEST(Money, ParsedAmountsAreWholeCents) {
    // The result is the double nearest the cents figure, so it shows and
    // compares as typed.
    const auto a = model::parse_money("19.999");
    // Stops the test here if parsing failed, since reading an empty optional is undefined.
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, 20.0);
    const auto b = model::parse_money("0.1");
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, 0.1);
    const auto c = model::parse_money("-1234567.891");
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, -1234567.89);
    EXPECT_EQ(model::money(*c), "-$1,234,567.89");
}

TEST(Money, WholeCents) {
    EXPECT_EQ(model::whole_cents(12.34), 1234);
    EXPECT_EQ(model::whole_cents(-12.34), -1234);
    EXPECT_EQ(model::whole_cents(0.125), 13);
    EXPECT_EQ(model::whole_cents(-0.125), -13);
    EXPECT_EQ(model::whole_cents(0.0049), 0);
    EXPECT_EQ(model::whole_cents(NaN), 0);
    // Out-of-range amounts stop at the signed 64-bit limits, a smaller range than the display text
    // reaches.
    EXPECT_EQ(model::whole_cents(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(model::whole_cents(INF), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(model::whole_cents(-1e300), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(model::whole_cents(-INF), std::numeric_limits<int64_t>::min());
}

TEST(Money, RoundCents) {
    EXPECT_EQ(model::round_cents(1234.567), 1234.57);
    EXPECT_EQ(model::round_cents(0.125), 0.13);
    EXPECT_EQ(model::round_cents(-0.125), -0.13);
    // The sign of a zero is left to the caller.
    EXPECT_TRUE(std::signbit(model::round_cents(-0.001)));
    // Too large to scale: already whole cents, kept as it is.
    EXPECT_EQ(model::round_cents(1e307), 1e307);
    // Not-a-number passes through here, whereas whole_cents turns it into 0. It never equals
    // itself, hence isnan.
    EXPECT_TRUE(std::isnan(model::round_cents(NaN)));
}

TEST(Money, MonthNames) {
    EXPECT_STREQ(model::month_name(1), "January");
    EXPECT_STREQ(model::month_name(9), "September");
    EXPECT_STREQ(model::month_name(12), "December");
    EXPECT_STREQ(model::month_abbrev(1), "Jan");
    EXPECT_STREQ(model::month_abbrev(9), "Sep");
    EXPECT_STREQ(model::month_abbrev(12), "Dec");
    // Months outside 1 to 12 give an empty string, not null: EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(model::month_name(0), "");
    EXPECT_STREQ(model::month_abbrev(13), "");
}
