// Areas drawn by their outline (AREA_COMMON_L) and their LineType.
#include "portrayal/AreaRules.h"

namespace qorvel {

namespace {

const ClassSet kOutlineClasses = {
    "ADMARE", "AIRARE", "ACHBRT", "ACHARE", "BERTHS", "BRIDGE", "BUAARE", "BUISGL", "CAUSWY", "CANALS", "CBLARE",
    "CTNARE", "CTSARE", "CONZNE", "COSARE", "CONVYR", "CRANES", "CUSZNE", "DAMCON", "DOCARE", "DRGARE", "DRYDOC",
    "DYKCON", "DMPGRD", "DWRTPT", "EXEZNE", "FAIRWY", "FERYRT", "FLODOC", "FSHZNE", "FSHFAC", "FSHGRD", "FORSTC",
    "FRPARE", "GATCON", "GRIDRN", "HRBARE", "HULKES", "ICEARE", "ICNARE", "ISTZNE", "LAKARE", "LNDMRK", "LOKBSN",
    "LOGPON", "LOCMAG", "MARCUL", "MIPARE", "MORFAC", "OBSTRN", "OFSPLF", "OSPARE", "PILBOP", "PIPARE", "PONTON",
    "PRCARE", "PRDARE", "PYLONS", "RADRNG", "RECTRC", "RESARE", "RIVERS", "RUNWAY", "SNDWAV", "SBDARE", "SPLARE",
    "SLCONS", "SILTNK", "SLOGRD", "SMCFAC", "SUBTLN", "SWPARE", "TESARE", "TS_PRH", "TS_PNH", "TS_PAD", "TS_TIS",
    "T_HMON", "T_NHMN", "T_TIMS", "TUNNEL", "TWRTPT", "UNSARE", "VEGATN", "WATTUR", "WEDKLP", "TS_FEB"};

// First row whose test holds gives the line type; a class without rows gets 0.
const RuleTable<int> kLineTypes = {
    {
        {"AIRARE, BUISGL, CRANES, FORSTC, LNDMRK, SILTNK", is("CONVIS", {"1"}), 1},
        {"AIRARE, BUISGL, CRANES, FORSTC, LNDMRK, SILTNK", always(), 2},
        {"RUNWAY", is("CONVIS", {"1"}), 1},
        {"RUNWAY", always(), 0},
        {"CANALS, DOCARE", present("CONDTN"), 1},
        {"CANALS, DOCARE", always(), 2},
        {"CAUSWY", is("WATLEV", {"4"}), 1},
        {"CAUSWY", always(), 2},
        {"DAMCON", is("CATDAM", {"3"}), 1},
        {"DAMCON", always(), 2},
        {"DMPGRD", is("CATDPG", {"5"}), 1},
        {"DMPGRD", always(), 2},
        {"FERYRT", is("CATFRY", {"2"}), 1},
        {"FERYRT", always(), 2},
        {"PIPARE", is("PRODCT", {"1", "2"}), 1},
        {"PIPARE", always(), 2},
        {"PRDARE", all_of({is("CATPRA", {"5", "8", "9"}), is("CONVIS", {"1"})}), 1},
        {"PRDARE", always(), 2},
        {"TUNNEL", is("BURDEP", {"0"}), 1},
        {"TUNNEL", always(), 2},
        {"SLOGRD", all_of({is("CATSLO", {"1", "2", "3", "4", "5", "7"}), is("CONRAD", {"1"})}), 1},
        {"SLOGRD", is("CATSLO", {"6"}), 1},
        {"SLOGRD", always(), 0},
        {"OBSTRN", is("CATOBS", {"10"}), 1},
        {"OBSTRN", is("CATOBS", {"6"}), 4},
        {"OBSTRN", is("CATOBS", {"7"}), 2},
        {"OBSTRN", is("CATOBS", {"8"}), 3},
        {"OBSTRN", is("CATOBS", {"9"}), 2},
        {"OBSTRN", is("WATLEV", {"7"}), 1},
        {"OBSTRN", absent("WATLEV"), 4},
        {"OBSTRN", number_in("WATLEV", {1, 2}), 5},
        {"OBSTRN", number_in("WATLEV", {4}), 6},
        {"OBSTRN", always(), 7},
        {"TS_FEB", absent("ORIENT"), 1},
        {"TS_FEB", always(), 0},
    },
    0};

}  // namespace

bool IsAreaCommonLClass(const std::string& acronym) { return kOutlineClasses.Contains(acronym); }

int GetAreaLineType(const RuleInput& input, const std::string& acronym) {
    return kLineTypes.Evaluate(acronym, input);
}

}  // namespace qorvel
