// Areas drawn filled (AREA_COMMON_A) and their FillType.
#include "portrayal/AreaRules.h"
#include "portrayal/LineAndAreaCodes.h"

namespace qorvel {

namespace {

// Membership in the fill table, held apart from the rules in kFillTypes. A class may stand here
// without rows there: AIRARE passes IsAreaCommonAClass and gets kUnnamed as its fill type. The
// classes that do have rows are all listed here, and a newly added one has to be as well.
const ClassSet kFillClasses = {
    "AIRARE", "ACHBRT", "BUAARE", "BUISGL", "CAUSWY", "CRANES", "DAMCON", "DOCARE", "DRYDOC", "FLODOC", "FORSTC",
    "GATCON", "HULKES", "ICEARE", "LAKARE", "LNDRGN", "LNDMRK", "LOKBSN", "MARCUL", "MORFAC", "OFSPLF", "PONTON",
    "PRCARE", "PYLONS", "RAPIDS", "RIVERS", "RUNWAY", "SNDWAV", "SEAARE", "SBDARE", "SLCONS", "SILTNK", "SLOGRD",
    "SMCFAC", "TSSLPT", "TSEZNE", "TSSCRS", "TSSRON", "TUNNEL", "VEGATN", "UNSARE"};

using namespace conspicuity;
using picked_out::kPicked;

// First row whose test holds gives the fill type; a class without rows gets 0.
const RuleTable<int> kFillTypes = {
    {
        {"CAUSWY", is("WATLEV", {"4"}), covering::kCoversAndUncovers},
        {"CAUSWY", always(), covering::kOther},
        {"LNDRGN", is("CATLND", {"2", "12"}), kPicked},
        {"LNDRGN", always(), picked_out::kOther},
        {"SBDARE", all_of({is("WATLEV", {"4"}), is("NATSUR", {"11", "14", "9"})}), seabed_fill::kRockCoversAndUncovers},
        {"SBDARE", all_of({is("WATLEV", {"3", "4"}), present("NATSUR")}), seabed_fill::kSurfaceSubmergedOrCovers},
        {"SBDARE", always(), seabed_fill::kNone},
        {"SLOGRD", all_of({is("CATSLO", {"1", "2", "3", "4", "5", "7"}), is("CONRAD", {"1"})}), kConspicuous},
        {"SLOGRD", is("CATSLO", {"6"}), kConspicuous},
        {"SLOGRD", always(), kUnnamed},
        {"TUNNEL", is("BURDEP", {"0"}), kPicked},
        {"TUNNEL", always(), picked_out::kNone},
        {"VEGATN", is("CATVEG", {"3", "4", "5", "6", "14", "15", "16", "17", "18", "19", "20", "22"}),
         vegetation_fill::kWood},
        {"VEGATN", is("CATVEG", {"21", "7"}), vegetation_fill::kMangroves},
        {"VEGATN", always(), vegetation_fill::kOther},
    },
    kUnnamed};

}  // namespace

bool IsAreaCommonAClass(const std::string& acronym) { return kFillClasses.Contains(acronym); }

// The acronym is not checked against kFillClasses, so a class outside the set gives kUnnamed just
// like a member without rows. Row order settles overlaps: SBDARE with WATLEV 4 and NATSUR 11
// passes the first two SBDARE tests and gets kRockCoversAndUncovers, while WATLEV 3 with the same
// NATSUR gets kSurfaceSubmergedOrCovers.
int GetAreaFillType(const RuleInput& input, const std::string& acronym) {
    return kFillTypes.Evaluate(acronym, input);
}

// A code can be read only together with its class: kPicked is marsh or swamp for LNDRGN but at the
// surface for TUNNEL. The codes that the rows of kFillTypes can give are listed here, so a row
// with a new code needs its text here too. Classes without rows have no entry.
const MeaningsByClass& AreaFillTypeMeanings() {
    static const MeaningsByClass meanings = {
        {"CAUSWY", {{covering::kCoversAndUncovers, "covers and uncovers"}, {covering::kOther, "other"}}},
        {"LNDRGN", {{kPicked, "marsh or swamp"}, {picked_out::kOther, "other"}}},
        {"SBDARE",
         {{seabed_fill::kRockCoversAndUncovers, "rock, lava or coral that covers and uncovers"},
          {seabed_fill::kSurfaceSubmergedOrCovers,
           "nature of surface given, always under water or covers and uncovers"},
          {seabed_fill::kNone, "other"}}},
        {"SLOGRD", {{kConspicuous, "conspicuous"}, {kUnnamed, "not conspicuous"}}},
        {"TUNNEL", {{kPicked, "at the surface"}, {picked_out::kNone, "buried"}}},
        {"VEGATN",
         {{vegetation_fill::kWood, "wood, bush or trees"},
          {vegetation_fill::kMangroves, "mangroves"},
          {vegetation_fill::kOther, "other"}}},
    };
    return meanings;
}

}  // namespace qorvel
