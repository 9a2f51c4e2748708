// A light's description as charts print it beside the light: character, signal group, colours,
// period, elevation and range in their usual abbreviations ("Fl(2)R.6s13m7M", "Oc.WRG.4s").
#pragma once

#include "s57/Chart.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorvel {

// The attribute texts a description is made of, as the cell holds them; the colours and ranges of
// the lights of one description, one range per colour.
struct LightParts {
    std::string character;  // LITCHR
    std::string group;      // SIGGRP
    std::vector<int> colours;  // COLOUR codes, in the order printed
    std::string period;     // SIGPER, seconds
    std::string height;     // HEIGHT, metres
    std::vector<std::string> ranges;  // VALNMR, nautical miles
};

// The description; empty when the parts say nothing.
std::string DescribeLight(const LightParts& parts);

// Each light's description by its record id. The lights of one position that share character,
// group, period and elevation are one light to the eye (the sectors of a sector light, say) and
// share one description: their colours in the order of their codes (white, red, green, ...), their ranges
// in the colours' order, each range once ("Fl.WR.5s21m17/13M").
std::map<int32_t, std::string> DescribeChartLights(const Chart& chart);

}  // namespace qorvel
