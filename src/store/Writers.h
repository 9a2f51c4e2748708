// Values shared by the table writers.
#pragma once

#include <cstdint>
#include <string>

namespace qorvel {

// Object class codes of the single-class writers.
constexpr int32_t kDEPARE = 42;  // depth area
constexpr int32_t kDRGARE = 46;  // dredged area
constexpr int32_t kLNDARE = 71;  // land area
constexpr int32_t kOBSTRN = 86;  // obstruction
constexpr int32_t kSOUNDG = 129; // sounding

// RUIN of a feature that a later record deleted: no writer writes it.
constexpr int32_t kDeleted = 2;

class Chart;
class AreaFeature;
// DRVAL1 or DRVAL2 of a depth or dredged area, strictly converted; an absent value reads as -10
// metres. Throws the conversion's error for a text that is not a number.
double DepthRangeValue(const Chart& chart, const AreaFeature& area, const char* acronym);

// Fill code of an obstruction area from its CATOBS and WATLEV texts.
int ObstructionFillType(const std::string& catobs, const std::string& watlev);

struct RuleInput;
// The name text of a bridge area: the clearance of a movable bridge ("clr cl 5.2", "clr op
// 30") in place of its name; a fixed bridge without a name shows its clearance ("clr 12").
std::string BridgeNameText(const RuleInput& input, std::string name);

// Soundings of one feature that fit its keys RCID x 10000 + i without reaching the next RCID's.
constexpr int64_t kSoundingsPerKeyRange = 10000;

}  // namespace qorvel
