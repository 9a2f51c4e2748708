// The colour list of a light, as the light rules count it, and the values it gives a light.
#pragma once

#include "portrayal/SharedRules.h"

#include <optional>
#include <string>

namespace qorvel {

// COLOUR read as a code list; a light without COLOUR counts as magenta (12) alone.
struct LightColours {
    enum Count { kOne, kTwo, kThreeOrMore };

    // Counting a list that lost values in the input's tally, as the rules read it.
    LightColours(const std::string& colour, const RuleInput& input);
    // Without a rule input: a list that lost values is not counted anywhere.
    explicit LightColours(const std::string& colour);

    IntegerList list;
    Count count;
};

// What the colours add to a light's range code: 0 to 3 for green, red, white-like and
// magenta single colours and for the white-red and white-green pairs, 5 for any other.
int ColourStep(const LightColours& colours);

// VAL1 and VAL2 of a light's icon row.
struct LightValues {
    std::optional<double> val1;
    std::optional<double> val2;
};

// A sector light gets its two limits (strictly converted: a limit that is not a number
// throws); a strip, flood or spot light gets none; another light of 10 miles or more gets
// 10, 15 or 20 by its range plus the step of its colours in VAL1.
LightValues LightValuesOf(const RuleInput& input);

}  // namespace qorvel
