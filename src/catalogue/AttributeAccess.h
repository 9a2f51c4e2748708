// Attribute values of a feature by acronym, through the chart's catalogue.
#pragma once

#include "s57/Chart.h"

#include <string>

namespace qorvel {

// The first ATTF entry of that acronym as UTF-8 text, decoded by the chart's attribute lexical
// level (bytes of 0x80 and above are ISO 8859-1 characters), cut before its first zero byte;
// empty when absent. This is the text a table stores.
std::string GetAttributeValue(const Chart& chart, const Feature& feature, const std::string& acronym);

// The same entry reduced to 7-bit ASCII (bytes of 0x80 and above dropped): what the portrayal
// rules compare and read numbers from. Their codes and numbers are ASCII, so a letter that
// decoding keeps can neither match one nor change a number.
std::string GetAttributeAsciiValue(const Chart& chart, const Feature& feature, const std::string& acronym);

// The first non-empty NATF entry of that acronym as UTF-8 text, decoded by the chart's national
// lexical level; empty when absent.
std::string GetNationalAttributeValue(const Chart& chart, const Feature& feature, const std::string& acronym);

}  // namespace qorvel
