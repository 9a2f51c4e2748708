// Areas drawn filled (AREA_COMMON_A) and their FillType.
#include "portrayal/AreaRules.h"

namespace qorvel {

namespace {

const ClassSet kFillClasses = {
    "AIRARE", "ACHBRT", "BUAARE", "BUISGL", "CAUSWY", "CRANES", "DAMCON", "DOCARE", "DRYDOC", "FLODOC", "FORSTC",
    "GATCON", "HULKES", "ICEARE", "LAKARE", "LNDRGN", "LNDMRK", "LOKBSN", "MARCUL", "MORFAC", "OFSPLF", "PONTON",
    "PRCARE", "PYLONS", "RAPIDS", "RIVERS", "RUNWAY", "SNDWAV", "SEAARE", "SBDARE", "SLCONS", "SILTNK", "SLOGRD",
    "SMCFAC", "TSSLPT", "TSEZNE", "TSSCRS", "TSSRON", "TUNNEL", "VEGATN", "UNSARE"};

// First row whose test holds gives the fill type; a class without rows gets 0.
const RuleTable<int> kFillTypes = {
    {
        {"CAUSWY", is("WATLEV", {"4"}), 1},
        {"CAUSWY", always(), 2},
        {"LNDRGN", is("CATLND", {"2", "12"}), 1},
        {"LNDRGN", always(), 2},
        {"SBDARE", all_of({is("WATLEV", {"4"}), is("NATSUR", {"11", "14", "9"})}), 1},
        {"SBDARE", all_of({is("WATLEV", {"3", "4"}), present("NATSUR")}), 2},
        {"SBDARE", always(), 0},
        {"SLOGRD", all_of({is("CATSLO", {"1", "2", "3", "4", "5", "7"}), is("CONRAD", {"1"})}), 1},
        {"SLOGRD", is("CATSLO", {"6"}), 1},
        {"SLOGRD", always(), 0},
        {"TUNNEL", is("BURDEP", {"0"}), 1},
        {"TUNNEL", always(), 0},
        {"VEGATN", is("CATVEG", {"3", "4", "5", "6", "14", "15", "16", "17", "18", "19", "20", "22"}), 1},
        {"VEGATN", is("CATVEG", {"21", "7"}), 2},
        {"VEGATN", always(), 3},
    },
    0};

}  // namespace

bool IsAreaCommonAClass(const std::string& acronym) { return kFillClasses.Contains(acronym); }

int GetAreaFillType(const RuleInput& input, const std::string& acronym) {
    return kFillTypes.Evaluate(acronym, input);
}

}  // namespace qorvel
