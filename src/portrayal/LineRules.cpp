// Line features (LINE_COMMON_ML): their CATEGORY and label.
#include "catalogue/AttributeNumbers.h"
#include "portrayal/DisplayRows.h"
#include "portrayal/PointRules.h"
#include "portrayal/SharedRules.h"

namespace qorvel {

namespace {

const Condition kOneWay = is("TRAFIC", {"1", "2", "3"});
const Condition kTwoWay = is("TRAFIC", {"4"});

int ObstructionLine(const RuleInput& input) { return GetObstructionLineCategory(input); }

// First row whose test holds gives the category; a class without rows gets 0.
const RuleTable<int> kLineCategories = {
    {
        {"CAUSWY", is("WATLEV", {"4"}), 1},
        {"CAUSWY", always(), 2},
        {"COALNE", is("CATCOA", {"10", "6", "7", "8"}), 1},
        {"COALNE", always(), 2},
        {"CONVYR", is("CATCON", {"2"}), 2},
        {"CONVYR", always(), 1},
        {"DYKCON", is("CONRAD", {"1"}), 1},
        {"DYKCON", always(), 2},
        {"FNCLNE", is("CONVIS", {"1"}), 1},
        {"FNCLNE", always(), 2},
        {"FERYRT", is("CATFRY", {"1"}), 1},
        {"FERYRT", always(), 2},
        {"FSHFAC", is("CATFIF", {"1"}), 1},
        {"FSHFAC", always(), 2},
        {"LNDMRK", is("CONVIS", {"1"}), 1},
        {"LNDMRK", always(), 2},
        {"MORFAC", is("CATMOR", {"6"}), 1},
        {"MORFAC", always(), 2},
        {"OBSTRN", is("CATOBS", {"10", "8"}), 1},
        {"OBSTRN", is("CATOBS", {"9"}), 2},
        {"OBSTRN", is("WATLEV", {"7"}), 1},
        {"OBSTRN", always(), ObstructionLine},
        {"RECTRC", all_of({is("CATTRK", {"1"}), kOneWay}), 1},
        {"RECTRC", all_of({is("CATTRK", {"1"}), kTwoWay}), 2},
        {"RECTRC", all_of({is("CATTRK", {"2"}), kOneWay}), 3},
        {"RECTRC", all_of({is("CATTRK", {"2"}), kTwoWay}), 4},
        {"RECTRC", kOneWay, 3},
        {"RECTRC", kTwoWay, 4},
        {"RECTRC", always(), 5},
        {"SLCONS", number_in("QUAPOS", {2, 3, 4, 5, 6, 7, 8, 9}), 1},
        {"SLCONS", is("CONDTN", {"1", "2"}), 1},
        {"SLCONS", is("CATSLC", {"6", "15", "16"}), 2},
        {"SLCONS", is("WATLEV", {"2"}), 3},
        {"SLCONS", is("WATLEV", {"3", "4"}), 4},
        {"SLCONS", always(), 5},
        {"SLOTOP", all_of({is("CATSLO", {"2"}), is("CONRAD", {"1"})}), 1},
        {"SLOTOP", all_of({is("CATSLO", {"6"}), is("CONRAD", {"1"})}), 1},
        {"SLOTOP", all_of({is("CATSLO", {"6"}), is("CONVIS", {"1"})}), 1},
        {"SLOTOP", is("CATSLO", {"2", "6"}), 2},
        {"SLOTOP", always(), 3},
        {"TUNNEL", is("BURDEP", {"0"}), 1},
        {"TUNNEL", always(), 2},
        {"WATFAL", is("CONVIS", {"1"}), 1},
        {"WATFAL", always(), 2},
    },
    0};

}  // namespace

int GetLineCategory(const RuleInput& input, const std::string& acronym) {
    return kLineCategories.Evaluate(acronym, input);
}

namespace {

// Navigation lines show their bearing, overhead pipelines their clearance, in place of a name.
std::string LineNameText(const RuleInput& input, const std::string& acronym) {
    if (acronym == "NAVLNE") return input.Text("ORIENT");
    if (acronym == "PIPOHD") return "clr " + input.Text("VERCLR");
    return input.Text("OBJNAM");
}

// A depth contour's VALDCO; none when it has none or one that is no number, for a contour of
// unknown depth must not be taken for one of 0 metres.
std::optional<double> ContourDepth(const RuleInput& input) { return FiniteNumber(input.Attribute("VALDCO")); }

}  // namespace

LineRow LineRowOf(const RuleInput& input, const std::string& acronym) {
    LineRow row;
    row.label = LineNameText(input, acronym);
    row.nationalName = GetNationalAttributeValue(input.chart, input.feature, "NOBJNM");
    row.category = GetLineCategory(input, acronym);
    if (acronym == "DEPCNT") row.valdco = ContourDepth(input);
    return row;
}

}  // namespace qorvel
