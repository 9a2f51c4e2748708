// The icon categories of point dangers (obstructions, underwater rocks, wrecks), each named once: the danger rules
// return these names, and what each says is handed, from the same table, to whoever draws them.
#pragma once

#include "portrayal/CategoryMeaning.h"

namespace qorvel {

namespace obstruction_category {
enum : int {
    kGroundTackle = 1,
    kFloating = 2,
    kFoulGround = 4,
    kUnsounded = 6,
    kUnsoundedCovers = 7,
    kUnsoundedDries = 8,
    kSoundedLevelUnknown = 9,
    kSounded = 10,
    kSoundedDeep = 11,
    kSoundedCovers = 12,
    kSoundedDries = 13,
};
}  // namespace obstruction_category

namespace rock_category {
enum : int { kSounded = 1, kSoundedDeep = 2, kDries = 3, kIsolatedDanger = 4, kSubmerged = 5, kCovers = 6 };
}  // namespace rock_category

namespace wreck_category {
enum : int {
    kNothingKnown = 0,
    kRemains = 1,
    kIsolatedDanger = 2,
    kSoundedShallow = 3,
    kSoundedDeep = 4,
    kShowing = 5,
    kNotDangerousDepthUnknown = 6,
    kDangerousDepthUnknown = 7,
    kSoundedDoubtful = 8,
};
}  // namespace wreck_category

// Every category the danger rules give, by class acronym (OBSTRN, UWTROC, WRECKS).
const MeaningsByClass& DangerCategoryMeanings();

}  // namespace qorvel
