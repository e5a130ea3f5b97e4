// UTF-8 validity, for texts that come from outside (files, the environment).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace model {

// Length of the well-formed UTF-8 sequence that starts at text[i], or 0 when
// the bytes there are not one (overlong forms, surrogates and code points
// past U+10FFFF are not).
size_t utf8_sequence_length(std::string_view text, size_t i);
bool is_valid_utf8(std::string_view text);
// The code point of the well-formed sequence at text[i] and its length, or
// 0 when the bytes there are not one.
size_t utf8_next(std::string_view text, size_t i, uint32_t& code_point);
// Appends the UTF-8 bytes of a code point.
void append_utf8(std::string& out, uint32_t code_point);
// A letter or a digit of any script (é, ж, 文, ٣ as much as a or 7), marks
// written on letters included: the vowel signs, viramas and tone marks of
// scripts such as Devanagari, Thai and Tamil, and combining accents.
bool is_letter_or_digit(uint32_t code_point);

}  // namespace model

namespace model {

// The text with every ill-formed part replaced by U+FFFD, one for each
// maximal part that could have begun a character (as most decoders do).
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace model
