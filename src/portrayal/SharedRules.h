// Operations that several portrayal rules share.
#pragma once

#include "portrayal/RuleTable.h"

#include <array>
#include <initializer_list>
#include <string>

namespace qorvel {

constexpr size_t kIntegerListSize = 1024;
using IntegerListBuffer = std::array<unsigned char, kIntegerListSize>;

// Reads a list such as "2,6,2" into one-byte entries followed by a 0 entry; any character
// separates values, and each entry keeps the low 8 bits of its number. Stores at most 1023
// values; lostValues tells whether more were there. Returns the number of values.
int ParseIntegerList(const char* text, IntegerListBuffer& buffer, bool& lostValues);
int ParseIntegerList(const char* text, IntegerListBuffer& buffer);

// A parsed list of attribute codes; a 0 entry ends it for every search.
class IntegerList {
public:
    explicit IntegerList(const std::string& text);
    // The same, counting a list that lost values in the input's tally, for its writer to report.
    IntegerList(const std::string& text, const RuleInput& input);
    // Values past the 1023rd were dropped.
    bool LostValues() const { return lostValues_; }
    // Some entry before the first 0 equals one of the codes.
    bool ContainsAny(std::initializer_list<int> codes) const;
    // The i-th entry (0 past the end of the list).
    int Entry(size_t i) const { return i < entries_.size() ? entries_[i] : 0; }

private:
    IntegerListBuffer entries_{};
    bool lostValues_ = false;
};

// "QUAPOS01", "QUAPOS02", "QUAPOS03", "LOWACC03" from QUAPOS, or empty.
std::string GetPositionQualityMarker(const RuleInput& input);
// The depth rock and wreck rules use when they have none to give.
constexpr double kNoDepth = 1000000.0;
// "ISODGR51" for a danger without a depth of its own that is not awash or dry, else empty.
std::string GetIsolatedDangerMarker(const RuleInput& input, double depth);
// The marker of an obstruction area: its position-quality marker.
std::string GetObstructionMarker(const RuleInput& input);
// An obstruction line sounded deeper than 20 metres, or not (obstruction_line in LineAndAreaCodes.h).
int GetObstructionLineCategory(const RuleInput& input);
// A point feature at exactly the position of one of the chart's floating aids.
bool IsOnFloatingAid(const RuleInput& input, const PointFeature& feature);

}  // namespace qorvel
