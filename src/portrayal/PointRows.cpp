// The rows of point icons: a label, the icon category and the values a symbol is drawn with.
#include "catalogue/AttributeNumbers.h"
#include "portrayal/DisplayRows.h"
#include "portrayal/LightColours.h"
#include "portrayal/PointRules.h"

#include <map>

namespace qorvel {

namespace {

// Seabed codes written as words; other texts (lists included) stay as they are.
const std::map<std::string, const char*> kSeabedWords = {
    {"1", "mud"},     {"2", "clay"},    {"3", "silt"},  {"4", "sand"},  {"5", "stone"},
    {"6", "gravel"},  {"7", "pebbles"}, {"8", "cobbles"}, {"9", "rock"}, {"11", "lava"},
    {"14", "coral"},  {"17", "shells"}, {"18", "boulder"}};

// The label of a point: a value or a short text for some classes, else the name.
std::string PointNameText(const RuleInput& input, const std::string& acronym) {
    if (acronym == "ANNOTA") return input.Text("ANTXT1");
    if (acronym == "OBSTRN" || acronym == "UWTROC") return input.Text("VALSOU");
    if (acronym == "CURENT") return input.Text("CURVEL");
    if (acronym == "LNDELV") return input.Text("ELEVAT");
    if (acronym == "MAGVAR") return input.Text("VALMAG");
    if (acronym == "WRECKS") return "Wk";
    if (acronym == "TS_FEB") return input.Text("CURVEL") + " kn";
    if (acronym == "SBDARE") {
        const auto word = kSeabedWords.find(input.Attribute("NATSUR"));
        return word == kSeabedWords.end() ? input.Text("NATSUR") : word->second;
    }
    return input.Text("OBJNAM");
}

// Lights carry their sector limits or range code; radio calling-in points, radar and
// recommended track points and tidal streams their direction; a wreck its depth.
LightValues ValuesOf(const RuleInput& input, const std::string& acronym) {
    if (acronym == "LIGHTS") return LightValuesOf(input);
    if (acronym == "RDOCAL" || acronym == "RCTLPT" || acronym == "TS_FEB") {
        return {CTextToDouble(input.Attribute("ORIENT")), std::nullopt};
    }
    if (acronym == "WRECKS") {
        const std::string valsou = input.Attribute("VALSOU");
        if (!valsou.empty()) return {CTextToDouble(valsou), std::nullopt};
    }
    return {};
}

// VALNMR; none without one, or with one that is no positive number.
std::optional<double> LightRange(const RuleInput& input) {
    const std::optional<double> range = FiniteNumber(input.Attribute("VALNMR"));
    return range && *range > 0.0 ? range : std::nullopt;
}

}  // namespace

IconRow IconRowOf(const RuleInput& input, const std::string& acronym) {
    IconRow row;
    row.label = PointNameText(input, acronym);
    row.nationalName = GetNationalAttributeValue(input.chart, input.feature, "NOBJNM");
    row.category = GetPointIconCategory(input, acronym);
    const LightValues values = ValuesOf(input, acronym);
    row.val1 = values.val1;
    row.val2 = values.val2;
    if (acronym == "WRECKS" || acronym == "UWTROC" || acronym == "OBSTRN") {
        row.dangerDepth = DangerDepth(input, acronym);
        const auto& point = static_cast<const PointFeature&>(input.feature);
        if (point.hasPosition) row.waterDepth = input.context.Depths().DepthAt(input.chart, point.x, point.y);
    }
    if (acronym == "LIGHTS") {
        row.lightDescription = input.context.LightDescriptionOf(input.feature.rcid);
        row.range = LightRange(input);
    }
    return row;
}

std::vector<DepthEdge> DepthEdgesOf(const RuleInput& input) {
    return input.context.Depths().DeeperEdgesOf(input.chart, static_cast<const AreaFeature&>(input.feature));
}

}  // namespace qorvel
