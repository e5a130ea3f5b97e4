// Text bound for a spreadsheet by way of the clipboard.
#pragma once

#include <string_view>

namespace model {

// What goes before a text cell (a payee, memo, category, account or row
// name, a check number) on the clipboard: "'" when the text begins with
// "=", "+", "-", "@", a tab or a carriage return, which a spreadsheet would
// read as the start of a formula, else nothing. With the apostrophe the
// spreadsheet shows the text as it is. The ledger, the screen and the
// printed page keep the text without it. Amounts, balances, percentages and
// dates never ask: "-12.50" must paste as a number.
std::string_view spreadsheet_guard(std::string_view text);

}  // namespace model
