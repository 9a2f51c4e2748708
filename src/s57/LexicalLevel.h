// How a cell encodes its attribute texts, by the lexical levels its DSSI declares (AALL for
// ATTF and ATTV values, NALL for NATF values), and the decoding of those texts into UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qorvel {

// Levels 0 and 1 are 8-bit text, level 2 is 16-bit text.
constexpr bool IsKnownLexicalLevel(int32_t level) { return level >= 0 && level <= 2; }

// National values are 8-bit text at levels 0 and 1; at level 2 and at any level that is not
// declared they are read as 16-bit units.
constexpr bool NationalTextIsSixteenBit(int32_t nall) { return nall != 0 && nall != 1; }

// 8-bit text to UTF-8: the text ends before its first zero byte, and every byte of 0x80 and
// above is the ISO 8859-1 character of that number. Always valid UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

// 16-bit little-endian units to UTF-8. The bytes are a national value as the loader keeps it:
// the last unit is the terminator and is dropped, as is a lone last byte; the text ends at the
// first zero unit. A high surrogate followed by a low one is one character; a surrogate without
// its partner becomes U+FFFD, so that the result is always valid UTF-8.
std::string Ucs2ToUtf8(std::string_view bytes);

// An ATTF (or ATTV) value as the loader keeps it, in UTF-8: levels 0 and 1 alike are 8-bit.
std::string AttributeTextToUtf8(std::string_view bytes);

// An NATF value as the loader keeps it, in UTF-8, by the cell's NALL. An 8-bit value ends at
// its first terminator byte (unit or field) or zero byte.
std::string NationalTextToUtf8(std::string_view bytes, int32_t nall);

}  // namespace qorvel
