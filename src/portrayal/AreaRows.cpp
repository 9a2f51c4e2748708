// The rows of the area tables: fills, outlines, centre markers, depth ranges, land and
// obstruction areas.
#include "catalogue/AttributeNumbers.h"
#include "portrayal/AreaRules.h"
#include "portrayal/DisplayRows.h"

namespace qorvel {

namespace {

// Classes whose marker symbol is turned by the area's ORIENT.
const ClassSet kOrientedClasses = {"FAIRWY", "TSSLPT", "DWRTPT", "RECTRC", "TWRTPT", "TS_FEB"};

bool IsOneMovableBridgeCategory(const std::string& catbrg) {
    // Opening, swing, lifting, bascule, draw and transporter bridges.
    return catbrg.size() == 1 && std::string("234578").find(catbrg[0]) != std::string::npos;
}

// The name text of a bridge area: the clearance of a movable bridge ("clr cl 5.2", "clr op
// 30") in place of its name; a fixed bridge without a name shows its clearance ("clr 12").
std::string BridgeNameText(const RuleInput& input, std::string name) {
    if (IsOneMovableBridgeCategory(input.Attribute("CATBRG"))) {
        if (!input.Attribute("VERCCL").empty()) return "clr cl " + input.Text("VERCCL");
        if (!input.Attribute("VERCOP").empty()) return "clr op " + input.Text("VERCOP");
        return name;
    }
    return input.Attribute("OBJNAM").empty() ? "clr " + input.Text("VERCLR") : name;
}

// The turn of a turning class's symbol, strictly converted; an area without ORIENT points north.
std::optional<double> MarkerOrient(const RuleInput& input, const std::string& acronym) {
    if (!kOrientedClasses.Contains(acronym)) return std::nullopt;
    std::string orient = input.Attribute("ORIENT");
    if (orient.empty()) orient = "0";
    return StrictTextToDouble(orient);
}

double DepthRangeValue(const RuleInput& input, const char* acronym) {
    const std::string text = input.Attribute(acronym);
    return text.empty() ? kDepthRangeNotGiven : StrictTextToDouble(text);
}

// Fill code of an obstruction area from its CATOBS and WATLEV texts.
int ObstructionFillType(const std::string& catobs, const std::string& watlev) {
    if (catobs == "7" || catobs == "8" || catobs == "9" || catobs == "10") return 0;
    if (catobs == "6") return 1;  // foul area
    if (watlev == "7") return 0;
    if (watlev.empty()) return 2;
    const int32_t level = CTextToInt(watlev);
    if (level == 1 || level == 2) return 3;
    if (level == 4) return 4;
    return 2;
}

}  // namespace

Names NamesOf(const RuleInput& input) {
    Names names;
    names.name = input.Text("OBJNAM");
    names.nationalName = GetNationalAttributeValue(input.chart, input.feature, "NOBJNM");
    return names;
}

FillRow FillRowOf(const RuleInput& input, const std::string& acronym) {
    FillRow row;
    row.names = NamesOf(input);
    row.fillType = GetAreaFillType(input, acronym);
    return row;
}

OutlineRow OutlineRowOf(const RuleInput& input, const std::string& acronym) {
    OutlineRow row;
    row.names = NamesOf(input);
    row.lineType = GetAreaLineType(input, acronym);
    return row;
}

MarkerRow MarkerRowOf(const RuleInput& input, const std::string& acronym) {
    MarkerRow row;
    row.names = NamesOf(input);
    if (acronym == "BRIDGE") row.names.name = BridgeNameText(input, row.names.name);
    row.marker1 = IsAreaCommonMClass(acronym) ? GetAreaMarkerName1(input, acronym) : kUnknownObjectMarker;
    row.marker2 = GetAreaMarkerName2(input, acronym);
    row.orient = MarkerOrient(input, acronym);
    return row;
}

DepthRangeRow DepthRangeRowOf(const RuleInput& input) {
    DepthRangeRow row;
    row.drval1 = DepthRangeValue(input, "DRVAL1");
    row.drval2 = DepthRangeValue(input, "DRVAL2");
    return row;
}

ObstructionRow ObstructionRowOf(const RuleInput& input) {
    ObstructionRow row;
    row.names = NamesOf(input);
    row.fillType = ObstructionFillType(input.Attribute("CATOBS"), input.Attribute("WATLEV"));
    return row;
}

}  // namespace qorvel
