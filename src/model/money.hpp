// Money and date texts: how every page shows amounts and dates and how every
// text field reads them back. Locale-free on purpose: the GUI toolkit's file
// dialogs may change the process locale, and amounts must never turn into
// "1.234,56" or month names into another language because of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/date.hpp"

namespace model {

// "-$1,234.56": "-" only below -0.004, cents rounded half away from zero.
std::string money(double amount);
// "+" and money() for zero or more (-0.0 included), else money() alone.
std::string signed_money(double amount);

// A typed amount: spaces, "$" and "," dropped; empty gives 0.0; otherwise one
// finite decimal number, rounded to whole cents. None when it is no amount.
std::optional<double> parse_money(std::string_view text);
// One decimal number, rounded to whole cents: optional sign, digits with at
// most one point (digits on at least one side) and, when `exponent` allows
// it, an exponent. None for other text and for numbers too large to hold in
// cents; "-0" and numbers too small to tell from zero are 0.0.
std::optional<double> decimal_cents(std::string_view text, bool exponent);

// A typed date: "t"/"today", 2024-03-05, 3/5, 3-5-24, 03/05/2024, …
// `today` fills in the year when it is left out.
std::optional<Date> parse_date(std::string_view text, Date today);
std::optional<Date> parse_date(std::string_view text);  // with model::today()

// "%m/%d/%Y", e.g. 03/05/2024.
std::string fmt_date(Date d);
// "{:04}-{:02}" of the year and month, e.g. 2024-03.
std::string month_key(Date d);
// The date as written in the ledger file: 2026-03-05, 0003-05-24, +12345-01-01.
std::string iso_date(Date d);
// Reads the file's date form back (the inverse of iso_date); none otherwise.
std::optional<Date> parse_iso_date(std::string_view text);

Date first_of_month(Date d);
Date last_of_month(Date d);
Date today();

// Amount times 100, rounded half away from zero: whole cents for comparing
// amounts. Saturates for values beyond the 64-bit range; NaN gives 0.
int64_t whole_cents(double amount);
// The amount rounded to whole cents (never -0.0 turned into 0.0 here; callers
// that store amounts decide the sign of zero).
double round_cents(double amount);

// English month names, for headings and chart labels; January is 1.
const char* month_name(int month);
const char* month_abbrev(int month);

}  // namespace model
