// The icon categories of lights and what each says: which lights it stands for and the colour of its flare.
#pragma once

#include <string>
#include <vector>

namespace qorvel {

// S-57 COLOUR codes the light rules read and draw in.
namespace colour_code {
constexpr int kWhite = 1, kRed = 3, kGreen = 4, kYellow = 6, kAmber = 9, kOrange = 11, kMagenta = 12;
}  // namespace colour_code

// The lights a category groups: below 10 miles, 10 miles or more, sector lights, strip lights, flood lights and
// spotlights.
enum class LightGroup { kShortRange, kLongRange, kSector, kStrip, kFlood };

// What a light's colours make it for its category: red (alone, or with white), green (alone, or with white),
// white-like (white, yellow and their kin alone), or any other light (magenta, three colours, none).
enum class LightHue { kRed, kGreen, kWhite, kOther };

// One category: the lights it stands for and the COLOUR code its flare (and a sector's arc) is drawn in.
struct LightCategory {
    int category;
    LightGroup group;
    LightHue hue;
    int flareColour;
};

// Every category the light rule gives, each once.
const std::vector<LightCategory>& LightCategories();

// The category of a light of this group and hue; a strip or flood light's whatever its hue.
int LightCategoryOf(LightGroup group, LightHue hue);

// "short range", "10 miles or more", "sector", "strip", "flood"; "red", "green", "white", "other".
std::string LightGroupName(LightGroup group);
std::string LightHueName(LightHue hue);

}  // namespace qorvel
