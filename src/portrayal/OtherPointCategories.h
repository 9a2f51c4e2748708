// The icon categories of buildings, facilities and the other point classes whose rules are tables, each named
// once: the tables give these names, and what each says is handed to whoever draws them.
#pragma once

#include "portrayal/CategoryMeaning.h"

namespace qorvel {

// Every category the other point rules give, by class acronym (BUISGL, SILTNK, MORFAC, ...).
const MeaningsByClass& OtherPointCategoryMeanings();

}  // namespace qorvel
