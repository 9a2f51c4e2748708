#include "portrayal/AreaRules.h"
#include "portrayal/SharedRules.h"

#include "RuleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace qorvel {
namespace {

using testing::RuleBench;
using testing::RuleCase;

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

TEST(IntegerList, ZeroEndsTheListForSearches) {
    EXPECT_TRUE(IntegerList("4,7").ContainsAny({7}));
    EXPECT_FALSE(IntegerList("4,0,7").ContainsAny({7}));
    EXPECT_FALSE(IntegerList("256,7").ContainsAny({7}));
    EXPECT_FALSE(IntegerList("").ContainsAny({0}));
}

TEST(SharedRules, PositionQualityDangerAndObstructionLine) {
    RuleBench bench;
    const struct {
        const char* quapos;
        const char* marker;
    } qualities[] = {{"4", "QUAPOS01"}, {"5", "QUAPOS02"}, {"7", "QUAPOS03"}, {"8", "QUAPOS03"}, {"2", "LOWACC03"},
                     {"9", "LOWACC03"}, {"1", ""},         {"10", ""},        {"4,5", "QUAPOS01"}, {"", ""}};
    for (const auto& q : qualities) {
        const PointFeature f = bench.Make({{"QUAPOS", q.quapos}});
        EXPECT_EQ(GetPositionQualityMarker(bench.Input(f)), q.marker) << q.quapos;
        EXPECT_EQ(GetObstructionMarker(bench.Input(f)), q.marker) << q.quapos;
    }

    const PointFeature plain = bench.Make({});
    EXPECT_EQ(GetIsolatedDangerMarker(bench.Input(plain), 999999.9), "");
    EXPECT_EQ(GetIsolatedDangerMarker(bench.Input(plain), kNoDepth), "ISODGR51");
    EXPECT_EQ(GetIsolatedDangerMarker(bench.Input(bench.Make({{"WATLEV", "2"}})), kNoDepth), "");
    EXPECT_EQ(GetIsolatedDangerMarker(bench.Input(bench.Make({{"WATLEV", "3"}})), kNoDepth), "ISODGR51");
    EXPECT_EQ(GetIsolatedDangerMarker(bench.Input(bench.Make({{"EXPSOU", "1"}})), kNoDepth), "");

    EXPECT_EQ(GetObstructionLineCategory(bench.Input(bench.Make({{"VALSOU", "20"}}))), 3);
    EXPECT_EQ(GetObstructionLineCategory(bench.Input(bench.Make({{"VALSOU", "20.5"}}))), 4);
    EXPECT_EQ(GetObstructionLineCategory(bench.Input(plain)), 3);
}

TEST(SharedRules, FloatingAidsAreThisChartsOwn) {
    RuleBench bench;
    bench.chart.objectClassNames = {{17, "BOYLAT"}, {144, "TOPMAR"}};
    PointFeature buoy;
    buoy.x = -70.5;
    buoy.y = 42.3;
    bench.chart.pointFeatures[17].push_back(buoy);
    PointFeature topmark;
    topmark.x = -70.5;
    topmark.y = 42.3;
    EXPECT_TRUE(IsOnFloatingAid(bench.Input(topmark), topmark));
    topmark.x = -70.500001;
    EXPECT_FALSE(IsOnFloatingAid(bench.Input(topmark), topmark));

    RuleBench other;  // another chart: its list is its own
    other.chart.objectClassNames = {{144, "TOPMAR"}};
    topmark.x = -70.5;
    EXPECT_FALSE(IsOnFloatingAid(other.Input(topmark), topmark));
}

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

}  // namespace
}  // namespace qorvel
