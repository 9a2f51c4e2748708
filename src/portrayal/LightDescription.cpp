/*
 * Builds the short text printed beside a light, such as "Fl(2)R.6s13m7M", from attribute texts of
 * the chart. DescribeChartLights first gathers the light records that share position, character,
 * group, period and elevation, merges their colours and ranges into one LightParts, and gives each
 * of those records the same text. DescribeLight then joins the parts in a fixed order and leaves
 * out what is empty or not understood. The small helpers above it turn numbers and signal groups
 * into their printed form.
 */
#include "portrayal/LightDescription.h"

#include "catalogue/AttributeAccess.h"
#include "catalogue/AttributeNumbers.h"
#include "portrayal/SharedRules.h"
#include "s57/RecordCodes.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace qorvel {

namespace {

// LITCHR codes and their abbreviations.
const std::map<int, const char*> kCharacters = {
    {1, "F"},      {2, "Fl"},     {3, "LFl"},    {4, "Q"},      {5, "VQ"},       {6, "UQ"},
    {7, "Iso"},    {8, "Oc"},     {9, "IQ"},     {10, "IVQ"},   {11, "IUQ"},     {12, "Mo"},
    {13, "FFl"},   {14, "Fl+LFl"}, {15, "Oc+Fl"}, {16, "FLFl"},  {17, "Al.Oc"},   {18, "Al.LFl"},
    {19, "Al.Fl"}, {20, "Al.Gr"}, {25, "Q+LFl"}, {26, "VQ+LFl"}, {27, "UQ+LFl"}, {28, "Al"},
    {29, "F+Al.Fl"}};

// COLOUR codes and their abbreviations.
const std::map<int, const char*> kColours = {{1, "W"},  {2, "B"},  {3, "R"},   {4, "G"},  {5, "Bu"},
                                             {6, "Y"},  {7, "Gr"}, {8, "Br"},  {9, "Am"}, {10, "Vi"},
                                             {11, "Or"}, {12, "M"}, {13, "P"}};

// A number as charts print it: no trailing zeros, at most two decimals; empty for a text that
// holds no number.
std::string Figure(const std::string& text) {
    // Text without a finite number and negative numbers both give an empty string, which
    // DescribeLight takes as nothing to print. Zero is kept and prints as "0".
    const std::optional<double> number = FiniteNumber(text);
    if (!number || *number < 0.0) return std::string();
    const double value = *number;
    char buffer[64];
    // Two decimals are written first and then trimmed: "7.00" becomes "7." and then "7", "2.50"
    // becomes "2.5", and "10.00" keeps the zero before the point.
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string figure = buffer;
    while (figure.back() == '0') figure.pop_back();
    if (figure.back() == '.') figure.pop_back();
    return figure;
}

// The bracketed groups of SIGGRP ("(2+1)", "(6)(1)"): a group of one flash and an empty group
// are not printed.
std::vector<std::string> PrintedGroups(const std::string& text) {
    std::vector<std::string> groups;
    size_t at = 0;
    while ((at = text.find('(', at)) != std::string::npos) {
        const size_t end = text.find(')', at);
        // A bracket that is never closed ends the search, and the groups found before it are kept.
        if (end == std::string::npos) break;
        const std::string group = text.substr(at, end - at + 1);
        // The unprinted group stays in the list as an empty string, so that later groups keep
        // their place. With "Fl+LFl" and "(1)(2)" the result is "Fl+LFl(2)", not "Fl(2)+LFl".
        groups.push_back(group == "()" || group == "(1)" ? std::string() : group);
        at = end + 1;
    }
    return groups;
}

// The character with its groups: each group after its part of a composite character
// ("Q(6)+LFl"), the rest after the whole.
std::string CharacterWithGroups(const std::string& character, const std::vector<std::string>& groups) {
    std::string text;
    size_t group = 0;
    size_t start = 0;
    for (;;) {
        const size_t plus = character.find('+', start);
        text += character.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (plus == std::string::npos) break;
        // Uses up one group for each part that ends at a plus sign; when the groups run out, the
        // remaining parts are printed bare.
        if (group < groups.size()) text += groups[group++];
        text += '+';
        start = plus + 1;
    }
    // The last part's group is added here, as is the group of a simple character: "Fl" with "(2)"
    // has no plus sign and becomes "Fl(2)".
    for (; group < groups.size(); ++group) text += groups[group];
    return text;
}

}  // namespace

std::string DescribeLight(const LightParts& parts) {
    std::string text;
    // Abbreviations and colours are set apart by a full stop, except after a bracket; figures
    // follow each other directly ("6s13m7M").
    bool afterFigure = false;
    const auto separate = [&]() {
        if (!text.empty() && text.back() != ')' && !afterFigure) text += '.';
    };
    // A character code outside the table prints nothing, and its signal group is then dropped as
    // well.
    const auto found = kCharacters.find(CTextToInt(parts.character));
    if (!parts.character.empty() && found != kCharacters.end()) {
        text = CharacterWithGroups(found->second, PrintedGroups(parts.group));
    }
    std::string colours;
    // Colour letters are run together without a separator, so codes 1, 3 and 4 give "WRG"; codes
    // outside the table are skipped.
    for (const int code : parts.colours) {
        const auto colour = kColours.find(code);
        if (colour != kColours.end()) colours += colour->second;
    }
    if (!colours.empty()) {
        separate();
        text += colours;
    }
    if (const std::string period = Figure(parts.period); !period.empty()) {
        separate();
        text += period + "s";
        afterFigure = true;
    }
    // Without a period before it, the height is the first figure and still gets a full stop, as in
    // "F.R.13m".
    if (const std::string height = Figure(parts.height); !height.empty()) {
        separate();
        text += height + "m";
        afterFigure = true;
    }
    std::vector<std::string> ranges;
    for (const std::string& range : parts.ranges) {
        const std::string figure = Figure(range);
        // Ranges are compared as printed, so "7" and "7.0" count as one. The order of first
        // appearance is kept.
        if (!figure.empty() && std::find(ranges.begin(), ranges.end(), figure) == ranges.end()) {
            ranges.push_back(figure);
        }
    }
    if (!ranges.empty()) {
        separate();
        for (size_t i = 0; i < ranges.size(); ++i) text += (i == 0 ? "" : "/") + ranges[i];
        text += "M";
    }
    return text;
}

std::map<int32_t, std::string> DescribeChartLights(const Chart& chart) {
    struct Light {
        int32_t rcid;
        int colour;  // the first of its colours, for their order; 0 without any
        std::vector<int> colours;
        std::string range;
    };
    // The lights that look as one: one position, one character, group, period and elevation.
    using Look = std::tuple<double, double, std::string, std::string, std::string, std::string>;
    // Positions are compared exactly and attributes as raw text, so "6" and "6.0" as periods put
    // two lights into separate groups.
    std::map<Look, std::vector<Light>> looks;
    for (const auto& [objl, group] : chart.records.pointFeatures) {
        const auto name = chart.objectClassNames.find(objl);
        if (name == chart.objectClassNames.end() || name->second != "LIGHTS") continue;
        for (const PointFeature& light : group) {
            // Deleted records and lights without a position take no part, so they get no entry in
            // the result.
            if (light.ruin == Instruction::kDelete || !light.hasPosition) continue;
            const auto text = [&](const char* acronym) { return GetAttributeAsciiValue(chart, light, acronym); };
            const IntegerList list(text("COLOUR"));
            std::vector<int> colours;
            // A zero entry marks the end of the list.
            for (size_t i = 0; list.Entry(i) != 0; ++i) colours.push_back(list.Entry(i));
            const Look look{light.x, light.y, text("LITCHR"), text("SIGGRP"), text("SIGPER"), text("HEIGHT")};
            looks[look].push_back({light.rcid, colours.empty() ? 0 : colours.front(), colours, text("VALNMR")});
        }
    }
    std::map<int32_t, std::string> descriptions;
    for (auto& [look, lights] : looks) {
        // Sorting by first colour puts colours and ranges in the same order, whatever the record
        // order. Lights with the same first colour keep the order in which they were read.
        std::stable_sort(lights.begin(), lights.end(),
                         [](const Light& a, const Light& b) { return a.colour < b.colour; });
        LightParts parts{std::get<2>(look), std::get<3>(look), {}, std::get<4>(look), std::get<5>(look), {}};
        for (const Light& light : lights) {
            for (const int colour : light.colours) {
                // Each colour is added once, at its first appearance. Sectors of red, white, green
                // and red again give white, red, green.
                if (std::find(parts.colours.begin(), parts.colours.end(), colour) == parts.colours.end()) {
                    parts.colours.push_back(colour);
                }
            }
            parts.ranges.push_back(light.range);
        }
        const std::string description = DescribeLight(parts);
        // A light with nothing to say has no entry in the map, so a lookup by record id can come
        // back empty.
        if (description.empty()) continue;
        for (const Light& light : lights) descriptions[light.rcid] = description;
    }
    return descriptions;
}

}  // namespace qorvel
