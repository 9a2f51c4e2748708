// The line categories (LINE_COMMON_ML's CATEGORY), area line types (AREA_COMMON_L's LineType) and area fill types
// (AREA_COMMON_A's FillType) the rules give, each named once: the rule tables return these names, and what each
// says is handed, from the tables beside those rules, to whoever draws them. One number means different things in
// different classes (a LineType 1 is a conspicuous building but a causeway that covers and uncovers), so each
// meaning is by class.
#pragma once

#include "portrayal/CategoryMeaning.h"

namespace qorvel {

// Shoreline constructions (SLCONS lines), by what their WATLEV, CONDTN, QUAPOS and CATSLC make them.
namespace shoreline_category {
enum : int { kUncertain = 1, kWharf = 2, kAlwaysDry = 3, kSubmergedOrCovers = 4, kOther = 5 };
}  // namespace shoreline_category

// Coastlines (COALNE): a shore whose line is uncertain (glacier, mangrove, marsh, ice) or any other.
namespace coast_category {
enum : int { kUncertainShore = 1, kShore = 2 };
}  // namespace coast_category

// The line categories and area codes that say only whether the feature is conspicuous (CONVIS, CONRAD).
namespace conspicuity {
enum : int { kUnnamed = 0, kConspicuous = 1, kNotConspicuous = 2 };
}  // namespace conspicuity

// Lines and areas that cover and uncover (WATLEV 4) or not: causeways.
namespace covering {
enum : int { kCoversAndUncovers = 1, kOther = 2 };
}  // namespace covering

// Obstruction lines (OBSTRN).
namespace obstruction_line {
enum : int { kBoom = 1, kGroundTackle = 2, kShallowOrUnsounded = 3, kDeep = 4 };
}  // namespace obstruction_line

// Obstruction area outlines (OBSTRN).
namespace obstruction_outline {
enum : int {
    kBoomOrFloating = 1,
    kFoulGroundOrGroundTackle = 2,
    kIceBoom = 3,
    kFoulAreaOrLevelUnknown = 4,
    kDries = 5,
    kCoversAndUncovers = 6,
    kOther = 7,
};
}  // namespace obstruction_outline

// Recommended tracks (RECTRC): by CATTRK and TRAFIC.
namespace track_category {
enum : int { kFixedMarksOneWay = 1, kFixedMarksTwoWay = 2, kOneWay = 3, kTwoWay = 4, kOther = 5 };
}  // namespace track_category

// Slope tops (SLOTOP).
namespace slope_top_category {
enum : int { kConspicuous = 1, kCliffOrEmbankment = 2, kOther = 3 };
}  // namespace slope_top_category

// Conveyors (CONVYR): a belt conveyor, or any other (an aerial cableway).
namespace conveyor_category {
enum : int { kCableway = 1, kBeltConveyor = 2 };
}  // namespace conveyor_category

// The one value a class's rule picks out, and the rest: a belt conveyor, a free-moving ferry, a flood barrage...
namespace picked_out {
enum : int { kNone = 0, kPicked = 1, kOther = 2 };
}  // namespace picked_out

// Vegetation areas (VEGATN).
namespace vegetation_fill {
enum : int { kWood = 1, kMangroves = 2, kOther = 3 };
}  // namespace vegetation_fill

// Seabed areas (SBDARE).
namespace seabed_fill {
enum : int { kNone = 0, kRockCoversAndUncovers = 1, kSurfaceSubmergedOrCovers = 2 };
}  // namespace seabed_fill

// What each value of LINE_COMMON_ML's CATEGORY says, by class acronym.
const MeaningsByClass& LineCategoryMeanings();
// What each value of AREA_COMMON_L's LineType says, by class acronym.
const MeaningsByClass& AreaLineTypeMeanings();
// What each value of AREA_COMMON_A's FillType says, by class acronym.
const MeaningsByClass& AreaFillTypeMeanings();

}  // namespace qorvel
