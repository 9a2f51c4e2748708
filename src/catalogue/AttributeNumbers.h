// Numbers read from attribute texts, in the three ways the writers and rules use.
#pragma once

#include "common/Error.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qorvel {

// The strict conversion found no number at the start of the text. It ends the writer that
// asked; the batch's per-file guard reports it by its text.
class AttributeNumberInvalid : public Error {
public:
    AttributeNumberInvalid() : Error("invalid stod argument") {}
};

// The strict conversion found a number that a double cannot hold. Ends the writer likewise.
class AttributeNumberOutOfRange : public Error {
public:
    AttributeNumberOutOfRange() : Error("stod argument out of range") {}
};

// Strict: leading blanks skipped, text after the number ignored. Throws
// AttributeNumberInvalid ("invalid stod argument") when there is no number and
// AttributeNumberOutOfRange ("stod argument out of range") when a double cannot hold it.
double StrictTextToDouble(const std::string& text);

// The strict conversion's number where it gives one that is finite; none for a text that holds no
// number, one that a double cannot hold, and infinity or NaN. For values that may be absent or
// garbled without costing the feature its row.
std::optional<double> FiniteNumber(const std::string& text);

// Lenient, as the C library's text-to-double: no number reads as 0.
double CTextToDouble(const std::string& text);

// As the C library's text-to-integer: no number reads as 0; values beyond 32 bits are clamped.
int32_t CTextToInt(const std::string& text);

}  // namespace qorvel
