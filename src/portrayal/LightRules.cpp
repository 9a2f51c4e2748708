// Icon categories of lights and landmarks.
#include "catalogue/AttributeNumbers.h"
#include "portrayal/ColumnTable.h"
#include "portrayal/LightCategories.h"
#include "portrayal/PointRules.h"
#include "portrayal/SharedRules.h"
#include "portrayal/LightColours.h"

#include <initializer_list>

namespace qorvel {

namespace {

using namespace colour_code;

// A light's hue by its colours: red or green, alone or beside white; one of `whiteLike` alone; else other.
LightHue HueOf(const LightColours& colours, std::initializer_list<int> whiteLike) {
    // The number of colours is tested before the colours themselves, because ContainsAny would
    // also find red in a list of three.
    if (colours.count == LightColours::kThreeOrMore) return LightHue::kOther;
    if (colours.count == LightColours::kTwo) {
        // Only white itself pairs with red or green here. The whiteLike list is not consulted for
        // two colours, so yellow with red is kOther.
        if (colours.list.ContainsAny({kWhite}) && colours.list.ContainsAny({kRed})) return LightHue::kRed;
        if (colours.list.ContainsAny({kWhite}) && colours.list.ContainsAny({kGreen})) return LightHue::kGreen;
        return LightHue::kOther;
    }
    // From here the list counts as a single colour, and a light without COLOUR, counted as
    // magenta, falls through to kOther.
    if (colours.list.ContainsAny({kRed})) return LightHue::kRed;
    if (colours.list.ContainsAny({kGreen})) return LightHue::kGreen;
    if (colours.list.ContainsAny(whiteLike)) return LightHue::kWhite;
    return LightHue::kOther;
}

// A sector light counts orange as white, any other light amber.
LightHue SectorLightHue(const LightColours& colours) { return HueOf(colours, {kWhite, kYellow, kOrange}); }
// The two white-like lists lead to different categories for the same colour. Amber alone gives 4
// or 103 on an all-round light but 204 on a sector light; orange alone gives 203 on a sector light
// but 1 or 104 on an all-round one.
LightHue AllRoundLightHue(const LightColours& colours) { return HueOf(colours, {kWhite, kYellow, kAmber}); }

// Gives a light's icon category by testing its kind in a fixed order: strip or flood by CATLIT,
// then sector by its two limits, then all-round by range. The first kind that fits decides, so a
// strip light with sector limits is still a strip light. LightValuesOf tests in the same order,
// and the two must stay in step, or an icon's category and its values would describe different
// kinds of light.
int Light(const RuleInput& input) {
    const std::string catlit = input.Attribute("CATLIT");
    if (!catlit.empty()) {
        const IntegerList categories(catlit, input);
        // Strip is tested before flood, so a CATLIT holding both 9 and 8 gives category 5 rather
        // than 6.
        if (categories.ContainsAny({9})) return LightCategoryOf(LightGroup::kStrip, LightHue::kOther);
        if (categories.ContainsAny({8, 11})) return LightCategoryOf(LightGroup::kFlood, LightHue::kOther);
    }
    // Read only after the strip and flood returns, since those categories do not depend on colour.
    // Building the list can also add to the input's tally of lost values, so moving this line up
    // would change what is counted.
    const LightColours colours(input.Attribute("COLOUR"), input);
    const std::string sectr1 = input.Attribute("SECTR1");
    const std::string sectr2 = input.Attribute("SECTR2");
    // Both limits are needed. A light with only one of them is treated as an all-round light, and
    // that one limit is not checked.
    if (!sectr1.empty() && !sectr2.empty()) {
        // Only checked here: a sector limit that is not a number ends the chart's writer.
        StrictTextToDouble(sectr1);
        // The converted numbers are dropped here; LightValuesOf converts the limits again for the
        // row. SECTR1 goes first, so when both are bad the error is about SECTR1.
        StrictTextToDouble(sectr2);
        return LightCategoryOf(LightGroup::kSector, SectorLightHue(colours));
    }
    // The limit of 10 miles belongs to the long range group. A red light of 10 miles gets 101, one
    // of 9.9 miles gets 2.
    const LightGroup group = input.Real("VALNMR") >= 10.0 ? LightGroup::kLongRange : LightGroup::kShortRange;
    return LightCategoryOf(group, AllRoundLightHue(colours));
}

// Landmark categories by five attributes; the number after each row's texts is the category. For
// each CATLMK, rows that fill more columns stand above the row that gives CATLMK alone, and the
// row with every column blank comes last, with 19. Keep new rows in that order. The order of codes
// in COLOUR matters: with CATLMK 17, COLPAT 1 and FUNCTN 33, "1,2" gives 42 but "2,1" gives 43.
// CONVIS often picks between two symbols of one kind: CATLMK 15 gives 9 with CONVIS 1 and 8
// without. Several rows may share a category, as those with 2 do.
const ColumnTable<5> kLNDMRK = {{"CATLMK", "COLPAT", "FUNCTN", "COLOUR", "CONVIS"},
                                {
                                    {{"17", "1", "33", "1,2,1", ""}, 30},
                                    {{"17", "1", "33", "1,3,1", ""}, 40},
                                    {{"17", "1", "33", "2,1,2", ""}, 46},
                                    {{"17", "1", "33", "2,1,7", ""}, 47},
                                    {{"17", "1", "33", "2,3,2", ""}, 41},
                                    {{"17", "1", "33", "1,2", ""}, 42},
                                    {{"17", "1", "33", "1,4", ""}, 27},
                                    {{"17", "1", "33", "2,1", ""}, 43},
                                    {{"17", "3", "33", "2,1", ""}, 48},
                                    {{"17", "4", "33", "3,1", ""}, 51},
                                    {{"17", "1", "", "3,1,3,1", ""}, 44},
                                    {{"17", "1", "", "1,6,1", ""}, 39},
                                    {{"17", "1", "", "1,7,1", ""}, 38},
                                    {{"17", "1", "", "1,2", ""}, 45},
                                    {{"17", "1", "", "1,3", ""}, 31},
                                    {{"17", "1", "", "2,1", ""}, 43},
                                    {{"17", "1", "", "3,1", ""}, 32},
                                    {{"17", "2", "", "1,2", ""}, 49},
                                    {{"17", "2", "", "1,3", ""}, 29},
                                    {{"17", "2", "", "2,1", ""}, 28},
                                    {{"17", "3", "", "1,2", ""}, 50},
                                    {{"15", "", "20", "", "1"}, 2},
                                    {{"15", "", "21", "", "1"}, 2},
                                    {{"17", "", "17", "7", ""}, 37},
                                    {{"17", "", "20", "", "1"}, 2},
                                    {{"17", "", "21", "", "1"}, 2},
                                    {{"17", "", "33", "1", ""}, 25},
                                    {{"17", "", "33", "3", ""}, 34},
                                    {{"17", "", "33", "4", ""}, 35},
                                    {{"17", "", "33", "6", ""}, 36},
                                    {{"17", "", "33", "7", ""}, 37},
                                    {{"17", "", "33", "8", ""}, 33},
                                    {{"17", "", "33", "", "1"}, 24},
                                    {{"20", "", "20", "", "1"}, 2},
                                    {{"20", "", "21", "", "1"}, 2},
                                    {{"20", "", "26", "", "1"}, 3},
                                    {{"20", "", "27", "", "1"}, 3},
                                    {{"17", "", "31,33", "", ""}, 26},
                                    {{"17", "", "20", "", ""}, 2},
                                    {{"17", "", "31", "", ""}, 26},
                                    {{"17", "", "33", "", ""}, 23},
                                    {{"20", "", "20", "", ""}, 1},
                                    {{"10", "", "", "", "1"}, 16},
                                    {{"12", "", "", "", "1"}, 16},
                                    {{"13", "", "", "", "1"}, 16},
                                    {{"15", "", "", "", "1"}, 9},
                                    {{"16", "", "", "", "1"}, 22},
                                    {{"17", "", "", "1", ""}, 25},
                                    {{"17", "", "", "", "1"}, 24},
                                    {{"18", "", "", "", "1"}, 55},
                                    {{"19", "", "", "", "1"}, 53},
                                    {{"20", "", "", "", "1"}, 20},
                                    {{"1", "", "", "", "1"}, 5},
                                    {{"3", "", "", "", "1"}, 7},
                                    {{"4", "", "", "", "1"}, 11},
                                    {{"5", "", "", "", "1"}, 14},
                                    {{"6", "", "", "", "1"}, 13},
                                    {{"7", "", "", "", "1"}, 18},
                                    {{"8", "", "", "", "1"}, 20},
                                    {{"9", "", "", "", "1"}, 16},
                                    {{"10", "", "", "", ""}, 15},
                                    {{"12", "", "", "", ""}, 15},
                                    {{"13", "", "", "", ""}, 15},
                                    {{"15", "", "", "", ""}, 8},
                                    {{"16", "", "", "", ""}, 21},
                                    {{"17", "", "", "", ""}, 23},
                                    {{"18", "", "", "", ""}, 54},
                                    {{"19", "", "", "", ""}, 52},
                                    {{"20", "", "", "", ""}, 19},
                                    {{"1", "", "", "", ""}, 4},
                                    {{"3", "", "", "", ""}, 6},
                                    {{"4", "", "", "", ""}, 10},
                                    {{"5", "", "", "", ""}, 14},
                                    {{"6", "", "", "", ""}, 12},
                                    {{"7", "", "", "", ""}, 17},
                                    {{"8", "", "", "", ""}, 20},
                                    {{"9", "", "", "", ""}, 15},
                                    {{"", "", "", "", "1"}, 20},
                                    {{"", "", "", "", ""}, 19},
                                }};

}  // namespace

// Pairs each class with the function that gives its category: lights go through the code above,
// landmarks through their table. The list is built on the first call and lasts until the program
// ends, so the reference may be kept.
const PointRules& LightAndLandmarkRules() {
    static const PointRules rules = {
        {"LIGHTS", Light},
        {"LNDMRK", FromTable<kLNDMRK>},
    };
    return rules;
}

// Describes only the landmark table. Lights are decided by code and have no column table; what
// their categories mean is given by LightCategories().
IconRuleTables LandmarkTables() {
    return {
        {"LNDMRK", kLNDMRK.Describe()},
    };
}

}  // namespace qorvel
