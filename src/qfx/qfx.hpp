// The bank-file reader: OFX statements and the QFX and QBO files that carry
// the same content, in their SGML form (leaf elements without end tags) and
// their XML form, read with one forgiving tag scanner.
#pragma once

#include <optional>
#include <string_view>

#include "import/statement.hpp"

namespace qfx {

// Whether the first 4000 characters name an OFX statement.
bool looks_like_ofx(std::string_view text);

// The statement lines of every bank and card statement in the text, or a
// sentence saying why there are none.
import::ParseResult parse(std::string_view text);

// An amount as bank files write it, a decimal comma allowed; whole cents.
std::optional<double> ofx_amount(std::string_view text);

}  // namespace qfx
