// The display's three categories: what it may never leave out (base), what it shows as its
// standard (standard), and all the rest (other). A display thins a crowded chart by category.
#pragma once

#include "portrayal/RuleTable.h"

#include <string>

namespace qorvel {

enum class DisplayCategory { kBase, kStandard, kOther };

// "base", "standard" or "other": the text the tables store and the style filters on.
const char* DisplayCategoryName(DisplayCategory category);

// The category of the feature by its class and the geometry it is drawn as (its PRIM), and for a
// few classes by its attributes; a class no row names is other.
DisplayCategory DisplayCategoryOf(const RuleInput& input, const std::string& acronym);

}  // namespace qorvel
