// The colour list of a light, as the light rules count it.
#pragma once

#include "portrayal/SharedRules.h"

#include <string>

namespace qorvel {

// COLOUR read as a code list; a light without COLOUR counts as magenta (12) alone.
struct LightColours {
    enum Count { kOne, kTwo, kThreeOrMore };

    LightColours(const std::string& colour, const RuleInput& input);

    IntegerList list;
    Count count;
};

}  // namespace qorvel
