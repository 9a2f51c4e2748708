// The light categories as one table, read by the light rule and handed to whoever draws the lights.
#include "portrayal/LightCategories.h"

#include "common/Error.h"

namespace qorvel {

namespace {

using namespace colour_code;
using G = LightGroup;
using H = LightHue;

// A white light's flare is drawn yellow, as on paper charts, where white would not show.
const std::vector<LightCategory> kLightCategories = {
    {1, G::kShortRange, H::kOther, kMagenta},   {2, G::kShortRange, H::kRed, kRed},
    {3, G::kShortRange, H::kGreen, kGreen},     {4, G::kShortRange, H::kWhite, kYellow},
    {101, G::kLongRange, H::kRed, kRed},        {102, G::kLongRange, H::kGreen, kGreen},
    {103, G::kLongRange, H::kWhite, kYellow},   {104, G::kLongRange, H::kOther, kMagenta},
    {201, G::kSector, H::kRed, kRed},           {202, G::kSector, H::kGreen, kGreen},
    {203, G::kSector, H::kWhite, kYellow},      {204, G::kSector, H::kOther, kMagenta},
    {5, G::kStrip, H::kOther, kYellow},         {6, G::kFlood, H::kOther, kYellow},
};

// Strip and flood lights have a single row each, listed under hue kOther, so their hue must not
// take part in the match.
bool OneCategoryPerGroup(G group) { return group == G::kStrip || group == G::kFlood; }

}  // namespace

// Returns a reference to the one table in this file, so callers see the same rows, in table order,
// that LightCategoryOf searches.
const std::vector<LightCategory>& LightCategories() { return kLightCategories; }

// Scans the table from the top and returns the first row that fits. kSector with kGreen gives 202,
// while kStrip with kRed still gives 5 because the hue is ignored there.
int LightCategoryOf(LightGroup group, LightHue hue) {
    for (const LightCategory& row : kLightCategories) {
        if (row.group == group && (row.hue == hue || OneCategoryPerGroup(group))) return row.category;
    }
    // The three groups that use hue list all four hues, so this is reached only if a row is
    // removed or an enumerator is added without one.
    throw Error("no light category for group " + LightGroupName(group) + " and hue " +
                           LightHueName(hue));
}

std::string LightGroupName(LightGroup group) {
    switch (group) {
        case G::kShortRange: return "short range";
        case G::kLongRange: return "10 miles or more";
        case G::kSector: return "sector";
        case G::kStrip: return "strip";
        case G::kFlood: return "flood";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

std::string LightHueName(LightHue hue) {
    switch (hue) {
        case H::kRed: return "red";
        case H::kGreen: return "green";
        case H::kWhite: return "white";
        case H::kOther: return "other";
    }
    return "unknown";
}

}  // namespace qorvel
