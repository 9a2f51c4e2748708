// Line categories and point icon categories.
#pragma once

#include "portrayal/ColumnTable.h"
#include "portrayal/RuleTable.h"

#include <map>
#include <optional>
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

// The depth of a wreck, rock or obstruction (of class `acronym`) as the danger rules reckon it: its
// VALSOU, or what its category, exposition and water level stand for. None for another class, for
// a danger of unknown depth, and for one that stands dry (WATLEV 1 or 2, without a sounding).
std::optional<double> DangerDepth(const RuleInput& input, const std::string& acronym);

// The tables behind the point rules, by class acronym: all of a class's rule where its rule is a
// table, its first steps where it is not (DAYMAR, TOPMAR). Lights and dangers are rules without tables.
using IconRuleTables = std::map<std::string, ColumnTableDescription>;
IconRuleTables DescribeIconRuleTables();

// Each family's tables, listed beside its rules.
IconRuleTables BeaconTables();
IconRuleTables FloatingAidTables();
IconRuleTables DaymarkAndTopmarkTables();
IconRuleTables LandmarkTables();
IconRuleTables OtherPointTables();

}  // namespace qorvel
