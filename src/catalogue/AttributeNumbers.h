// Numbers read from attribute texts, in the three ways the writers and rules use.
#pragma once

#include <cstdint>
#include <string>

namespace qorvel {

// Strict: leading blanks skipped, text after the number ignored. Throws
// std::invalid_argument("invalid stod argument") when there is no number and
// std::out_of_range("stod argument out of range") when a double cannot hold it.
double StrictTextToDouble(const std::string& text);

// Lenient, as the C library's text-to-double: no number reads as 0.
double CTextToDouble(const std::string& text);

// As the C library's text-to-integer: no number reads as 0; values beyond 32 bits are clamped.
int32_t CTextToInt(const std::string& text);

}  // namespace qorvel
