// Areas marked by a symbol at their centre (AREA_COMMON_M) and their first marker name.
#include "portrayal/AreaRules.h"
#include "portrayal/SharedRules.h"

namespace qorvel {

namespace {

// A class listed here without rows in kMarkerNames1, such as CBLARE or TSSLPT, gets an empty first
// name. That differs from a class missing here, for which MarkerRowOf puts kUnknownObjectMarker.
const ClassSet kMarkerClasses = {
    "ACHARE", "BRIDGE", "BERTHS", "CBLARE", "CTNARE", "CRANES", "CTSARE", "CHKPNT", "CONVYR", "DMPGRD", "DWRTPT",
    "FAIRWY", "FERYRT", "FSHFAC", "FSHGRD", "GATCON", "HRBFAC", "ICNARE", "ISTZNE", "LOCMAG", "MAGVAR", "MARCUL",
    "MIPARE", "OBSTRN", "OSPARE", "PILBOP", "PIPARE", "PRCARE", "PRDARE", "RECTRC", "RCTLPT", "RESARE", "SPLARE",
    "SMCFAC", "SUBTLN", "SWPARE", "TESARE", "TS_PRH", "TS_PNH", "TS_PAD", "TS_TIS", "T_HMON", "T_NHMN", "T_TIMS",
    "TIDEWY", "TSSCRS", "TSSLPT", "TSSRON", "TWRTPT", "WATTUR", "WEDKLP", "TS_FEB"};

// Stands above kMarkerNames1 because objects at namespace scope in one file are initialised in
// order, and the table's rows are built from it. An area whose TRAFIC is absent passes neither
// this test nor kTwoWay and falls through to a later row: DWRTPT with ORIENT but no TRAFIC gets
// TWRTPT52.
const Condition kOneWay = is("TRAFIC", {"1", "2", "3"});
// For RECTRC the row for a missing ORIENT comes first, so the rows using this test apply to
// oriented tracks only. With ORIENT and TRAFIC 4, CATTRK 1 gives RECTRC56, and a missing CATTRK
// gives RECTRC55.
const Condition kTwoWay = is("TRAFIC", {"4"});

// First row whose test holds gives the name; a class without rows gets no symbol.
const RuleTable<std::string> kMarkerNames1 = {
    {
        {"ACHARE", is("CATACH", {"8"}), "ACHARE02"},
        {"ACHARE", always(), "ACHARE51"},
        {"BRIDGE", is("CATBRG", {"2", "3", "4", "5", "7", "8"}), "BRIDGE01"},
        {"BRIDGE", always(), ""},
        {"CONVYR", is("CONRAD", {"1", "3"}), "RACNSP01"},
        {"CONVYR", always(), ""},
        {"DMPGRD", is("CATDPG", {"5"}), ""},
        {"DMPGRD", always(), "INFARE51"},
        {"DWRTPT", all_of({present("ORIENT"), kOneWay}), "TSSLPT51"},
        {"DWRTPT", all_of({present("ORIENT"), kTwoWay}), "DWRUTE51"},
        {"DWRTPT", always(), "TWRTPT52"},
        {"FAIRWY", all_of({present("ORIENT"), kOneWay}), "FAIRWY51"},
        {"FAIRWY", all_of({present("ORIENT"), kTwoWay}), "FAIRWY52"},
        {"FAIRWY", always(), ""},
        {"FERYRT", is("CATFRY", {"2"}), "FRYARE52"},
        {"FERYRT", always(), "FRYARE51"},
        {"FSHFAC", is("CATFIF", {"1"}), "FSHFAC03"},
        {"FSHFAC", always(), "FSHFAC02"},
        {"GATCON", is("CATGAT", {"4"}), "GATCON03"},
        {"GATCON", always(), "GATCON04"},
        {"HRBFAC", is("CATHAF", {"1"}), "ROLROL01"},
        {"HRBFAC", is("CATHAF", {"4"}), "HRBFAC09"},
        {"HRBFAC", is("CATHAF", {"5"}), "SMCFAC02"},
        {"HRBFAC", always(), "CHINFO07"},
        {"OBSTRN", is("CATOBS", {"10"}), "FLTHAZ02"},
        {"OBSTRN", is("CATOBS", {"6"}), GetObstructionMarker},
        {"OBSTRN", is("CATOBS", {"7"}), "FOULGND1"},
        {"OBSTRN", is("CATOBS", {"8"}), "FLTHAZ02"},
        {"OBSTRN", is("CATOBS", {"9"}), "ACHARE02"},
        {"OBSTRN", is("WATLEV", {"7"}), "FLTHAZ02"},
        {"OBSTRN", always(), GetObstructionMarker},
        {"PRDARE", all_of({is("CATPRA", {"5"}), is("CONVIS", {"1"})}), "RFNERY11"},
        {"PRDARE", all_of({is("CATPRA", {"8"}), is("CONVIS", {"1"})}), "TNKFRM11"},
        {"PRDARE", all_of({is("CATPRA", {"9"}), is("CONVIS", {"1"})}), "WNDFRM61"},
        {"PRDARE", is("CATPRA", {"1"}), "QUARRY01"},
        {"PRDARE", is("CATPRA", {"5"}), "RFNERY01"},
        {"PRDARE", is("CATPRA", {"6"}), "TMBYRD01"},
        {"PRDARE", is("CATPRA", {"8"}), "TNKFRM01"},
        {"PRDARE", is("CATPRA", {"9"}), "WNDFRM51"},
        {"PRDARE", always(), ""},
        {"RECTRC", absent("ORIENT"), "RECDEF51"},
        {"RECTRC", all_of({is("CATTRK", {"1"}), kOneWay}), "RECTRC58"},
        {"RECTRC", all_of({is("CATTRK", {"1"}), kTwoWay}), "RECTRC56"},
        {"RECTRC", all_of({is("CATTRK", {"2"}), kOneWay}), "RECTRC57"},
        {"RECTRC", all_of({is("CATTRK", {"2"}), kTwoWay}), "RECTRC55"},
        {"RECTRC", kOneWay, "RECTRC57"},
        {"RECTRC", kTwoWay, "RECTRC55"},
        {"RECTRC", always(), "RECDEF51"},
        {"RCTLPT", present("ORIENT"), "RCTLPT52"},
        {"RCTLPT", always(), "RTLDEF51"},
        {"TWRTPT", all_of({present("ORIENT"), kOneWay}), "TWRTPT53"},
        {"TWRTPT", all_of({present("ORIENT"), kTwoWay}), "TWRTPT52"},
        {"TWRTPT", always(), "TWRDEF51"},
        {"TS_FEB", all_of({present("ORIENT"), is("CAT_TS", {"1"})}), "FLDSTR01"},
        {"TS_FEB", all_of({present("ORIENT"), is("CAT_TS", {"2"})}), "EBBSTR01"},
        {"TS_FEB", all_of({present("ORIENT"), is("CAT_TS", {"3"})}), "CURENT01"},
        {"TS_FEB", always(), "CURDEF01"},
    },
    ""};

}  // namespace

// The extern declaration in AreaRules.h gives this constant external linkage; without that include
// a const pointer at namespace scope would be local to this file and other files could not link to
// it.
const char* const kUnknownObjectMarker = "QUESMRK1";

// MarkerRowOf asks this before GetAreaMarkerName1, since an empty name from the table cannot tell
// a known class without a symbol from an unknown class.
bool IsAreaCommonMClass(const std::string& acronym) { return kMarkerClasses.Contains(acronym); }

// Narrower rows have to stay above wider ones: PRDARE with CATPRA 5 and CONVIS 1 gets RFNERY11,
// and would get RFNERY01 if the plain CATPRA 5 row came first. For OBSTRN the CATOBS rows come
// before WATLEV, so CATOBS 6 with WATLEV 7 goes to GetObstructionMarker and not to FLTHAZ02. An
// empty result means no first symbol, whether it comes from a row, as for a BRIDGE with no listed
// CATBRG, or from the table's default.
std::string GetAreaMarkerName1(const RuleInput& input, const std::string& acronym) {
    return kMarkerNames1.Evaluate(acronym, input);
}

}  // namespace qorvel
