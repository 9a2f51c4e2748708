// Attribute values of a feature by acronym, through the chart's catalogue.
#pragma once

#include "s57/Chart.h"

#include <string>

namespace qorvel {

// The first ATTF entry of that acronym, reduced to 7-bit ASCII; empty when absent.
std::string GetAttributeValue(const Chart& chart, const Feature& feature, const std::string& acronym);

// The first non-empty NATF entry of that acronym, converted from UCS-2 to UTF-8; empty when absent.
std::string GetNationalAttributeValue(const Chart& chart, const Feature& feature, const std::string& acronym);

// UCS-2 little-endian units to UTF-8, one unit at a time; the last unit (the terminator)
// and a lone last byte are dropped, and the text ends at the first zero unit.
std::string Ucs2ToUtf8(const std::string& bytes);

}  // namespace qorvel
