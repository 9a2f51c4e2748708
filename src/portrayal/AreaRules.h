// Which area classes go to the fill, outline and marker tables, and their display codes.
#pragma once

#include "portrayal/RuleTable.h"

#include <string>

namespace qorvel {

bool IsAreaCommonAClass(const std::string& acronym);
int GetAreaFillType(const RuleInput& input, const std::string& acronym);

bool IsAreaCommonLClass(const std::string& acronym);
int GetAreaLineType(const RuleInput& input, const std::string& acronym);

bool IsAreaCommonMClass(const std::string& acronym);
std::string GetAreaMarkerName1(const RuleInput& input, const std::string& acronym);
std::string GetAreaMarkerName2(const RuleInput& input, const std::string& acronym);
// The marker of an area of a class no area rule names: an unknown object to the display, a question mark.
extern const char* const kUnknownObjectMarker;

// Restriction symbol from RESTRN alone; empty without RESTRN.
std::string GetRestrictionMarker(const RuleInput& input);
// Restriction symbol from RESTRN and the category list CATREA; empty without RESTRN.
std::string GetRestrictionMarkerWithCategory(const RuleInput& input);

}  // namespace qorvel
