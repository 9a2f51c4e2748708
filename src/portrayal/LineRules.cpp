// Line features (LINE_COMMON_ML): their CATEGORY and label.
#include "catalogue/AttributeNumbers.h"
#include "portrayal/DisplayRows.h"
#include "portrayal/LineAndAreaCodes.h"
#include "portrayal/PointRules.h"
#include "portrayal/SharedRules.h"

namespace qorvel {

namespace {

// The RECTRC rows share this test and the next. With CATTRK 1 and TRAFIC 2 a track gets
// kFixedMarksOneWay; with CATTRK 3 and the same TRAFIC it passes the paired rows by and gets
// kOneWay. Both constants must stay above kLineCategories, which uses them while it is being
// built: constants of one source are initialised in the order they are defined.
const Condition kOneWay = is("TRAFIC", {"1", "2", "3"});
// TRAFIC 4 is kept apart from 1 to 3, so no track meets both tests. A track whose TRAFIC is
// missing meets neither and ends at the kOther row of RECTRC, even when its CATTRK is 1 or 2.
const Condition kTwoWay = is("TRAFIC", {"4"});

// Sounded deeper than 20 m, or not (unsounded included).
int ObstructionLine(const RuleInput& input) { return GetObstructionLineCategory(input); }

using namespace conspicuity;
using picked_out::kPicked;

// First row whose test holds gives the category; a class without rows gets 0.
const RuleTable<int> kLineCategories = {
    {
        {"CAUSWY", is("WATLEV", {"4"}), covering::kCoversAndUncovers},
        {"CAUSWY", always(), covering::kOther},
        {"COALNE", is("CATCOA", {"10", "6", "7", "8"}), coast_category::kUncertainShore},
        {"COALNE", always(), coast_category::kShore},
        {"CONVYR", is("CATCON", {"2"}), conveyor_category::kBeltConveyor},
        {"CONVYR", always(), conveyor_category::kCableway},
        {"DYKCON", is("CONRAD", {"1"}), kConspicuous},
        {"DYKCON", always(), kNotConspicuous},
        {"FNCLNE", is("CONVIS", {"1"}), kConspicuous},
        {"FNCLNE", always(), kNotConspicuous},
        {"FERYRT", is("CATFRY", {"1"}), kPicked},
        {"FERYRT", always(), picked_out::kOther},
        {"FSHFAC", is("CATFIF", {"1"}), kPicked},
        {"FSHFAC", always(), picked_out::kOther},
        {"LNDMRK", is("CONVIS", {"1"}), kConspicuous},
        {"LNDMRK", always(), kNotConspicuous},
        {"MORFAC", is("CATMOR", {"6"}), kPicked},
        {"MORFAC", always(), picked_out::kOther},
        {"OBSTRN", is("CATOBS", {"10", "8"}), obstruction_line::kBoom},
        {"OBSTRN", is("CATOBS", {"9"}), obstruction_line::kGroundTackle},
        {"OBSTRN", is("WATLEV", {"7"}), obstruction_line::kBoom},
        {"OBSTRN", always(), ObstructionLine},
        {"RECTRC", all_of({is("CATTRK", {"1"}), kOneWay}), track_category::kFixedMarksOneWay},
        {"RECTRC", all_of({is("CATTRK", {"1"}), kTwoWay}), track_category::kFixedMarksTwoWay},
        {"RECTRC", all_of({is("CATTRK", {"2"}), kOneWay}), track_category::kOneWay},
        {"RECTRC", all_of({is("CATTRK", {"2"}), kTwoWay}), track_category::kTwoWay},
        {"RECTRC", kOneWay, track_category::kOneWay},
        {"RECTRC", kTwoWay, track_category::kTwoWay},
        {"RECTRC", always(), track_category::kOther},
        {"SLCONS", number_in("QUAPOS", {2, 3, 4, 5, 6, 7, 8, 9}), shoreline_category::kUncertain},
        {"SLCONS", is("CONDTN", {"1", "2"}), shoreline_category::kUncertain},
        {"SLCONS", is("CATSLC", {"6", "15", "16"}), shoreline_category::kWharf},
        {"SLCONS", is("WATLEV", {"2"}), shoreline_category::kAlwaysDry},
        {"SLCONS", is("WATLEV", {"3", "4"}), shoreline_category::kSubmergedOrCovers},
        {"SLCONS", always(), shoreline_category::kOther},
        {"SLOTOP", all_of({is("CATSLO", {"2"}), is("CONRAD", {"1"})}), slope_top_category::kConspicuous},
        {"SLOTOP", all_of({is("CATSLO", {"6"}), is("CONRAD", {"1"})}), slope_top_category::kConspicuous},
        {"SLOTOP", all_of({is("CATSLO", {"6"}), is("CONVIS", {"1"})}), slope_top_category::kConspicuous},
        {"SLOTOP", is("CATSLO", {"2", "6"}), slope_top_category::kCliffOrEmbankment},
        {"SLOTOP", always(), slope_top_category::kOther},
        {"TUNNEL", is("BURDEP", {"0"}), kPicked},
        {"TUNNEL", always(), picked_out::kOther},
        {"WATFAL", is("CONVIS", {"1"}), kConspicuous},
        {"WATFAL", always(), kNotConspicuous},
    },
    kUnnamed};

}  // namespace

// The order of a class's rows settles features that meet several tests. An SLCONS with QUAPOS 4
// and CATSLC 6 is kUncertain, not kWharf, because the QUAPOS row stands first. An OBSTRN reaches
// ObstructionLine, and so its sounding, only when neither CATOBS 8, 9 or 10 nor WATLEV 7 has
// settled it.
int GetLineCategory(const RuleInput& input, const std::string& acronym) {
    // A class without rows, such as DEPCNT, comes back as kUnnamed rather than as an error, so
    // callers may pass any acronym.
    return kLineCategories.Evaluate(acronym, input);
}

// Each class with rows in kLineCategories has its entry here, under the same constants, so a
// category added there needs its words here too. The key must include the class, since one number
// says different things: kPicked is a free-moving ferry for FERYRT but a tunnel at the surface for
// TUNNEL. kUnnamed has no words.
const MeaningsByClass& LineCategoryMeanings() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls cost nothing.
    static const MeaningsByClass meanings = {
        {"CAUSWY", {{covering::kCoversAndUncovers, "covers and uncovers"}, {covering::kOther, "other"}}},
        {"COALNE",
         {{coast_category::kUncertainShore, "glacier, mangrove, marshy shore or ice coast"},
          {coast_category::kShore, "other shore"}}},
        {"CONVYR",
         {{conveyor_category::kCableway, "aerial cableway or other"},
          {conveyor_category::kBeltConveyor, "belt conveyor"}}},
        {"DYKCON", {{kConspicuous, "radar conspicuous"}, {kNotConspicuous, "not conspicuous"}}},
        {"FNCLNE", {{kConspicuous, "conspicuous"}, {kNotConspicuous, "not conspicuous"}}},
        {"FERYRT", {{kPicked, "free-moving ferry"}, {picked_out::kOther, "other ferry"}}},
        {"FSHFAC", {{kPicked, "fishing stake"}, {picked_out::kOther, "other"}}},
        {"LNDMRK", {{kConspicuous, "conspicuous"}, {kNotConspicuous, "not conspicuous"}}},
        {"MORFAC", {{kPicked, "chain, wire or cable"}, {picked_out::kOther, "other"}}},
        {"OBSTRN",
         {{obstruction_line::kBoom, "boom or floating"},
          {obstruction_line::kGroundTackle, "ground tackle"},
          {obstruction_line::kShallowOrUnsounded, "sounded 20 m or less, or unsounded"},
          {obstruction_line::kDeep, "sounded deeper than 20 m"}}},
        {"RECTRC",
         {{track_category::kFixedMarksOneWay, "based on fixed marks, one way"},
          {track_category::kFixedMarksTwoWay, "based on fixed marks, two ways"},
          {track_category::kOneWay, "one way"},
          {track_category::kTwoWay, "two ways"},
          {track_category::kOther, "other"}}},
        {"SLCONS",
         {{shoreline_category::kUncertain, "position uncertain, under construction or ruined"},
          {shoreline_category::kWharf, "wharf"},
          {shoreline_category::kAlwaysDry, "always dry"},
          {shoreline_category::kSubmergedOrCovers, "always under water or covers and uncovers"},
          {shoreline_category::kOther, "other"}}},
        {"SLOTOP",
         {{slope_top_category::kConspicuous, "conspicuous"},
          {slope_top_category::kCliffOrEmbankment, "cliff or embankment"},
          {slope_top_category::kOther, "other"}}},
        {"TUNNEL", {{kPicked, "at the surface"}, {picked_out::kOther, "buried"}}},
        {"WATFAL", {{kConspicuous, "conspicuous"}, {kNotConspicuous, "not conspicuous"}}},
    };
    return meanings;
}

namespace {

// Navigation lines show their bearing, overhead pipelines their clearance, in place of a name.
std::string LineNameText(const RuleInput& input, const std::string& acronym) {
    // The bearing takes the place of OBJNAM altogether; a navigation line's own name is not put in
    // the label.
    if (acronym == "NAVLNE") return input.Text("ORIENT");
    // The prefix tells a clearance from a name or a bearing: where the text of VERCLR is 12, the
    // label reads "clr 12".
    if (acronym == "PIPOHD") return "clr " + input.Text("VERCLR");
    return input.Text("OBJNAM");
}

// A depth contour's VALDCO; none when it has none or one that is no number, for a contour of
// unknown depth must not be taken for one of 0 metres.
std::optional<double> ContourDepth(const RuleInput& input) { return FiniteNumber(input.Attribute("VALDCO")); }

}  // namespace

// Gathers what a line is drawn with from the helpers above. The acronym must be the class of the
// feature in the input, because label, category and depth are each chosen by it.
LineRow LineRowOf(const RuleInput& input, const std::string& acronym) {
    LineRow row;
    row.label = LineNameText(input, acronym);
    // Read for every class, so a navigation line or an overhead pipeline still carries its
    // national name although its label shows a value.
    row.nationalName = GetNationalAttributeValue(input.chart, input.feature, "NOBJNM");
    // Goes through the public function, so the category in a row is the one any direct caller gets
    // for the same feature.
    row.category = GetLineCategory(input, acronym);
    // Other classes keep the value LineRow starts with, even if they carry a VALDCO.
    if (acronym == "DEPCNT") row.valdco = ContourDepth(input);
    return row;
}

}  // namespace qorvel
