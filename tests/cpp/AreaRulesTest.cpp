/*
 * Checks how attribute texts on chart features turn into fill types, line types, marker names and
 * display rows. A typical test lists attributes in a table, has RuleBench make a feature from them
 * and wrap it as a RuleInput, then passes that input with a class acronym to one rule. The row
 * tests near the end cover the layer above, where rule results are joined with names, orientation
 * or depths. Benches and charts are local to a test, so no state passes from one test to another.
 */
#include "catalogue/AttributeNumbers.h"
#include "portrayal/AreaRules.h"
#include "portrayal/DisplayRows.h"
#include "portrayal/SharedRules.h"

#include "RuleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace qorvel {
namespace {

using testing::RuleBench;
using testing::RuleCase;

// One buffer serves several calls, so the zero checks also show that values of a longer earlier
// list do not show through a shorter later one. Entries are single bytes: 257 is stored as 1 (257
// - 256) and -5 as 251 (256 - 5). The result counts the entries written, and a null text counts as
// an empty list.
TEST(IntegerList, ParsesValuesIntoOneByteEntries) {
    IntegerListBuffer buffer{};
    EXPECT_EQ(ParseIntegerList("2,6,2", buffer), 3);
    EXPECT_EQ((std::vector<int>(buffer.begin(), buffer.begin() + 4)), (std::vector<int>{2, 6, 2, 0}));
    EXPECT_EQ(ParseIntegerList("", buffer), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(ParseIntegerList(nullptr, buffer), 0);
    EXPECT_EQ(ParseIntegerList("3", buffer), 1);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(ParseIntegerList("-5", buffer), 2);  // the signed value's low byte, then the number
    EXPECT_EQ(buffer[0], 251);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(ParseIntegerList("257;4", buffer), 2);
    EXPECT_EQ(buffer[0], 1);

    // 1024 values are one more than fits, since the last of the 1024 entries must stay zero. The
    // formula keeps values between 1 and 200, so none is cut to a byte or read as an end mark, and
    // the loss comes from the count alone.
    std::string many;
    for (int i = 0; i < 1024; ++i) many += (i == 0 ? "" : ",") + std::to_string(i % 200 + 1);
    // The rule says nothing itself: the loss is in its result, for the writer to report.
    testing::StdoutCapture capture;
    bool lostValues = false;
    EXPECT_EQ(ParseIntegerList(many.c_str(), buffer, lostValues), 1023);
    EXPECT_EQ(buffer[1023], 0);
    EXPECT_TRUE(lostValues);
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(IntegerList(many).LostValues());
    EXPECT_FALSE(IntegerList(many.substr(0, many.rfind(','))).LostValues());  // exactly 1023 values
}

// A stored zero is the end mark, so the 7 in "4,0,7" is not found. "256,7" stops the same way,
// because 256 keeps only its low byte, 0. Looking for 0 in an empty list also fails: the end mark
// is not a value.
TEST(IntegerList, ZeroEndsTheListForSearches) {
    EXPECT_TRUE(IntegerList("4,7").ContainsAny({7}));
    EXPECT_FALSE(IntegerList("4,0,7").ContainsAny({7}));
    EXPECT_FALSE(IntegerList("256,7").ContainsAny({7}));
    EXPECT_FALSE(IntegerList("").ContainsAny({0}));
}

TEST(SharedRules, PositionQualityDangerAndObstructionLine) {
    RuleBench bench;
    // The rows fix the edges of the rule: 2 and 9 get a marker, while 1 and 10 just outside get
    // none. "4,5" gives the same name as "4", so a list is accepted here, unlike in rules that
    // compare the whole text.
    const struct {
        const char* quapos;
        const char* marker;
    } qualities[] = {{"4", "QUAPOS01"}, {"5", "QUAPOS02"}, {"7", "QUAPOS03"}, {"8", "QUAPOS03"}, {"2", "LOWACC03"},
                     {"9", "LOWACC03"}, {"1", ""},         {"10", ""},        {"4,5", "QUAPOS01"}, {"", ""}};
    for (const auto& q : qualities) {
        const PointFeature f = bench.Make({{"QUAPOS", q.quapos}});
        EXPECT_EQ(GetPositionQualityMarker(bench.Input(f)), q.marker) << q.quapos;
        // With QUAPOS as the only attribute, the obstruction rule must agree with the plain
        // quality rule, down to the empty name.
        EXPECT_EQ(GetObstructionMarker(bench.Input(f)), q.marker) << q.quapos;
    }

    // A feature without attributes is the baseline. It gets the danger marker only when the depth
    // passed is kNoDepth; a large real number such as 999999.9 is still a depth and gives none.
    const PointFeature plain = bench.Make({});
    EXPECT_EQ(GetIsolatedDangerMarker(bench.Input(plain), 999999.9), "");
    EXPECT_EQ(GetIsolatedDangerMarker(bench.Input(plain), kNoDepth), "ISODGR51");
    // The temporary feature lives until the end of the full expression, so the input is used
    // within that same expression and not stored.
    EXPECT_EQ(GetIsolatedDangerMarker(bench.Input(bench.Make({{"WATLEV", "2"}})), kNoDepth), "");
    EXPECT_EQ(GetIsolatedDangerMarker(bench.Input(bench.Make({{"WATLEV", "3"}})), kNoDepth), "ISODGR51");
    EXPECT_EQ(GetIsolatedDangerMarker(bench.Input(bench.Make({{"EXPSOU", "1"}})), kNoDepth), "");

    // The step lies just above 20: a VALSOU of exactly 20 still gives 3, and 20.5 gives 4. A
    // missing VALSOU falls on the lower side with 3.
    EXPECT_EQ(GetObstructionLineCategory(bench.Input(bench.Make({{"VALSOU", "20"}}))), 3);
    EXPECT_EQ(GetObstructionLineCategory(bench.Input(bench.Make({{"VALSOU", "20.5"}}))), 4);
    EXPECT_EQ(GetObstructionLineCategory(bench.Input(plain)), 3);
}

// A topmark counts as floating only if its position equals that of a buoy in the same chart. There
// is no tolerance: a shift of 0.000001 in x is enough to lose the match.
TEST(SharedRules, FloatingAidsAreThisChartsOwn) {
    RuleBench bench;
    bench.chart.objectClassNames = {{17, "BOYLAT"}, {144, "TOPMAR"}};
    PointFeature buoy;
    buoy.x = -70.5;
    buoy.y = 42.3;
    bench.chart.records.pointFeatures[17].push_back(buoy);
    PointFeature topmark;
    topmark.x = -70.5;
    topmark.y = 42.3;
    EXPECT_TRUE(IsOnFloatingAid(bench.Input(topmark), topmark));
    topmark.x = -70.500001;
    EXPECT_FALSE(IsOnFloatingAid(bench.Input(topmark), topmark));

    RuleBench other;  // another chart: its list is its own
    other.chart.objectClassNames = {{144, "TOPMAR"}};
    // Puts the topmark back on the buoy's exact position, so that the false result can come only
    // from the other chart having no buoy.
    topmark.x = -70.5;
    EXPECT_FALSE(IsOnFloatingAid(other.Input(topmark), topmark));
}

// Each point gets its own position, so a lookup names exactly one of them and a wrong class or a
// deleted feature shows up by its coordinates. The class numbers count only through
// objectClassNames, which maps them to acronyms.
TEST(PortrayalContext, FloatingAidsAreTheLiveFeaturesOfTheAidClasses) {
    Chart chart;
    chart.objectClassNames = {{14, "BOYCAR"}, {17, "BOYLAT"}, {76, "LITFLT"}, {77, "LITVES"}, {144, "TOPMAR"},
                              {7, "BCNLAT"}};
    const auto add = [&](int32_t objl, double x, double y, int32_t ruin = 1) {
        PointFeature point;
        point.x = x;
        point.y = y;
        point.ruin = ruin;
        chart.records.pointFeatures[objl].push_back(point);
    };
    add(14, 1.0, 1.0);
    add(17, 2.0, 2.0);
    add(76, 3.0, 3.0);
    add(77, 4.0, 4.0);
    add(17, 5.0, 5.0, Instruction::kDelete);  // a deleted buoy carries no topmark
    add(7, 6.0, 6.0);             // a beacon is fixed, not floating
    add(144, 7.0, 7.0);
    add(99, 8.0, 8.0);            // a class the catalogue does not name
    // Built after the points are added, so the chart is complete when the context first sees it.
    const PortrayalContext context(chart);
    // The last row takes x from one buoy and y from another: both must belong to the same aid.
    const struct {
        double x, y;
        bool aid;
    } cases[] = {{1.0, 1.0, true},  {2.0, 2.0, true},  {3.0, 3.0, true},  {4.0, 4.0, true}, {5.0, 5.0, false},
                 {6.0, 6.0, false}, {7.0, 7.0, false}, {8.0, 8.0, false}, {2.0, 1.0, false}};
    for (const auto& c : cases) EXPECT_EQ(context.HasFloatingAidAt(c.x, c.y), c.aid) << c.x << " " << c.y;
    // A context made without a chart has no aids, and asking it is allowed.
    EXPECT_FALSE(PortrayalContext().HasFloatingAidAt(0.0, 0.0));
}

// The three lists are independent: HRBFAC is only in the marker list, ADMARE only in the outline
// list, and DEPARE and WRECKS are in none. LAKAR and LAKAREX show that the whole acronym must
// match, not a prefix.
TEST(AreaClasses, TakenClassLists) {
    const struct {
        const char* acronym;
        bool fill, outline, marker;
    } rows[] = {
        {"LAKARE", true, true, false},   {"DEPARE", false, false, false}, {"OBSTRN", false, true, true},
        {"BERTHS", false, true, true},   {"WRECKS", false, false, false}, {"TS_FEB", false, true, true},
        {"T_HMON", false, true, true},   {"LAKAR", false, false, false},  {"LAKAREX", false, false, false},
        {"UNSARE", true, true, false},   {"HRBFAC", false, false, true},  {"ADMARE", false, true, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(IsAreaCommonAClass(row.acronym), row.fill) << row.acronym;
        EXPECT_EQ(IsAreaCommonLClass(row.acronym), row.outline) << row.acronym;
        EXPECT_EQ(IsAreaCommonMClass(row.acronym), row.marker) << row.acronym;
    }
}

// Pairs of near-equal rows show how a value is compared. CATLND "12" gives 1 but "2,12" gives 2,
// and CATVEG "14" gives 1 but "14,21" gives 3, so those need the sole value. NATSUR is searched as
// a list: "9" gives 1, but "9,4" gives 2 because of the 4. BURDEP "0" and "0.0" differ although
// the numbers are equal. LAKARE is in the fill list yet gives 0, so list membership does not
// promise a nonzero type.
TEST(AreaRules, FillTypes) {
    const std::vector<RuleCase<int>> cases = {
        {"CAUSWY", {}, 2},
        {"CAUSWY", {{"WATLEV", "4"}}, 1},
        {"LNDRGN", {{"CATLND", "12"}}, 1},
        {"LNDRGN", {{"CATLND", "2,12"}}, 2},
        {"SBDARE", {{"WATLEV", "4"}, {"NATSUR", "9"}}, 1},
        {"SBDARE", {{"WATLEV", "4"}, {"NATSUR", "4"}}, 2},
        {"SBDARE", {{"WATLEV", "4"}}, 0},
        {"SBDARE", {{"WATLEV", "3"}, {"NATSUR", "11"}}, 2},
        {"SBDARE", {{"WATLEV", "4"}, {"NATSUR", "9,4"}}, 2},
        {"SLOGRD", {{"CATSLO", "6"}, {"CONRAD", "3"}}, 1},
        {"SLOGRD", {{"CATSLO", "2"}}, 0},
        {"SLOGRD", {{"CATSLO", "2"}, {"CONRAD", "1"}}, 1},
        {"VEGATN", {}, 3},
        {"VEGATN", {{"CATVEG", "7"}}, 2},
        {"VEGATN", {{"CATVEG", "14"}}, 1},
        {"VEGATN", {{"CATVEG", "14,21"}}, 3},
        {"TUNNEL", {{"BURDEP", "0.0"}}, 0},
        {"TUNNEL", {{"BURDEP", "0"}}, 1},
        {"LAKARE", {{"WATLEV", "4"}}, 0},
    };
    RuleBench bench;
    for (const auto& c : cases) {
        const AreaFeature f = bench.Make<AreaFeature>(c.attributes);
        EXPECT_EQ(GetAreaFillType(bench.Input(f), c.acronym), c.expected) << c.acronym << " " << ::testing::PrintToString(c.attributes);
    }
}

// For OBSTRN a sole CATOBS of 6 outranks the water level: WATLEV 7 alone gives 1, but with CATOBS
// 6 the result is 4. "6,7" is not that sole value, so WATLEV 1 decides and gives 5. The fallback
// also varies by class: CONVIS 2 gives 2 for AIRARE but 0 for RUNWAY.
TEST(AreaRules, LineTypes) {
    const std::vector<RuleCase<int>> cases = {
        {"AIRARE", {{"CONVIS", "2"}}, 2},
        {"AIRARE", {{"CONVIS", "1"}}, 1},
        {"SILTNK", {}, 2},
        {"RUNWAY", {{"CONVIS", "2"}}, 0},
        {"RUNWAY", {{"CONVIS", "1"}}, 1},
        {"CANALS", {{"CONDTN", "5"}}, 1},
        {"CANALS", {}, 2},
        {"DOCARE", {{"CONDTN", "1"}}, 1},
        {"DAMCON", {{"CATDAM", "3"}}, 1},
        {"DMPGRD", {}, 2},
        {"FERYRT", {{"CATFRY", "2"}}, 1},
        {"PIPARE", {{"PRODCT", "2"}}, 1},
        {"PRDARE", {{"CATPRA", "8"}, {"CONVIS", "1"}}, 1},
        {"PRDARE", {{"CATPRA", "8"}}, 2},
        {"TUNNEL", {}, 2},
        {"OBSTRN", {}, 4},
        {"OBSTRN", {{"WATLEV", "3"}}, 7},
        {"OBSTRN", {{"WATLEV", "2"}}, 5},
        {"OBSTRN", {{"WATLEV", "4"}}, 6},
        {"OBSTRN", {{"WATLEV", "7"}}, 1},
        {"OBSTRN", {{"CATOBS", "6"}, {"WATLEV", "7"}}, 4},
        {"OBSTRN", {{"CATOBS", "6,7"}, {"WATLEV", "1"}}, 5},
        {"OBSTRN", {{"CATOBS", "8"}}, 3},
        {"SLOGRD", {{"CATSLO", "3"}, {"CONRAD", "3"}}, 0},
        {"TS_FEB", {{"ORIENT", "90"}, {"CAT_TS", "1"}}, 0},
        {"TS_FEB", {}, 1},
        {"ADMARE", {{"CONVIS", "1"}}, 0},
    };
    RuleBench bench;
    for (const auto& c : cases) {
        const AreaFeature f = bench.Make<AreaFeature>(c.attributes);
        EXPECT_EQ(GetAreaLineType(bench.Input(f), c.acronym), c.expected) << c.acronym << " " << ::testing::PrintToString(c.attributes);
    }
}

// ORIENT decides whether traffic direction can pick a name: FAIRWY with TRAFIC 4 gives nothing
// until ORIENT is set, and RECTRC without it falls back to RECDEF51. With ORIENT, CATTRK 1 moves
// RECTRC to another name. For OBSTRN, QUAPOS comes before category and water level: WATLEV 3 alone
// gives no name, but adding QUAPOS 2 gives LOWACC03.
TEST(AreaRules, FirstMarkerNames) {
    const std::vector<RuleCase<std::string>> cases = {
        {"ACHARE", {}, "ACHARE51"},
        {"ACHARE", {{"CATACH", "8"}}, "ACHARE02"},
        {"BRIDGE", {{"CATBRG", "1"}}, ""},
        {"BRIDGE", {}, ""},
        {"BRIDGE", {{"CATBRG", "7"}}, "BRIDGE01"},
        {"CONVYR", {{"CONRAD", "3"}}, "RACNSP01"},
        {"DMPGRD", {}, "INFARE51"},
        {"DMPGRD", {{"CATDPG", "5"}}, ""},
        {"FAIRWY", {{"TRAFIC", "4"}}, ""},
        {"FAIRWY", {{"ORIENT", "45"}, {"TRAFIC", "4"}}, "FAIRWY52"},
        {"DWRTPT", {{"TRAFIC", "4"}}, "TWRTPT52"},
        {"DWRTPT", {{"ORIENT", "45"}, {"TRAFIC", "2"}}, "TSSLPT51"},
        {"RECTRC", {{"ORIENT", "10"}, {"TRAFIC", "2"}}, "RECTRC57"},
        {"RECTRC", {{"ORIENT", "10"}}, "RECDEF51"},
        {"RECTRC", {{"ORIENT", "10"}, {"CATTRK", "1"}, {"TRAFIC", "4"}}, "RECTRC56"},
        {"RECTRC", {{"CATTRK", "1"}, {"TRAFIC", "4"}}, "RECDEF51"},
        {"RCTLPT", {}, "RTLDEF51"},
        {"TWRTPT", {{"ORIENT", "1"}, {"TRAFIC", "3"}}, "TWRTPT53"},
        {"TS_FEB", {{"ORIENT", "1"}, {"CAT_TS", "2"}}, "EBBSTR01"},
        {"TS_FEB", {{"ORIENT", "1"}}, "CURDEF01"},
        {"TS_FEB", {{"CAT_TS", "1"}}, "CURDEF01"},
        {"OBSTRN", {{"CATOBS", "6"}, {"QUAPOS", "5"}}, "QUAPOS02"},
        {"OBSTRN", {{"WATLEV", "3"}}, ""},
        {"OBSTRN", {{"WATLEV", "7"}}, "FLTHAZ02"},
        {"OBSTRN", {{"CATOBS", "7"}}, "FOULGND1"},
        {"OBSTRN", {{"WATLEV", "3"}, {"QUAPOS", "2"}}, "LOWACC03"},
        {"PRDARE", {{"CATPRA", "5"}, {"CONVIS", "2"}}, "RFNERY01"},
        {"PRDARE", {{"CATPRA", "9"}, {"CONVIS", "1"}}, "WNDFRM61"},
        {"PRDARE", {{"CATPRA", "2"}}, ""},
        {"HRBFAC", {}, "CHINFO07"},
        {"BERTHS", {}, ""},
    };
    RuleBench bench;
    for (const auto& c : cases) {
        const AreaFeature f = bench.Make<AreaFeature>(c.attributes);
        EXPECT_EQ(GetAreaMarkerName1(bench.Input(f), c.acronym), c.expected) << c.acronym << " " << ::testing::PrintToString(c.attributes);
    }
}

// RESTRN picks the family and further values raise the number. When values compete, 7 outranks 1
// ("7,1" gives ENTRES61) and 2 outranks 3 ("2,3" gives ACHRES61). An unreadable "x" still counts
// as a restriction and gives RSRDEF51. For RESARE, CATREA can raise the number too, and a sole 27
// overrides RESTRN, whereas "27,28" does not match it. BERTHS ignores RESTRN.
TEST(AreaRules, SecondMarkerNames) {
    const std::vector<RuleCase<std::string>> cases = {
        {"FAIRWY", {}, ""},
        {"FAIRWY", {{"RESTRN", "7"}}, "ENTRES51"},
        {"FAIRWY", {{"RESTRN", "7,1"}}, "ENTRES61"},
        {"FAIRWY", {{"RESTRN", "14,11"}}, "ENTRES71"},
        {"CBLARE", {{"RESTRN", "1"}}, "ACHRES51"},
        {"CBLARE", {{"RESTRN", "2,3"}}, "ACHRES61"},
        {"CBLARE", {{"RESTRN", "1,10"}}, "ACHRES71"},
        {"CBLARE", {{"RESTRN", "3"}}, "FSHRES51"},
        {"CBLARE", {{"RESTRN", "6,13"}}, "FSHRES71"},
        {"CBLARE", {{"RESTRN", "9"}}, "INFARE51"},
        {"CBLARE", {{"RESTRN", "15"}}, "RSRDEF51"},
        {"CBLARE", {{"RESTRN", "x"}}, "RSRDEF51"},
        {"RESARE", {{"RESTRN", "3"}, {"CATREA", "1"}}, "FSHRES51"},
        {"RESARE", {{"RESTRN", "3"}, {"CATREA", "4"}}, "FSHRES71"},
        {"RESARE", {{"RESTRN", "7"}, {"CATREA", "24"}}, "ENTRES71"},
        {"RESARE", {{"RESTRN", "1"}, {"CATREA", "18"}}, "ACHRES71"},
        {"RESARE", {{"CATREA", "27"}}, "ESSARE01"},
        {"RESARE", {{"CATREA", "27"}, {"RESTRN", "7"}}, "ESSARE01"},
        {"RESARE", {{"CATREA", "27,28"}}, ""},
        {"RESARE", {{"CATREA", "1"}}, ""},
        {"ACHARE", {{"CATACH", "8"}, {"RESTRN", "1"}, {"CATREA", "1"}}, "ACHRES51"},
        {"ACHARE", {{"CATACH", "1"}, {"RESTRN", "1"}, {"CATREA", "1"}}, "ACHRES61"},
        {"BERTHS", {{"RESTRN", "7"}}, ""},
    };
    RuleBench bench;
    for (const auto& c : cases) {
        const AreaFeature f = bench.Make<AreaFeature>(c.attributes);
        EXPECT_EQ(GetAreaMarkerName2(bench.Input(f), c.acronym), c.expected) << c.acronym << " " << ::testing::PrintToString(c.attributes);
    }
}

TEST(AreaRows, FillOutlineAndMarkerRowsCarryTheNames) {
    RuleBench bench;
    AreaFeature area = bench.Make<AreaFeature>({{"OBJNAM", "Outer Harbour"}, {"CATACH", "8"}});
    // The national attribute carries only the number 300, so the chart must map it to NOBJNM
    // before the row can find the name.
    bench.chart.attributeNames[300] = "NOBJNM";
    bench.chart.dsid.nall = 2;  // national texts in 16-bit units
    // The explicit length of 5 is needed because the text holds zero bytes; without it the string
    // would end after "H". The units are low byte first, 48 00 and 61 00 in hex, which read as
    // "Ha", and the single 1f byte must not reach the name.
    area.nationalAttributes.push_back({300, std::string("H\0a\0\x1f", 5)});  // with its field terminator
    const RuleInput input = bench.Input(area);
    const FillRow fill = FillRowOf(input, "ACHARE");
    EXPECT_EQ(fill.names.name, "Outer Harbour");
    EXPECT_EQ(fill.names.nationalName, "Ha");
    // Compared with the rule itself, not a fixed number, so this test checks only that the row
    // passes the result on.
    EXPECT_EQ(fill.fillType, GetAreaFillType(input, "ACHARE"));
    const OutlineRow outline = OutlineRowOf(input, "ACHARE");
    EXPECT_EQ(outline.names.name, "Outer Harbour");
    EXPECT_EQ(outline.names.nationalName, "Ha");
    EXPECT_EQ(outline.lineType, GetAreaLineType(input, "ACHARE"));
    const MarkerRow marker = MarkerRowOf(input, "ACHARE");
    EXPECT_EQ(marker.names.name, "Outer Harbour");
    EXPECT_EQ(marker.names.nationalName, "Ha");
    EXPECT_EQ(marker.marker1, "ACHARE02");
    EXPECT_EQ(marker.marker2, "");
    EXPECT_FALSE(marker.orient);
}

// A sole CATBRG of 3 or 2 names the bridge by its clearance, even over OBJNAM, as "Swing" shows.
// Otherwise OBJNAM wins, and without it the text is "clr " plus VERCLR, which may be empty. For
// orient, an empty optional means the class does not turn, while 0.0 means it turns but has no
// ORIENT; the two must stay distinct.
TEST(AreaRows, MarkerNamesOfBridgesAndTurnsOfOrientedClasses) {
    const struct {
        const char* acronym;
        testing::Attributes attributes;
        const char* name;
        std::optional<double> orient;
    } cases[] = {
        {"BRIDGE", {{"CATBRG", "3"}, {"VERCCL", "5.2"}, {"VERCOP", "30"}, {"OBJNAM", "Swing"}}, "clr cl 5.2", {}},
        {"BRIDGE", {{"CATBRG", "2"}, {"VERCOP", "30"}}, "clr op 30", {}},
        {"BRIDGE", {{"CATBRG", "8"}, {"OBJNAM", "Transporter"}}, "Transporter", {}},
        {"BRIDGE", {{"CATBRG", "1"}, {"VERCLR", "12"}}, "clr 12", {}},
        {"BRIDGE", {{"VERCLR", "12"}, {"OBJNAM", "Fixed"}}, "Fixed", {}},
        {"BRIDGE", {{"CATBRG", "3,1"}, {"VERCCL", "5"}}, "clr ", {}},  // a list is no one movable category
        {"BRIDGE", {}, "clr ", {}},
        {"FAIRWY", {{"ORIENT", "45.5"}, {"OBJNAM", "Channel"}}, "Channel", 45.5},
        {"FAIRWY", {}, "", 0.0},
        {"TSSLPT", {{"ORIENT", "310"}}, "", 310.0},
        {"DWRTPT", {{"ORIENT", "1"}}, "", 1.0},
        {"RECTRC", {{"ORIENT", "2"}}, "", 2.0},
        {"TWRTPT", {{"ORIENT", "3"}}, "", 3.0},
        {"TS_FEB", {{"ORIENT", "4"}}, "", 4.0},
        {"ACHARE", {{"ORIENT", "45"}, {"OBJNAM", "Bridge"}}, "Bridge", {}},
    };
    RuleBench bench;
    for (const auto& c : cases) {
        const AreaFeature area = bench.Make<AreaFeature>(c.attributes);
        const MarkerRow row = MarkerRowOf(bench.Input(area), c.acronym);
        EXPECT_EQ(row.names.name, c.name) << c.acronym << " " << ::testing::PrintToString(c.attributes);
        EXPECT_EQ(row.orient, c.orient) << c.acronym << " " << ::testing::PrintToString(c.attributes);
    }

    // One unreadable value is given to two classes: the turning one must throw, and the other must
    // not even try to parse it.
    const AreaFeature unreadable = bench.Make<AreaFeature>({{"ORIENT", "north"}});
    EXPECT_THROW(MarkerRowOf(bench.Input(unreadable), "FAIRWY"), AttributeNumberInvalid);
    EXPECT_FALSE(MarkerRowOf(bench.Input(unreadable), "ACHARE").orient) << "only turning classes read ORIENT";
}

// Only a missing attribute gives -10; a DRVAL1 of "0" stays 0. A leading space, as in " 7", is
// accepted.
TEST(AreaRows, DepthRangesAreStrictAndDefaultToMinusTen) {
    const struct {
        testing::Attributes attributes;
        double drval1, drval2;
    } cases[] = {
        {{{"DRVAL1", "5"}, {"DRVAL2", "10.5"}}, 5.0, 10.5},
        {{{"DRVAL2", "3"}}, -10.0, 3.0},
        {{{"DRVAL1", "0"}}, 0.0, -10.0},
        {{}, -10.0, -10.0},
        {{{"DRVAL1", "-2.4"}, {"DRVAL2", " 7"}}, -2.4, 7.0},
    };
    RuleBench bench;
    for (const auto& c : cases) {
        const DepthRangeRow row = DepthRangeRowOf(bench.Input(bench.Make<AreaFeature>(c.attributes)));
        EXPECT_DOUBLE_EQ(row.drval1, c.drval1) << ::testing::PrintToString(c.attributes);
        EXPECT_DOUBLE_EQ(row.drval2, c.drval2) << ::testing::PrintToString(c.attributes);
    }
    // Both values are bad in different ways, so the exception type tells which was read first.
    // 1e999 is well formed but exceeds the range of a double, hence the separate error in the next
    // case.
    const AreaFeature badFirst = bench.Make<AreaFeature>({{"DRVAL1", "abc"}, {"DRVAL2", "1e999"}});
    EXPECT_THROW(DepthRangeRowOf(bench.Input(badFirst)), AttributeNumberInvalid) << "DRVAL1 is read first";
    const AreaFeature badSecond = bench.Make<AreaFeature>({{"DRVAL1", "1"}, {"DRVAL2", "1e999"}});
    EXPECT_THROW(DepthRangeRowOf(bench.Input(badSecond)), AttributeNumberOutOfRange);
}

// The category is tried first: 6 gives 1 and 7 to 10 give 0 whatever the water level in these
// rows. A missing category or the list "6,7" leaves it to WATLEV, where missing or unreadable text
// gives 2, the same as 3. "1,4" gives 3, as 1 alone does, and not the 4 that WATLEV 4 gives.
TEST(AreaRows, ObstructionFillFromCategoryAndWaterLevel) {
    const struct {
        const char* catobs;
        const char* watlev;
        int fill;
    } rows[] = {
        {"6", "4", 1}, {"6", "", 1}, {"10", "4", 0}, {"7", "", 0}, {"", "4", 4}, {"", "3", 2},
        {"", "1", 3},  {"", "2", 3}, {"", "", 2},    {"", "7", 0}, {"", "x", 2}, {"6,7", "1", 3},
        {"8", "1", 0}, {"9", "7", 0}, {"", "1,4", 3},
    };
    RuleBench bench;
    for (const auto& row : rows) {
        testing::Attributes attributes = {{"OBJNAM", "Wreckage"}};
        // An empty text in the table means the attribute is left off the feature, which is a
        // different case from being present with an empty value.
        if (*row.catobs != '\0') attributes.emplace_back("CATOBS", row.catobs);
        if (*row.watlev != '\0') attributes.emplace_back("WATLEV", row.watlev);
        const ObstructionRow obstruction = ObstructionRowOf(bench.Input(bench.Make<AreaFeature>(attributes)));
        EXPECT_EQ(obstruction.fillType, row.fill) << row.catobs << "/" << row.watlev;
        EXPECT_EQ(obstruction.names.name, "Wreckage");
    }
}

}  // namespace
}  // namespace qorvel
