// Line categories and point icon categories.
#pragma once

#include "portrayal/RuleTable.h"

#include <map>
#include <string>

namespace qorvel {

int GetLineCategory(const RuleInput& input, const std::string& acronym);

// The icon category of a point feature; -1 for a class without a rule.
int GetPointIconCategory(const RuleInput& input, const std::string& acronym);

// The rule of one point class.
using PointRule = int (*)(const RuleInput& input);
using PointRules = std::map<std::string, PointRule>;

// The rule families, each in a source of its own.
const PointRules& BeaconRules();
const PointRules& FloatingAidRules();
const PointRules& DaymarkAndTopmarkRules();
const PointRules& LightAndLandmarkRules();
const PointRules& DangerRules();
const PointRules& OtherPointRules();

}  // namespace qorvel
