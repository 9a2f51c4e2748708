// The two values of a light's icon row: its sector limits, or a code of its range and colours.
#include "catalogue/AttributeNumbers.h"
#include "portrayal/LightCategories.h"
#include "portrayal/LightColours.h"

namespace qorvel {

// White beside red or green adds nothing of its own: white with red gives 1 like red alone, and
// white with green gives 0 like green alone. A single orange light gives 5, since orange is not in
// the white-like list used here.
int ColourStep(const LightColours& colours) {
    using namespace colour_code;
    const IntegerList& c = colours.list;
    switch (colours.count) {
        case LightColours::kOne:
            if (c.ContainsAny({kRed})) return 1;
            if (c.ContainsAny({kGreen})) return 0;
            if (c.ContainsAny({kWhite, kYellow, kAmber})) return 2;
            if (c.ContainsAny({kMagenta})) return 3;
            return 5;
        case LightColours::kTwo:
            if (c.ContainsAny({kWhite}) && c.ContainsAny({kRed})) return 1;
            if (c.ContainsAny({kWhite}) && c.ContainsAny({kGreen})) return 0;
            return 5;
        default:
            return 5;
    }
}

LightValues LightValuesOf(const RuleInput& input) {
    const std::string catlit = input.Attribute("CATLIT");
    // Strip, flood and spot lights leave here with both values empty, before any sector limit is
    // converted.
    if (!catlit.empty() && IntegerList(catlit, input).ContainsAny({8, 9, 11})) return {};
    const LightColours colours(input.Attribute("COLOUR"), input);
    const std::string sectr1 = input.Attribute("SECTR1");
    const std::string sectr2 = input.Attribute("SECTR2");
    if (!sectr1.empty() && !sectr2.empty()) {
        const double first = StrictTextToDouble(sectr1);
        return {first, StrictTextToDouble(sectr2)};
    }
    const double range = CTextToDouble(input.Attribute("VALNMR"));
    if (range < 10.0) return {};
    // Each bound belongs to the higher step: 15 miles gives 15 and 30 gives 20. A white light of
    // 18 miles gets 15 + 2 = 17 in VAL1.
    const int base = range < 15.0 ? 10 : range < 30.0 ? 15 : 20;
    return {static_cast<double>(base + ColourStep(colours)), std::nullopt};
}

}  // namespace qorvel
