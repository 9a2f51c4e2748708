/*
 * Checks how a feature's attributes become what is drawn: a category number first, then the label
 * and values of its display row. Most tests are tables of class, attributes and expected result,
 * run through a RuleBench that makes the feature and the input the rules take. The category rules
 * are tested directly, and the row tests then check what LineRowOf and IconRowOf add to them.
 * Further tests hold the categories against the tables that name them, so that numbers and names
 * stay in step. Topmarks also depend on other features at the same position, so their tests fill a
 * chart before asking for a category.
 */
#include "catalogue/AttributeNumbers.h"
#include "portrayal/DangerCategories.h"
#include "portrayal/DisplayRows.h"
#include "portrayal/LightCategories.h"
#include "portrayal/LightDescription.h"
#include "portrayal/LightColours.h"
#include "portrayal/PointRules.h"

#include "RuleTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>
#include <stdexcept>

namespace qorvel {
namespace {

using testing::Attributes;
using testing::RuleBench;
using testing::RuleCase;

// Pins the category numbers themselves. A class without a line category gives 0, as BRIDGE does
// even with CONVIS 1, whereas the point rules answer -1 for a class without a rule.
TEST(LineRules, Categories) {
    // Neighbouring rows show which attribute is looked at first. OBSTRN with VALSOU 25 gives 4
    // under CATOBS 6 but 1 under CATOBS 8, so that category settles the matter before the
    // sounding. For SLCONS, QUAPOS 9 gives 1 while QUAPOS 10 is passed over and CONDTN 3 decides,
    // giving 5. QUAPOS "4,5" shows that a list of values is accepted too.
    const std::vector<RuleCase<int>> cases = {
        {"FNCLNE", {{"CONVIS", "2"}}, 2},
        {"FNCLNE", {{"CONVIS", "1"}}, 1},
        {"MORFAC", {}, 2},
        {"FSHFAC", {{"CATFIF", "1"}}, 1},
        {"COALNE", {{"CATCOA", "7"}}, 1},
        {"COALNE", {}, 2},
        {"CONVYR", {}, 1},
        {"FERYRT", {{"CATFRY", "1"}}, 1},
        {"FERYRT", {{"CATFRY", "2"}}, 2},
        {"OBSTRN", {{"CATOBS", "6"}, {"VALSOU", "25"}}, 4},
        {"OBSTRN", {{"CATOBS", "6"}}, 3},
        {"OBSTRN", {{"CATOBS", "8"}, {"VALSOU", "25"}}, 1},
        {"OBSTRN", {{"WATLEV", "7"}}, 1},
        {"RECTRC", {}, 5},
        {"RECTRC", {{"CATTRK", "3"}, {"TRAFIC", "4"}}, 4},
        {"RECTRC", {{"CATTRK", "1"}, {"TRAFIC", "2"}}, 1},
        {"SLCONS", {{"QUAPOS", "10"}, {"CONDTN", "3"}}, 5},
        {"SLCONS", {{"QUAPOS", "9"}}, 1},
        {"SLCONS", {{"QUAPOS", "4,5"}}, 1},
        {"SLCONS", {{"CATSLC", "16"}, {"WATLEV", "2"}}, 2},
        {"SLCONS", {{"WATLEV", "4"}}, 4},
        {"SLOTOP", {{"CATSLO", "2"}, {"CONRAD", "2"}, {"CONVIS", "1"}}, 2},
        {"SLOTOP", {{"CATSLO", "6"}, {"CONVIS", "1"}}, 1},
        {"SLOTOP", {}, 3},
        {"TUNNEL", {{"BURDEP", "0"}}, 1},
        {"WATFAL", {}, 2},
        {"BRIDGE", {{"CONVIS", "1"}}, 0},
        {"NAVLNE", {}, 0},
    };
    RuleBench bench;
    for (const auto& c : cases) {
        const LineFeature f = bench.Make<LineFeature>(c.attributes);
        EXPECT_EQ(GetLineCategory(bench.Input(f), c.acronym), c.expected)
            << c.acronym << " " << ::testing::PrintToString(c.attributes);
    }
}

// One table for every point family: (class, attributes, category).
TEST(PointRules, IconCategories) {
    // Rows that differ in one attribute show what decides. For LIGHTS with COLOUR 3, VALNMR 9.9
    // gives 2 and VALNMR 10 gives 101, so 10 itself belongs to the longer range. Two sector limits
    // with COLOUR 11 give 203 with or without VALNMR 20, while SECTR1 alone leaves 1. The kind of
    // light comes before the sector: CATLIT 8 with both limits gives 6. For OBSTRN, CATOBS 7 is
    // likewise taken before VALSOU 25 and gives 4, where the sounding alone gives 11.
    const std::vector<RuleCase<int>> cases = {
        // no rule
        {"ACHBRT", {}, -1},
        {"BCNCA", {}, -1},
        {"SOUNDG", {}, -1},
        // beacons
        {"BCNCAR", {{"BCNSHP", "3"}, {"COLOUR", "2,6,2"}}, 12},
        {"BCNCAR", {{"BCNSHP", "1"}, {"COLOUR", "2,6,2"}}, 5},
        {"BCNCAR", {}, 2},
        {"BCNCAR", {{"BCNSHP", "7"}}, 1},
        {"BCNISD", {{"BCNSHP", "3"}, {"COLOUR", "2,3,2"}}, 6},
        {"BCNISD", {{"BCNSHP", "4"}}, 4},
        {"BCNLAT", {{"BCNSHP", "3"}, {"CATLAM", "4"}, {"COLPAT", "1"}, {"COLOUR", "3,4,3"}}, 29},
        {"BCNLAT", {{"BCNSHP", "3"}, {"CATLAM", "4"}, {"COLOUR", "3,4,3"}}, 21},
        {"BCNLAT", {{"COLOUR", "4"}}, 12},
        {"BCNLAT", {}, 10},
        {"BCNLAT", {{"BCNSHP", "5"}, {"CATLAM", "1"}, {"COLOUR", "4"}}, 15},
        {"BCNLAT", {{"BCNSHP", "5"}, {"CATLAM", "1"}, {"COLOUR", "3"}}, 10},
        {"BCNLAT", {{"BCNSHP", "6"}, {"CONVIS", "1"}}, 32},
        {"BCNSPP", {{"CATSPM", "18"}, {"COLOUR", "6"}}, 35},
        {"BCNSPP", {{"CATSPM", "18"}}, 34},
        {"BCNSPP", {{"BCNSHP", "6"}, {"CONVIS", "1"}}, 33},
        {"BCNSPP", {{"BCNSHP", "6"}}, 32},
        {"BCNSPP", {}, 1},
        {"BCNSAW", {{"COLOUR", "3,1"}, {"BCNSHP", "1"}}, 5},
        {"BCNSAW", {}, 2},
        // buoys, light floats, light vessels
        {"BOYCAR", {{"BOYSHP", "4"}, {"CATCAM", "2"}}, 16},
        {"BOYCAR", {{"BOYSHP", "4"}, {"COLOUR", "6,2"}, {"CATCAM", "2"}}, 15},
        {"BOYCAR", {{"BOYSHP", "8"}}, 23},
        {"BOYCAR", {}, 12},
        {"BOYINB", {{"BOYSHP", "7"}, {"COLOUR", "6"}}, 3},
        {"BOYINB", {{"BOYSHP", "7"}, {"COLOUR", "1"}}, 2},
        {"BOYISD", {{"BOYSHP", "4"}, {"COLOUR", "2,3"}}, 9},
        {"BOYISD", {{"BOYSHP", "1"}, {"COLOUR", "1,11"}}, 4},
        {"BOYISD", {{"BOYSHP", "1"}, {"COLOUR", "1,11"}, {"COLPAT", "1"}}, 6},
        {"BOYLAT", {{"COLOUR", "3"}, {"CATLAM", "2"}}, 24},
        {"BOYLAT", {{"BOYSHP", "7"}}, 38},
        {"BOYLAT", {}, 22},
        {"BOYLAT", {{"BOYSHP", "2"}, {"CATLAM", "7"}, {"COLOUR", "3,1,3,1"}}, 11},
        {"BOYSAW", {{"BOYSHP", "4"}, {"COLOUR", "3"}}, 4},
        {"BOYSAW", {}, 1},
        {"BOYSPP", {{"BOYSHP", "2"}, {"INFORM", "white/orange"}}, 12},
        {"BOYSPP", {{"BOYSHP", "2"}, {"COLOUR", "4"}, {"INFORM", "white/orange"}}, 6},
        {"BOYSPP", {{"CATSPM", "15"}}, 46},
        {"BOYSPP", {{"COLOUR", "6"}}, 40},
        {"BOYSPP", {}, 25},
        {"LITFLT", {{"COLOUR", "3"}}, 1},
        {"LITFLT", {{"COLOUR", "3,1"}}, 2},
        {"LITVES", {{"COLOUR", "3"}}, 2},
        // daymarks
        {"DAYMAR", {{"TOPSHP", "12"}, {"COLPAT", "6,4"}, {"COLOUR", "1,1,2,1"}}, 66},
        {"DAYMAR", {{"TOPSHP", "20"}}, 114},
        {"DAYMAR", {{"TOPSHP", "3"}}, 8},
        {"DAYMAR", {{"TOPSHP", "7"}}, 107},
        {"DAYMAR", {}, 1},
        {"DAYMAR", {{"TOPSHP", "19"}, {"COLPAT", "6,1"}, {"COLOUR", "4,4,3"}}, 46},
        {"DAYMAR", {{"TOPSHP", "19"}, {"COLPAT", "6,1"}, {"COLOUR", "4,3,4"}}, 46},
        // topmarks not on a floating aid (no aids in this chart)
        {"TOPMAR", {{"TOPSHP", "12"}, {"COLPAT", "6"}, {"COLOUR", "1,11"}}, 42},
        {"TOPMAR", {{"TOPSHP", "12"}, {"COLOUR", "1"}}, 49},
        {"TOPMAR", {{"TOPSHP", "20"}}, 73},
        {"TOPMAR", {{"COLOUR", "3"}, {"INFORM", "triangle, point up|TR"}}, 46},
        {"TOPMAR", {{"COLOUR", "3"}, {"INFORM", "cone"}}, 39},
        {"TOPMAR", {{"COLOUR", "4"}, {"INFORM", "square|SG"}}, 48},
        {"TOPMAR", {{"TOPSHP", "1"}, {"COLOUR", "3"}}, 21},
        {"TOPMAR", {}, 1},
        {"TOPMAR", {{"TOPSHP", "40"}}, 1},
        {"TOPMAR", {{"TOPSHP", "6"}}, 68},
        {"TOPMAR", {{"TOPSHP", "3"}, {"COLPAT", "1"}, {"COLOUR", "3,4"}}, 27},
        // lights
        {"LIGHTS", {{"CATLIT", "1,9"}}, 5},
        {"LIGHTS", {{"CATLIT", "8"}, {"SECTR1", "45"}, {"SECTR2", "90"}}, 6},
        {"LIGHTS", {{"CATLIT", "4"}, {"COLOUR", "3"}}, 2},
        {"LIGHTS", {{"COLOUR", "3"}}, 2},
        {"LIGHTS", {{"COLOUR", "3"}, {"VALNMR", "10"}}, 101},
        {"LIGHTS", {{"COLOUR", "3"}, {"VALNMR", "9.9"}}, 2},
        {"LIGHTS", {}, 1},
        {"LIGHTS", {{"VALNMR", "12"}}, 104},
        {"LIGHTS", {{"SECTR1", "1"}, {"SECTR2", "2"}}, 204},
        {"LIGHTS", {{"COLOUR", "1,3"}}, 2},
        {"LIGHTS", {{"COLOUR", "3,4"}}, 1},
        {"LIGHTS", {{"COLOUR", "1,3,4"}}, 1},
        {"LIGHTS", {{"COLOUR", "9"}}, 4},
        {"LIGHTS", {{"SECTR1", "45"}, {"SECTR2", "120"}, {"COLOUR", "11"}}, 203},
        {"LIGHTS", {{"SECTR1", "45"}, {"SECTR2", "120"}, {"COLOUR", "11"}, {"VALNMR", "20"}}, 203},
        {"LIGHTS", {{"SECTR1", "45"}, {"SECTR2", "120"}, {"COLOUR", "9"}}, 204},
        {"LIGHTS", {{"SECTR1", "45"}, {"COLOUR", "11"}}, 1},  // not a sector light: orange counts as other
        // landmarks
        {"LNDMRK", {{"CATLMK", "17"}, {"COLPAT", "1"}, {"FUNCTN", "33"}, {"COLOUR", "1,2,1"}}, 30},
        {"LNDMRK", {{"CATLMK", "17"}, {"FUNCTN", "33"}}, 23},
        {"LNDMRK", {{"CATLMK", "17"}, {"FUNCTN", "33"}, {"CONVIS", "1"}}, 24},
        {"LNDMRK", {{"CATLMK", "2"}, {"CONVIS", "1"}}, 20},
        {"LNDMRK", {}, 19},
        // dangers
        {"OBSTRN", {{"CATOBS", "7"}, {"VALSOU", "25"}}, 4},
        {"OBSTRN", {{"VALSOU", "25"}}, 11},
        {"OBSTRN", {{"VALSOU", "5"}}, 9},
        {"OBSTRN", {{"VALSOU", "5"}, {"WATLEV", "2"}}, 13},
        {"OBSTRN", {{"VALSOU", "20"}, {"WATLEV", "6"}}, 10},
        {"OBSTRN", {{"WATLEV", "4"}}, 7},
        {"OBSTRN", {}, 6},
        {"UWTROC", {{"VALSOU", "3"}, {"WATLEV", "4"}}, 6},
        {"UWTROC", {{"VALSOU", "30"}}, 2},
        {"UWTROC", {{"WATLEV", "2"}}, 3},
        {"UWTROC", {}, 6},
        {"UWTROC", {{"VALSOU", "1000000"}, {"WATLEV", "3"}}, 4},
        {"UWTROC", {{"EXPSOU", "1"}, {"WATLEV", "3"}}, 5},
        {"WRECKS", {{"CATWRK", "3"}, {"VALSOU", "2"}}, 1},
        {"WRECKS", {{"VALSOU", "12"}}, 3},
        {"WRECKS", {{"VALSOU", "35"}}, 4},
        {"WRECKS", {{"VALSOU", "12"}, {"QUASOU", "7"}}, 8},
        {"WRECKS", {{"VALSOU", "12"}, {"QUASOU", "2,7"}}, 8},
        {"WRECKS", {{"CATWRK", "2"}, {"WATLEV", "3"}}, 7},
        {"WRECKS", {{"CATWRK", "1"}, {"WATLEV", "3"}}, 6},
        {"WRECKS", {{"CATWRK", "4"}, {"WATLEV", "1"}}, 5},
        {"WRECKS", {{"CATWRK", "1"}}, 0},
        {"WRECKS", {{"WATLEV", "7"}}, 2},
        // other point classes
        {"DAMCON", {}, -1},
        {"DAMCON", {{"CATDAM", "3"}}, 3},
        {"BUISGL", {{"FUNCTN", "33"}, {"CONVIS", "1"}}, 9},
        {"BUISGL", {{"FUNCTN", "35"}, {"CONVIS", "1"}}, 11},
        {"BUISGL", {{"CONVIS", "1"}}, 8},
        {"BUISGL", {}, 0},
        {"SLCONS", {{"CATSLC", "4,1"}}, 1},
        {"SLCONS", {{"CATSLC", "4"}}, 4},
        {"RDOCAL", {{"TRAFIC", "4"}}, 1},
        {"RDOCAL", {{"TRAFIC", "4"}, {"ORIENT", "10"}}, 3},
        {"RDOCAL", {{"TRAFIC", "2"}, {"ORIENT", "10"}}, 2},
        {"RCTLPT", {}, 2},
        {"RCTLPT", {{"ORIENT", "270"}}, 1},
        {"TS_FEB", {{"CAT_TS", "2"}, {"ORIENT", "5"}}, 3},
        {"TS_FEB", {{"CAT_TS", "2"}}, 1},
        {"SILTNK", {{"CATSIL", "3"}, {"CONVIS", "1"}}, 7},
        {"SILTNK", {{"CATSIL", "9"}, {"CONVIS", "1"}}, 4},
        {"SILTNK", {}, 3},
        {"MORFAC", {{"CATMOR", "7"}, {"BOYSHP", "1"}}, 3},
        {"MORFAC", {}, 4},
        {"CHKPNT", {{"CATCHP", "2"}}, 1},
        {"CURENT", {{"ORIENT", "1"}}, 1},
        {"CURENT", {}, 0},
        {"DISMAR", {{"CATDIS", "3"}, {"HUNITS", "4"}}, 1},
        {"FSHFAC", {{"CATFIF", "3"}}, 1},
        {"HRBFAC", {{"CATHAF", "5"}}, 4},
        {"NEWOBJ", {{"SYMINS", "X"}}, 1},
        {"PRDARE", {{"CATPRA", "9"}, {"CONVIS", "1"}}, 3},
        {"RADSTA", {}, 1},
        {"VEGATN", {{"CATVEG", "13"}}, 1},
        {"VEGATN", {{"CATVEG", "21"}}, 2},
        {"VEGATN", {}, 0},
    };
    RuleBench bench;
    // List attributes are searched and not compared as whole texts: WRECKS with QUASOU "2,7" gives
    // 8 just as "7" does, and SLCONS with CATSLC "4,1" gives 1 although "4" alone gives 4.
    for (const auto& c : cases) {
        const PointFeature f = bench.Make(c.attributes);
        EXPECT_EQ(GetPointIconCategory(bench.Input(f), c.acronym), c.expected)
            << c.acronym << " " << ::testing::PrintToString(c.attributes);
    }
}

// Each case is asked twice with the same attributes, first on the buoy's position and then just
// beside it, so a difference between the two answers can come from the position alone.
TEST(PointRules, TopmarksOnFloatingAidsUseTheOtherShapeColumn) {
    RuleBench bench;
    // Point features are filed under a class number. This entry is what tells that those under 17
    // are buoys.
    bench.chart.objectClassNames = {{17, "BOYLAT"}};
    PointFeature buoy;
    buoy.x = 10.0;
    buoy.y = 20.0;
    // The list takes a copy, so the position has to be set before this line; a later change to
    // buoy would not reach the chart.
    bench.chart.records.pointFeatures[17].push_back(buoy);
    // TOPSHP 1 with COLOUR 3 gives 8 on the buoy and 21 beside it. The unknown shape 40 falls back
    // to the same pair as no shape at all, 2 and 1. Equal numbers in both columns are cases where
    // the aid makes no difference.
    const struct {
        testing::Attributes attributes;
        int onAid;
        int notOnAid;
    } cases[] = {
        {{{"TOPSHP", "1"}, {"COLOUR", "3"}}, 8, 21},
        {{}, 2, 1},
        {{{"TOPSHP", "40"}}, 2, 1},
        {{{"TOPSHP", "12"}}, 17, 17},
        {{{"TOPSHP", "7"}, {"COLOUR", "1"}}, 69, 69},  // settled before the shape table
    };
    for (const auto& c : cases) {
        PointFeature topmark = bench.Make(c.attributes);
        topmark.x = 10.0;
        topmark.y = 20.0;
        EXPECT_EQ(GetPointIconCategory(bench.Input(topmark), "TOPMAR"), c.onAid) << ::testing::PrintToString(c.attributes);
        // One millionth away already counts as not on the aid, so a looser comparison of positions
        // in the rules would fail here.
        topmark.y = 20.000001;
        EXPECT_EQ(GetPointIconCategory(bench.Input(topmark), "TOPMAR"), c.notOnAid) << ::testing::PrintToString(c.attributes);
    }
}

// Only SECTR1 is bad, so the failure must come from reading that limit. A light with an unreadable
// limit is an error, and is not treated as a light without sectors.
TEST(PointRules, SectorLimitThatIsNotANumberFails) {
    RuleBench bench;
    const PointFeature light = bench.Make({{"SECTR1", "north"}, {"SECTR2", "120"}});
    // Caught by hand because the message is checked as well as the type. An exception of another
    // type is not caught here, and the test framework reports it as a failure.
    try {
        GetPointIconCategory(bench.Input(light), "LIGHTS");
        FAIL() << "no exception";
    } catch (const AttributeNumberInvalid& error) {
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses. The
        // wording is part of what is pinned, so changing the message breaks this test.
        EXPECT_STREQ(error.what(), "invalid stod argument");
    }
}

TEST(LineRows, LabelsAndCategories) {
    // Which attribute becomes the label depends on the class, and there is no falling back: NAVLNE
    // shows ORIENT and stays empty without it, even when OBJNAM is given. PIPOHD keeps its "clr "
    // prefix when VERCLR is missing. COALNE takes OBJNAM and ignores ORIENT.
    const struct {
        const char* acronym;
        testing::Attributes attributes;
        const char* label;
    } cases[] = {
        {"NAVLNE", {{"ORIENT", "271.5"}, {"OBJNAM", "Leading line"}}, "271.5"},
        {"NAVLNE", {{"OBJNAM", "Leading line"}}, ""},
        {"PIPOHD", {{"VERCLR", "18"}, {"OBJNAM", "Pipe"}}, "clr 18"},
        {"PIPOHD", {}, "clr "},
        {"COALNE", {{"OBJNAM", "Shore"}, {"ORIENT", "10"}}, "Shore"},
        {"FNCLNE", {}, ""},
    };
    RuleBench bench;
    for (const auto& c : cases) {
        const LineFeature line = bench.Make<LineFeature>(c.attributes);
        const LineRow row = LineRowOf(bench.Input(line), c.acronym);
        EXPECT_EQ(row.label, c.label) << c.acronym << " " << ::testing::PrintToString(c.attributes);
        // The row must carry on the rule's own answer. The numbers are pinned in the LineRules
        // test, so they are not repeated here.
        EXPECT_EQ(row.category, GetLineCategory(bench.Input(line), c.acronym)) << c.acronym;
        // OBJNAM must not spill over into the national name: the COALNE row is labelled "Shore"
        // and still has an empty one.
        EXPECT_EQ(row.nationalName, "");
    }
}

TEST(IconRows, Labels) {
    // WRECKS is labelled "Wk" whatever its name or sounding, and TS_FEB keeps its unit without a
    // number. For SBDARE a single known code becomes a word, so "4" gives "sand", while a code
    // without a word, "10", and a list, "4,1", are shown as they were given. Its name is not used
    // when NATSUR is missing.
    const std::vector<RuleCase<std::string>> cases = {
        {"ANNOTA", {{"ANTXT1", "Note"}, {"OBJNAM", "Name"}}, "Note"},
        {"OBSTRN", {{"VALSOU", "3.4"}, {"OBJNAM", "Name"}}, "3.4"},
        {"UWTROC", {{"VALSOU", "1.2"}}, "1.2"},
        {"CURENT", {{"CURVEL", "2.5"}}, "2.5"},
        {"LNDELV", {{"ELEVAT", "112"}}, "112"},
        {"MAGVAR", {{"VALMAG", "-15.5"}}, "-15.5"},
        {"WRECKS", {{"OBJNAM", "Name"}, {"VALSOU", "8"}}, "Wk"},
        {"TS_FEB", {{"CURVEL", "3"}}, "3 kn"},
        {"TS_FEB", {}, " kn"},
        {"SBDARE", {{"NATSUR", "4"}}, "sand"},
        {"SBDARE", {{"NATSUR", "9"}}, "rock"},
        {"SBDARE", {{"NATSUR", "18"}}, "boulder"},
        {"SBDARE", {{"NATSUR", "10"}}, "10"},
        {"SBDARE", {{"NATSUR", "4,1"}}, "4,1"},
        {"SBDARE", {{"OBJNAM", "Name"}}, ""},
        {"BOYLAT", {{"OBJNAM", "No 3"}}, "No 3"},
        {"LIGHTS", {}, ""},
    };
    RuleBench bench;
    for (const auto& c : cases) {
        const PointFeature point = bench.Make(c.attributes);
        EXPECT_EQ(IconRowOf(bench.Input(point), c.acronym).label, c.expected)
            << c.acronym << " " << ::testing::PrintToString(c.attributes);
    }
}

// Each category the danger rules give is one the meanings handed to the viewer name, once.
TEST(DangerCategories, EveryCategoryTheRulesGiveIsNamedOnce) {
    // One row for each category: eleven for OBSTRN, six for UWTROC and nine for WRECKS, 26 in all.
    // The same sounding of 5 under OBSTRN reads four ways as WATLEV goes from missing to 6, 5 and
    // 1, so the water level must be weighed together with the depth.
    const std::vector<RuleCase<const char*>> cases = {
        {"OBSTRN", {{"CATOBS", "9"}}, "ground tackle"},
        {"OBSTRN", {{"CATOBS", "10"}}, "floating"},
        {"OBSTRN", {{"CATOBS", "7"}}, "foul ground"},
        {"OBSTRN", {}, "unsounded"},
        {"OBSTRN", {{"WATLEV", "4"}}, "unsounded, covers and uncovers"},
        {"OBSTRN", {{"WATLEV", "2"}}, "unsounded, dries"},
        {"OBSTRN", {{"VALSOU", "5"}}, "sounded, water level unknown"},
        {"OBSTRN", {{"VALSOU", "5"}, {"WATLEV", "6"}}, "sounded"},
        {"OBSTRN", {{"VALSOU", "25"}}, "sounded, deeper than 20 m or always under water"},
        {"OBSTRN", {{"VALSOU", "5"}, {"WATLEV", "5"}}, "sounded, covers and uncovers"},
        {"OBSTRN", {{"VALSOU", "5"}, {"WATLEV", "1"}}, "sounded, dries"},
        {"UWTROC", {{"VALSOU", "3"}}, "sounded"},
        {"UWTROC", {{"VALSOU", "30"}}, "sounded, deeper than 20 m"},
        {"UWTROC", {{"WATLEV", "2"}}, "dries"},
        {"UWTROC", {{"VALSOU", "1000000"}, {"WATLEV", "3"}}, "isolated danger"},
        {"UWTROC", {{"EXPSOU", "1"}, {"WATLEV", "3"}}, "always under water"},
        {"UWTROC", {{"WATLEV", "4"}}, "covers and uncovers"},
        {"WRECKS", {{"CATWRK", "1"}}, "nothing known"},
        {"WRECKS", {{"CATWRK", "3"}}, "remains"},
        {"WRECKS", {{"WATLEV", "7"}}, "isolated danger"},
        {"WRECKS", {{"VALSOU", "12"}}, "sounded, less than 30 m"},
        {"WRECKS", {{"VALSOU", "35"}}, "sounded, 30 m or more"},
        {"WRECKS", {{"CATWRK", "4"}, {"WATLEV", "1"}}, "showing hull or mast"},
        {"WRECKS", {{"CATWRK", "1"}, {"WATLEV", "3"}}, "not dangerous, depth unknown"},
        {"WRECKS", {{"CATWRK", "2"}, {"WATLEV", "3"}}, "dangerous, depth unknown"},
        {"WRECKS", {{"VALSOU", "12"}, {"QUASOU", "7"}}, "sounded, doubtful"},
    };
    RuleBench bench;
    std::set<std::pair<std::string, int>> given;
    for (const auto& c : cases) {
        const PointFeature point = bench.Make(c.attributes);
        const int category = GetPointIconCategory(bench.Input(point), c.acronym);
        given.insert({c.acronym, category});
        std::string meaning = "(none)";
        // A class missing from the meanings makes at throw and ends the test, so the remaining
        // rows are not tried.
        for (const CategoryMeaning& each : DangerCategoryMeanings().at(c.acronym)) {
            // The search runs on after a match, so the last of two equal categories would give the
            // meaning. Such a repeat raises the count taken below and fails the test there.
            if (each.category == category) meaning = each.meaning;
        }
        EXPECT_EQ(meaning, c.expected) << c.acronym << " " << ::testing::PrintToString(c.attributes);
    }
    // Counts the named entries of each class, including classes that no row above uses. Naming a
    // new danger therefore calls for a new row, or the sizes differ.
    size_t named = 0;
    for (const auto& [acronym, meanings] : DangerCategoryMeanings()) named += meanings.size();
    EXPECT_EQ(given.size(), named) << "every named category is given by some case, and each once";
}

// What a light's category says is what its attributes say: its group, and a flare of its own colour.
TEST(LightCategories, TheRulesCategoryTellsTheGroupAndTheFlareOfTheLightsColour) {
    using G = LightGroup;
    // Three groups with eight colour texts each make 24 lights. The texts here serve the failure
    // messages; the group decides which attributes are added in the loop.
    const std::vector<std::pair<std::string, G>> groups = {
        {"short range", G::kShortRange}, {"24 miles", G::kLongRange}, {"sector", G::kSector}};
    // COLOUR, then the flare's colour: white light is drawn yellow, a light without COLOUR magenta.
    const std::vector<std::pair<std::string, int>> colours = {{"3", 3}, {"4", 4}, {"1", 6}, {"6", 6}, {"", 12},
                                                              {"1,3", 3}, {"1,4", 4}, {"3,4", 12}};
    RuleBench bench;
    for (const auto& [groupName, group] : groups) {
        for (const auto& [colour, flare] : colours) {
            Attributes attributes;
            // An empty text means that the light has no COLOUR at all, so the attribute is left
            // out and not given as empty.
            if (!colour.empty()) attributes.push_back({"COLOUR", colour});
            // 24 lies well above the 10 miles where the long range begins. The short range group
            // gets no VALNMR, so it also stands for lights whose range is not given.
            if (group == G::kLongRange) attributes.push_back({"VALNMR", "24"});
            // Both limits are needed: with only one of them the rules do not treat the light as a
            // sector light.
            if (group == G::kSector) attributes.insert(attributes.end(), {{"SECTR1", "200"}, {"SECTR2", "250"}});
            const PointFeature light = bench.Make(attributes);
            const int category = GetPointIconCategory(bench.Input(light), "LIGHTS");
            const LightCategory* found = nullptr;
            for (const LightCategory& row : LightCategories()) {
                if (row.category == category) found = &row;
            }
            // Stops the test when no row matches, because the lines below read through the
            // pointer.
            ASSERT_NE(found, nullptr) << category << " is no category of the table";
            EXPECT_EQ(found->group, group) << groupName << " COLOUR " << colour;
            EXPECT_EQ(found->flareColour, flare) << groupName << " COLOUR " << colour;
        }
    }
}

// The table has to work in both directions: a category leads to one row, and a pair of group and
// hue leads to one category.
TEST(LightCategories, EachCategoryOnceAndEachGroupAndHueOneCategory) {
    std::set<int> categories;
    std::set<std::pair<LightGroup, LightHue>> kinds;
    for (const LightCategory& row : LightCategories()) {
        EXPECT_TRUE(categories.insert(row.category).second) << row.category;
        EXPECT_TRUE(kinds.insert({row.group, row.hue}).second) << row.category;
        // The lookup must lead back to the row it is asked about, so a change to the table that
        // the lookup does not follow fails here.
        EXPECT_EQ(LightCategoryOf(row.group, row.hue), row.category);
    }
    // A strip light asked for with red gives 5, the same number the IconCategories test expects
    // for CATLIT "1,9".
    EXPECT_EQ(LightCategoryOf(LightGroup::kStrip, LightHue::kRed), 5) << "a strip light whatever its colour";
    EXPECT_EQ(LightGroupName(LightGroup::kLongRange), "10 miles or more");
}

TEST(IconRows, ColourStepsOfLights) {
    // The step depends on which colours are present and not on their order: "1,3" and "3,1" both
    // give 1. A 1 beside a single 3 or 4 does not count, but 3 and 4 together give 5. So does
    // "1,1", which is not reduced to a single 1.
    const struct {
        const char* colour;
        int step;
    } cases[] = {
        {"3", 1},   {"4", 0},   {"1", 2},   {"6", 2},   {"9", 2},     {"12", 3},      {"", 3},  // magenta alone
        {"2", 5},   {"11", 5},  {"1,3", 1}, {"3,1", 1}, {"1,4", 0},   {"4,1", 0},     {"3,4", 5},
        {"1,1", 5}, {"1,3,4", 5},
    };
    for (const auto& c : cases) EXPECT_EQ(ColourStep(LightColours(c.colour)), c.step) << c.colour;
}

// For a light outside the special kinds, val1 is a base from the range plus the colour step: 10
// from 10 miles, 15 from 15 and 20 from 30. VALNMR 29.9 with COLOUR "1,3" gives 15 + 1 = 16, and
// VALNMR 40 with "3,4" gives 20 + 5 = 25. Below 10 miles there is no value. Two sector limits take
// the place of this sum and fill both values.
TEST(IconRows, Values) {
    const struct {
        const char* acronym;
        testing::Attributes attributes;
        // Empty braces in a case mean that no value is given, which differs from 0. TS_FEB without
        // ORIENT gives 0, while WRECKS without VALSOU gives nothing.
        std::optional<double> val1, val2;
    } cases[] = {
        {"LIGHTS", {{"SECTR1", "10"}, {"SECTR2", "120.5"}, {"VALNMR", "20"}}, 10.0, 120.5},
        {"LIGHTS", {{"SECTR1", "10"}, {"VALNMR", "20"}, {"COLOUR", "1"}}, 17.0, {}},
        {"LIGHTS", {{"CATLIT", "9"}, {"SECTR1", "10"}, {"SECTR2", "120"}}, {}, {}},
        {"LIGHTS", {{"CATLIT", "1,8"}, {"VALNMR", "25"}}, {}, {}},
        {"LIGHTS", {{"CATLIT", "11"}, {"VALNMR", "25"}}, {}, {}},
        {"LIGHTS", {{"CATLIT", "1"}, {"VALNMR", "12"}, {"COLOUR", "3"}}, 11.0, {}},
        {"LIGHTS", {{"VALNMR", "9.9"}, {"COLOUR", "3"}}, {}, {}},
        {"LIGHTS", {{"VALNMR", "10"}}, 13.0, {}},
        {"LIGHTS", {{"VALNMR", "14.99"}, {"COLOUR", "1,3,4"}}, 15.0, {}},
        {"LIGHTS", {{"VALNMR", "15"}, {"COLOUR", "4"}}, 15.0, {}},
        {"LIGHTS", {{"VALNMR", "29.9"}, {"COLOUR", "1,3"}}, 16.0, {}},
        {"LIGHTS", {{"VALNMR", "30"}, {"COLOUR", "1,4"}}, 20.0, {}},
        {"LIGHTS", {{"VALNMR", "40"}, {"COLOUR", "3,4"}}, 25.0, {}},
        {"RDOCAL", {{"ORIENT", "45"}}, 45.0, {}},
        {"RCTLPT", {{"ORIENT", "x"}}, 0.0, {}},
        {"TS_FEB", {}, 0.0, {}},
        {"WRECKS", {{"VALSOU", "12.5"}}, 12.5, {}},
        {"WRECKS", {}, {}, {}},
        {"OBSTRN", {{"VALSOU", "2"}, {"ORIENT", "45"}}, {}, {}},
    };
    RuleBench bench;
    for (const auto& c : cases) {
        const IconRow row = IconRowOf(bench.Input(bench.Make(c.attributes)), c.acronym);
        // Two empty values compare equal, and an empty one never equals a number, so a 0 in place
        // of a missing value is caught.
        EXPECT_EQ(row.val1, c.val1) << c.acronym << " " << ::testing::PrintToString(c.attributes);
        EXPECT_EQ(row.val2, c.val2) << c.acronym << " " << ::testing::PrintToString(c.attributes);
        EXPECT_FALSE(row.categoryS) << "no rule gives a second category";
    }
}

// The first limit is good and the second is not, so the row fails as a whole and is not built with
// half a sector. ORIENT is treated more leniently: the Values test expects 0 for "x".
TEST(IconRows, SectorLimitThatIsNotANumberFailsTheRow) {
    RuleBench bench;
    const PointFeature light = bench.Make({{"SECTR1", "10"}, {"SECTR2", "wide"}});
    EXPECT_THROW(IconRowOf(bench.Input(light), "LIGHTS"), AttributeNumberInvalid);
}

// Icon categories of the chart's topmarks, class by class in code order as the icon writer
// walks them, with one context read after the set-up.
std::vector<int> TopmarkCategoriesInClassOrder(int32_t topmarkCode, int32_t buoyCode) {
    RuleBench bench;
    Chart& chart = bench.chart;
    // The caller picks the codes because features are walked in the order of their codes; swapping
    // which is smaller puts buoys or topmarks first.
    chart.objectClassNames = {{topmarkCode, "TOPMAR"}, {buoyCode, "BOYLAT"}};
    // Factors of 1 let the node coordinates below stand as written.
    chart.dspm.comf = 1;
    chart.dspm.somf = 1;
    // Node 1 will hold both a topmark and the buoy, node 2 a topmark alone.
    chart.records.isolatedNodes[1].x = 10.0;
    chart.records.isolatedNodes[1].y = 20.0;
    chart.records.isolatedNodes[2].x = 11.0;
    chart.records.isolatedNodes[2].y = 20.0;
    // Takes the feature by value and hands back the changed copy. The node is entered both as a
    // pointer and as an id, and the two must name the same node.
    const auto at = [](PointFeature point, int32_t node) {
        point.spatialPointers.push_back({110, node, 1, 1, 255});
        point.spatialIds.push_back(node);
        return point;
    };
    const testing::Attributes shape = {{"TOPSHP", "1"}, {"COLOUR", "3"}};
    // The topmark on the buoy's node goes in first, so its category is the first of the two
    // returned.
    chart.records.pointFeatures[topmarkCode].push_back(at(bench.Make(shape), 1));
    chart.records.pointFeatures[topmarkCode].push_back(at(bench.Make(shape), 2));
    chart.records.pointFeatures[buoyCode].push_back(at(bench.Make({}), 1));
    // The features were given nodes but no coordinates of their own, so this has to come after the
    // nodes and features are filed and before anything asks where they lie.
    chart.SetupFeatures();

    const PortrayalContext context(chart);
    std::vector<int> categories;
    for (const auto& [objl, group] : chart.records.pointFeatures) {
        const std::string& acronym = chart.objectClassNames.at(objl);
        for (const PointFeature& point : group) {
            // The input is put together by hand, so that each row shares the one context made
            // above. Buoys pass through the same call, but their categories are not kept.
            const int category = IconRowOf(RuleInput{chart, point, context}, acronym).category;
            if (acronym == "TOPMAR") categories.push_back(category);
        }
    }
    return categories;
}

// A light's description from its attribute texts, as charts print it.
TEST(LightDescription, AsChartsPrintThem) {
    // The parts stand in the order character, group, colours, period, height and ranges. In the
    // first case "2" becomes Fl, the group follows as it is, colour 3 becomes R, and the figures
    // 6, 13 and 7 take the units s, m and M, which gives Fl(2)R.6s13m7M. Numbers lose their
    // trailing zeros: "5.0" is printed as 5 and "21.50" as 21.5.
    const struct {
        LightParts parts;
        const char* expected;
    } cases[] = {
        {{"2", "(2)", {3}, "6", "13", {"7"}}, "Fl(2)R.6s13m7M"},
        {{"8", "", {1, 3, 4}, "4", "", {}}, "Oc.WRG.4s"},
        // Figures follow each other; a range of each colour, each once, in the colours' order.
        {{"2", "", {1, 3}, "5.0", "21.50", {"17", "13", "13"}}, "Fl.WR.5s21.5m17/13M"},
        // A group of one flash and an empty group are not printed; a group after a bracket needs no stop.
        {{"2", "(1)", {4}, "3", "", {}}, "Fl.G.3s"},
        {{"8", "()", {1}, "", "", {}}, "Oc.W"},
        {{"2", "(2)", {}, "10", "", {}}, "Fl(2)10s"},
        {{"8", "(2+1)", {1}, "12", "", {}}, "Oc(2+1)W.12s"},
        // Each group after its part of a composite character.
        {{"25", "(6)(1)", {1}, "15", "", {}}, "Q(6)+LFl.W.15s"},
        {{"12", "(U)", {1}, "15", "", {}}, "Mo(U)W.15s"},
        {{"1", "", {3}, "", "", {"3"}}, "F.R.3M"},
        {{"28", "", {1, 3}, "4", "", {}}, "Al.WR.4s"},
        {{"7", "", {6}, "2", "", {}}, "Iso.Y.2s"},
        // What is no number, or no code of the catalogue, is left out; nothing at all gives nothing.
        {{"99", "", {99}, "six", "-3", {"x"}}, ""},
        {{"", "", {}, "", "", {}}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DescribeLight(c.parts), c.expected) << c.expected;
}

TEST(IconRows, TopmarkOnAFloatingAidWhicheverClassComesFirst) {
    // On the buoy's node, then on a node of its own.
    const std::vector<int> expected = {8, 21};
    // The topmarks have code 144 and the buoy 17, so the buoy is walked first.
    EXPECT_EQ(TopmarkCategoriesInClassOrder(144, 17), expected) << "buoys before topmarks";
    // With codes 5 and 200 the topmarks are walked before the buoy. A rule that knew only the aids
    // already passed would find none and give 21 for both.
    EXPECT_EQ(TopmarkCategoriesInClassOrder(5, 200), expected) << "topmarks before buoys";
}

}  // namespace
}  // namespace qorvel
