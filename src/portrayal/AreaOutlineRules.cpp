// Areas drawn by their outline (AREA_COMMON_L) and their LineType.
#include "portrayal/AreaRules.h"
#include "portrayal/LineAndAreaCodes.h"

namespace qorvel {

namespace {

// Independent of the fill and marker sets: AIRARE is in this one and in kFillClasses, ADMARE is
// here but not there, and SEAARE is there but not here. Members without rows in kLineTypes, such
// as COSARE, get kUnnamed as their line type.
const ClassSet kOutlineClasses = {
    "ADMARE", "AIRARE", "ACHBRT", "ACHARE", "BERTHS", "BRIDGE", "BUAARE", "BUISGL", "CAUSWY", "CANALS", "CBLARE",
    "CTNARE", "CTSARE", "CONZNE", "COSARE", "CONVYR", "CRANES", "CUSZNE", "DAMCON", "DOCARE", "DRGARE", "DRYDOC",
    "DYKCON", "DMPGRD", "DWRTPT", "EXEZNE", "FAIRWY", "FERYRT", "FLODOC", "FSHZNE", "FSHFAC", "FSHGRD", "FORSTC",
    "FRPARE", "GATCON", "GRIDRN", "HRBARE", "HULKES", "ICEARE", "ICNARE", "ISTZNE", "LAKARE", "LNDMRK", "LOKBSN",
    "LOGPON", "LOCMAG", "MARCUL", "MIPARE", "MORFAC", "OBSTRN", "OFSPLF", "OSPARE", "PILBOP", "PIPARE", "PONTON",
    "PRCARE", "PRDARE", "PYLONS", "RADRNG", "RECTRC", "RESARE", "RIVERS", "RUNWAY", "SNDWAV", "SBDARE", "SPLARE",
    "SLCONS", "SILTNK", "SLOGRD", "SMCFAC", "SUBTLN", "SWPARE", "TESARE", "TS_PRH", "TS_PNH", "TS_PAD", "TS_TIS",
    "T_HMON", "T_NHMN", "T_TIMS", "TUNNEL", "TWRTPT", "UNSARE", "VEGATN", "WATTUR", "WEDKLP", "TS_FEB"};

using namespace conspicuity;
using picked_out::kPicked;

// First row whose test holds gives the line type; a class without rows gets 0.
const RuleTable<int> kLineTypes = {
    {
        {"AIRARE, BUISGL, CRANES, FORSTC, LNDMRK, SILTNK", is("CONVIS", {"1"}), kConspicuous},
        {"AIRARE, BUISGL, CRANES, FORSTC, LNDMRK, SILTNK", always(), kNotConspicuous},
        {"RUNWAY", is("CONVIS", {"1"}), kConspicuous},
        {"RUNWAY", always(), kUnnamed},
        {"CANALS, DOCARE", present("CONDTN"), kPicked},
        {"CANALS, DOCARE", always(), picked_out::kOther},
        {"CAUSWY", is("WATLEV", {"4"}), covering::kCoversAndUncovers},
        {"CAUSWY", always(), covering::kOther},
        {"DAMCON", is("CATDAM", {"3"}), kPicked},
        {"DAMCON", always(), picked_out::kOther},
        {"DMPGRD", is("CATDPG", {"5"}), kPicked},
        {"DMPGRD", always(), picked_out::kOther},
        {"FERYRT", is("CATFRY", {"2"}), kPicked},
        {"FERYRT", always(), picked_out::kOther},
        {"PIPARE", is("PRODCT", {"1", "2"}), kPicked},
        {"PIPARE", always(), picked_out::kOther},
        {"PRDARE", all_of({is("CATPRA", {"5", "8", "9"}), is("CONVIS", {"1"})}), kPicked},
        {"PRDARE", always(), picked_out::kOther},
        {"TUNNEL", is("BURDEP", {"0"}), kPicked},
        {"TUNNEL", always(), picked_out::kOther},
        {"SLOGRD", all_of({is("CATSLO", {"1", "2", "3", "4", "5", "7"}), is("CONRAD", {"1"})}), kConspicuous},
        {"SLOGRD", is("CATSLO", {"6"}), kConspicuous},
        {"SLOGRD", always(), kUnnamed},
        {"OBSTRN", is("CATOBS", {"10"}), obstruction_outline::kBoomOrFloating},
        {"OBSTRN", is("CATOBS", {"6"}), obstruction_outline::kFoulAreaOrLevelUnknown},
        {"OBSTRN", is("CATOBS", {"7"}), obstruction_outline::kFoulGroundOrGroundTackle},
        {"OBSTRN", is("CATOBS", {"8"}), obstruction_outline::kIceBoom},
        {"OBSTRN", is("CATOBS", {"9"}), obstruction_outline::kFoulGroundOrGroundTackle},
        {"OBSTRN", is("WATLEV", {"7"}), obstruction_outline::kBoomOrFloating},
        {"OBSTRN", absent("WATLEV"), obstruction_outline::kFoulAreaOrLevelUnknown},
        {"OBSTRN", number_in("WATLEV", {1, 2}), obstruction_outline::kDries},
        {"OBSTRN", number_in("WATLEV", {4}), obstruction_outline::kCoversAndUncovers},
        {"OBSTRN", always(), obstruction_outline::kOther},
        {"TS_FEB", absent("ORIENT"), kPicked},
        {"TS_FEB", always(), kUnnamed},
    },
    kUnnamed};

}  // namespace

// Tells only whether the class belongs to the outline table. GetAreaLineType does not repeat this
// check and gives kUnnamed for a class outside the set.
bool IsAreaCommonLClass(const std::string& acronym) { return kOutlineClasses.Contains(acronym); }

// For OBSTRN the CATOBS rows take precedence over WATLEV: CATOBS 7 with WATLEV 4 gives
// kFoulGroundOrGroundTackle, while WATLEV 4 without CATOBS gives kCoversAndUncovers. A missing
// WATLEV is caught before the number tests and gives kFoulAreaOrLevelUnknown; WATLEV 3 passes none
// of them and ends at kOther. ObstructionFillType in AreaRows.cpp ranks the same two attributes in
// the same way but returns codes of its own, so a change of precedence here has to be weighed
// there too.
int GetAreaLineType(const RuleInput& input, const std::string& acronym) {
    return kLineTypes.Evaluate(acronym, input);
}

// Codes here are not interchangeable with those of AreaFillTypeMeanings, even for one class: a
// buried TUNNEL is picked_out::kOther as an outline and picked_out::kNone as a fill. A class
// without rows in kLineTypes has no entry, so a lookup has to allow for a miss.
const MeaningsByClass& AreaLineTypeMeanings() {
    // The six classes that use this list share one pair of rows in kLineTypes. RUNWAY has to stay
    // apart, because its fallback row gives kUnnamed where theirs gives kNotConspicuous. The list
    // stands before the map because the map's initialiser reads it.
    const std::vector<CategoryMeaning> byConspicuity = {{kConspicuous, "conspicuous"},
                                                        {kNotConspicuous, "not conspicuous"}};
    // Keyed by single classes, whereas a row of kLineTypes can name several at once: the CANALS,
    // DOCARE rows need two entries here. A class added to such a row, or a row with a new code,
    // needs its text added here by hand, as nothing ties the two tables together.
    static const MeaningsByClass meanings = {
        {"AIRARE", byConspicuity},
        {"BUISGL", byConspicuity},
        {"CRANES", byConspicuity},
        {"FORSTC", byConspicuity},
        {"LNDMRK", byConspicuity},
        {"SILTNK", byConspicuity},
        {"RUNWAY", {{kConspicuous, "conspicuous"}, {kUnnamed, "not conspicuous"}}},
        {"CANALS", {{kPicked, "under construction, ruined or planned"}, {picked_out::kOther, "no condition given"}}},
        {"DOCARE", {{kPicked, "under construction, ruined or planned"}, {picked_out::kOther, "no condition given"}}},
        {"CAUSWY", {{covering::kCoversAndUncovers, "covers and uncovers"}, {covering::kOther, "other"}}},
        {"DAMCON", {{kPicked, "flood barrage"}, {picked_out::kOther, "weir, dam or other"}}},
        {"DMPGRD", {{kPicked, "spoil ground"}, {picked_out::kOther, "other dumping ground"}}},
        {"FERYRT", {{kPicked, "cable ferry"}, {picked_out::kOther, "other ferry"}}},
        {"PIPARE", {{kPicked, "oil or gas"}, {picked_out::kOther, "other"}}},
        {"PRDARE",
         {{kPicked, "conspicuous refinery, tank farm or wind farm"}, {picked_out::kOther, "other"}}},
        {"TUNNEL", {{kPicked, "at the surface"}, {picked_out::kOther, "buried"}}},
        {"SLOGRD", {{kConspicuous, "conspicuous"}, {kUnnamed, "not conspicuous"}}},
        {"OBSTRN",
         {{obstruction_outline::kBoomOrFloating, "boom or floating"},
          {obstruction_outline::kFoulGroundOrGroundTackle, "foul ground or ground tackle"},
          {obstruction_outline::kIceBoom, "ice boom"},
          {obstruction_outline::kFoulAreaOrLevelUnknown, "foul area, or water level unknown"},
          {obstruction_outline::kDries, "dries"},
          {obstruction_outline::kCoversAndUncovers, "covers and uncovers"},
          {obstruction_outline::kOther, "other"}}},
        {"TS_FEB", {{kPicked, "no orientation"}, {kUnnamed, "oriented"}}},
    };
    // The map is a static local, built on the first call, so the reference stays valid after the
    // function returns.
    return meanings;
}

}  // namespace qorvel
