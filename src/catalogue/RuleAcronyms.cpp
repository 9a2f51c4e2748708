/*
 * Holds three fixed lists of acronyms: object classes, attributes, and the optional ones that a
 * catalogue may lack. Each function builds its list on the first call and hands out a reference to
 * that same list afterwards, so callers share one copy and pay for it once. A name that a rule
 * starts to look up has to be added here by hand, since nothing in this code derives the lists
 * from the rules.
 */
#include "catalogue/RuleAcronyms.h"

namespace qorvel {

const std::vector<std::string>& ObjectClassesTheRulesName() {
    // A function-local static is initialised once even when several threads make the first call,
    // and the reference to it stays valid between calls. The names form two runs, each in ASCII
    // order ('_' sorts after the capitals, so "M_COVR" follows "MORFAC"). The second run starts
    // over at "ARCSLN" after "WRECKS", so a binary search across the whole vector would not work.
    static const std::vector<std::string> names = {
        "ACHARE", "ACHBRT", "ADMARE", "AIRARE", "BCNCAR", "BCNISD", "BCNLAT", "BCNSAW", "BCNSPP", "BERTHS",
        "BOYCAR", "BOYINB", "BOYISD", "BOYLAT", "BOYSAW", "BOYSPP", "BRIDGE", "BUAARE", "BUISGL", "CANALS",
        "CAUSWY", "CBLARE", "CHKPNT", "COALNE", "CONVYR", "CONZNE", "COSARE", "CRANES", "CTNARE", "CTSARE",
        "CURENT", "CUSZNE", "DAMCON", "DAYMAR", "DEPARE", "DEPCNT", "DISMAR", "DMPGRD", "DOCARE", "DRGARE",
        "DRYDOC", "DWRTPT", "DYKCON", "EXEZNE", "FAIRWY", "FERYRT", "FLODOC", "FNCLNE", "FORSTC", "FRPARE",
        "FSHFAC", "FSHGRD", "FSHZNE", "GATCON", "GRIDRN", "HRBARE", "HRBFAC", "HULKES", "ICEARE", "ICNARE",
        "ISTZNE", "LAKARE", "LIGHTS", "LITFLT", "LITVES", "LNDARE", "LNDELV", "LNDMRK", "LNDRGN", "LOCMAG",
        "LOGPON", "LOKBSN", "MAGVAR", "MARCUL", "MIPARE", "MORFAC", "M_COVR", "NAVLNE", "NEWOBJ", "OBSTRN",
        "OFSPLF", "OSPARE", "PILBOP", "PIPARE", "PIPOHD", "PONTON", "PRCARE", "PRDARE", "PYLONS", "RADRNG",
        "RADSTA", "RAPIDS", "RCTLPT", "RDOCAL", "RECTRC", "RESARE", "RIVERS", "RUNWAY", "SBDARE", "SEAARE",
        "SILTNK", "SLCONS", "SLOGRD", "SLOTOP", "SMCFAC", "SNDWAV", "SOUNDG", "SPLARE", "SUBTLN", "SWPARE",
        "TESARE", "TIDEWY", "TOPMAR", "TSEZNE", "TSSCRS", "TSSLPT", "TSSRON", "TS_FEB", "TS_PAD", "TS_PNH",
        "TS_PRH", "TS_TIS", "TUNNEL", "TWRTPT", "T_HMON", "T_NHMN", "T_TIMS", "UNSARE", "UWTROC", "VEGATN",
        "WATFAL", "WATTUR", "WEDKLP", "WRECKS",
        // Named by the display categories alone.
        "ARCSLN", "ASLXIS", "CBLOHD", "DWRTCL", "FOGSIG", "PILPNT", "RADRFL", "RCRTCL", "RTPBCN", "TSELNE",
        "TSSBND",
    };
    return names;
}

const std::vector<std::string>& AttributesTheRulesName() {
    // Two ordered runs here as well: "DATEND" follows "WATLEV", so look names up by scanning or
    // copy them into a set.
    static const std::vector<std::string> names = {
        "BCNSHP", "BOYSHP", "BURDEP", "CATACH", "CATBRG", "CATCAM", "CATCHP", "CATCOA", "CATCON", "CATCOV",
        "CATDAM", "CATDIS", "CATDPG", "CATFIF", "CATFRY", "CATGAT", "CATHAF", "CATLAM", "CATLIT", "CATLMK",
        "CATLND", "CATMOR", "CATOBS", "CATPRA", "CATRAS", "CATREA", "CATSIL", "CATSLC", "CATSLO", "CATSPM",
        "CATTRK", "CATVEG", "CATWRK", "CAT_TS", "COLOUR", "COLPAT", "CONDTN", "CONRAD", "CONVIS", "CURVEL",
        "DRVAL1", "DRVAL2", "ELEVAT", "EXPSOU", "FUNCTN", "HEIGHT", "HUNITS", "INFORM", "LITCHR", "NATSUR",
        "NOBJNM", "OBJNAM", "ORIENT", "PRODCT", "QUAPOS", "QUASOU", "RESTRN", "SCAMIN", "SECTR1", "SECTR2",
        "SIGGRP", "SIGPER", "SYMINS", "TOPSHP", "TRAFIC", "VALDCO", "VALMAG", "VALNMR", "VALSOU", "VERCCL",
        "VERCLR", "VERCOP", "WATLEV",
        // The dates every displayed feature's row keeps.
        "DATEND", "DATSTA", "PEREND", "PERSTA",
    };
    return names;
}

const std::vector<std::string>& OptionalAcronymsTheRulesName() {
    // The annotation class and its text attribute of some producers' catalogues.
    static const std::vector<std::string> names = {"ANNOTA", "ANTXT1"};
    return names;
}

}  // namespace qorvel
