// Point features (soundings apart) at their position, with icon category, label and values.
#include "catalogue/AttributeNumbers.h"
#include "portrayal/LightColours.h"
#include "portrayal/PointRules.h"
#include "store/AreaWriter.h"

#include <map>
#include <optional>

namespace qorvel {

namespace {


// Seabed codes written as words; other texts (lists included) stay as they are.
const std::map<std::string, const char*> kSeabedWords = {
    {"1", "mud"},     {"2", "clay"},    {"3", "silt"},  {"4", "sand"},  {"5", "stone"},
    {"6", "gravel"},  {"7", "pebbles"}, {"8", "cobbles"}, {"9", "rock"}, {"11", "lava"},
    {"14", "coral"},  {"17", "shells"}, {"18", "boulder"}};

// The label of a point: a value or a short text for some classes, else the name.
std::string PointNameText(const RuleInput& input, const std::string& acronym) {
    if (acronym == "ANNOTA") return input.Attribute("ANTXT1");
    if (acronym == "OBSTRN" || acronym == "UWTROC") return input.Attribute("VALSOU");
    if (acronym == "CURENT") return input.Attribute("CURVEL");
    if (acronym == "LNDELV") return input.Attribute("ELEVAT");
    if (acronym == "MAGVAR") return input.Attribute("VALMAG");
    if (acronym == "WRECKS") return "Wk";
    if (acronym == "TS_FEB") return input.Attribute("CURVEL") + " kn";
    if (acronym == "SBDARE") {
        const std::string natsur = input.Attribute("NATSUR");
        const auto word = kSeabedWords.find(natsur);
        return word == kSeabedWords.end() ? natsur : word->second;
    }
    return input.Attribute("OBJNAM");
}

struct PointValues {
    std::optional<double> val1;
    std::optional<double> val2;
};

// What the colours add to a light's range code.
int ColourStep(const LightColours& colours) {
    const IntegerList& c = colours.list;
    switch (colours.count) {
        case LightColours::kOne:
            if (c.ContainsAny({3})) return 1;
            if (c.ContainsAny({4})) return 0;
            if (c.ContainsAny({1, 6, 9})) return 2;
            if (c.ContainsAny({12})) return 3;
            return 5;
        case LightColours::kTwo:
            if (c.ContainsAny({1}) && c.ContainsAny({3})) return 1;
            if (c.ContainsAny({1}) && c.ContainsAny({4})) return 0;
            return 5;
        default:
            return 5;
    }
}

// A sector light gets its two limits; another light of 10 miles or more a code of range and colours.
PointValues LightValues(const RuleInput& input) {
    const std::string catlit = input.Attribute("CATLIT");
    if (!catlit.empty() && IntegerList(catlit).ContainsAny({8, 9, 11})) return {};
    const LightColours colours(input.Attribute("COLOUR"));
    const std::string sectr1 = input.Attribute("SECTR1");
    const std::string sectr2 = input.Attribute("SECTR2");
    if (!sectr1.empty() && !sectr2.empty()) {
        const double first = StrictTextToDouble(sectr1);
        return {first, StrictTextToDouble(sectr2)};
    }
    const double range = CTextToDouble(input.Attribute("VALNMR"));
    if (range < 10.0) return {};
    const int base = range < 15.0 ? 10 : range < 30.0 ? 15 : 20;
    return {static_cast<double>(base + ColourStep(colours)), std::nullopt};
}

PointValues ValuesOf(const RuleInput& input, const std::string& acronym) {
    if (acronym == "LIGHTS") return LightValues(input);
    if (acronym == "RDOCAL" || acronym == "RCTLPT" || acronym == "TS_FEB") {
        return {CTextToDouble(input.Attribute("ORIENT")), std::nullopt};
    }
    if (acronym == "WRECKS") {
        const std::string valsou = input.Attribute("VALSOU");
        if (!valsou.empty()) return {CTextToDouble(valsou), std::nullopt};
    }
    return {};
}

}  // namespace

void DBHandler_Spatialite::ProcessPointCommonIcon() {
    TableWriter writer(*this, "POINT_COMMON_ICON_");
    if (!writer.Prepared()) return;
    for (auto& [objl, group] : chart->pointFeatures) {
        const std::string acronym = ClassAcronym(*chart, objl);
        if (acronym == "SOUNDG") continue;
        for (PointFeature& point : group) {
            if (point.ruin == kDeleted) continue;
            // A point whose node cannot be found has no position: NULL, not (0, 0).
            GeomColl geometry = NewGeomColl();
            if (point.ResolvePosition(chart->isolatedNodes, chart->connectedNodes) == 0) {
                gaiaAddPointToGeomColl(geometry.get(), point.x, point.y);
            }
            const GeometryBlob blob = GeometryBlob::Encode(std::move(geometry));
            const RuleInput input{*chart, point, &floatingAids};
            writer.NewRow();
            writer.BindInt(1, chartUid);
            writer.BindInt(2, point.rcid);
            writer.BindInt(3, point.objl);
            writer.BindText(4, PointNameText(input, acronym));
            writer.BindText(5, GetNationalAttributeValue(*chart, point, "NOBJNM"));
            writer.BindInt(6, GetPointIconCategory(input, acronym));
            const PointValues values = ValuesOf(input, acronym);
            if (values.val1) writer.BindDouble(7, *values.val1);
            if (values.val2) writer.BindDouble(8, *values.val2);
            writer.BindGeometry(9, blob);
            writer.BindInt(10, point.rcid);
            writer.Step();
        }
    }
}

}  // namespace qorvel
