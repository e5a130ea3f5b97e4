// Uppercasing for the title case of bank category names: each code point's
// full uppercase mapping (U+00DF becomes "SS"), without the process locale.
#pragma once

#include <string>
#include <string_view>

namespace plaid {

// The text with its first character uppercased and the rest as it is.
std::string upper_first(std::string_view utf8);

}  // namespace plaid
