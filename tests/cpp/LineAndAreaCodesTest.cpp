// What each line category, area line type and area fill type the rules give says, as handed to the viewer: a
// table of features, each with what its value must mean, and every named value given by some case.
#include "portrayal/AreaRules.h"
#include "portrayal/LineAndAreaCodes.h"
#include "portrayal/OtherPointCategories.h"
#include "portrayal/PointRules.h"

#include "RuleTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qorvel {
namespace {

using testing::RuleBench;
using testing::RuleCase;

// The meaning the table gives the class's value; "(none)" where it names none.
std::string MeaningOf(const MeaningsByClass& meanings, const std::string& acronym, int value) {
    // A class the table lacks ends in "(none)" and not in an exception. No case expects that text,
    // so such a row shows up as a failed comparison and the rows after it still run.
    const auto found = meanings.find(acronym);
    if (found == meanings.end()) return "(none)";
    // The first entry with the value wins, so a value named twice within a class goes unnoticed
    // here. NamedCount counts both entries, and the size check in ExpectEachValueMeans then fails.
    for (const CategoryMeaning& each : found->second) {
        if (each.category == value) return each.meaning;
    }
    return "(none)";
}

// Entries are added up over the classes without dropping repeats. Two classes with 2 and 5 entries
// give 7 even if both name the value 1, because a value has its meaning only within its class.
size_t NamedCount(const MeaningsByClass& meanings) {
    size_t named = 0;
    for (const auto& [acronym, values] : meanings) named += values.size();
    return named;
}

// Every case's value means what the case says, and the cases reach every named value.
template <class F>
void ExpectEachValueMeans(const std::vector<RuleCase<const char*>>& cases, const MeaningsByClass& meanings,
                          const std::function<int(const RuleInput&, const std::string&)>& rule) {
    RuleBench bench;
    // Class and value are kept together because the same number means different things in
    // different classes. Repeats collapse in the set, so several rows may reach one value, as the
    // SLCONS rows for WATLEV 3 and WATLEV 4 do.
    std::set<std::pair<std::string, int>> given;
    for (const auto& c : cases) {
        // The caller has to name F, since no parameter mentions it and the compiler cannot deduce
        // it.
        const F feature = bench.Make<F>(c.attributes);
        const int value = rule(bench.Input(feature), c.acronym);
        given.insert({c.acronym, value});
        // A mismatch is recorded and the loop goes on, so one run shows each wrong row with the
        // attributes and the value that led to it.
        EXPECT_EQ(MeaningOf(meanings, c.acronym, value), c.expected)
            << c.acronym << " " << ::testing::PrintToString(c.attributes) << " gives " << value;
    }
    // Comparing sizes is enough because the loop has already checked that each given value has a
    // name. If a class names the values 1 and 2 and its rows reach only 1, the sizes are 1 and 2
    // and the test fails. A new entry in a meanings table therefore needs a row that reaches it.
    EXPECT_EQ(given.size(), NamedCount(meanings)) << "every named value is given by some case, and each once";
}

// A shoreline construction always dry (WATLEV 2) is no construction that covers and uncovers (WATLEV 4) or lies
// under water (WATLEV 3); an uncertain position or a ruin comes first, then a wharf.
TEST(LineAndAreaCodes, EachLineCategoryMeansWhatTheFeatureIs) {
    // RECTRC needs five rows because two attributes combine: CATTRK 1 or not, with one-way or
    // two-way traffic, and a last row with neither given. OBSTRN tries soundings of 5 and 25, one
    // on each side of the 20 m limit, and its CATOBS rows carry no sounding, so the category alone
    // must decide them.
    const std::vector<RuleCase<const char*>> cases = {
        {"SLCONS", {{"WATLEV", "2"}}, "always dry"},
        {"SLCONS", {{"WATLEV", "3"}}, "always under water or covers and uncovers"},
        {"SLCONS", {{"WATLEV", "4"}, {"CATSLC", "1"}}, "always under water or covers and uncovers"},
        {"SLCONS", {{"CATSLC", "6"}, {"WATLEV", "2"}}, "wharf"},
        {"SLCONS", {{"CONDTN", "2"}, {"WATLEV", "2"}}, "position uncertain, under construction or ruined"},
        {"SLCONS", {{"QUAPOS", "4"}, {"CATSLC", "15"}}, "position uncertain, under construction or ruined"},
        {"SLCONS", {{"CATSLC", "1"}}, "other"},
        {"CAUSWY", {{"WATLEV", "4"}}, "covers and uncovers"},
        {"CAUSWY", {{"WATLEV", "2"}}, "other"},
        {"COALNE", {{"CATCOA", "7"}}, "glacier, mangrove, marshy shore or ice coast"},
        {"COALNE", {{"CATCOA", "1"}}, "other shore"},
        {"CONVYR", {{"CATCON", "1"}}, "aerial cableway or other"},
        {"CONVYR", {{"CATCON", "2"}}, "belt conveyor"},
        {"DYKCON", {{"CONRAD", "1"}}, "radar conspicuous"},
        {"DYKCON", {}, "not conspicuous"},
        {"FNCLNE", {{"CONVIS", "1"}}, "conspicuous"},
        {"FNCLNE", {{"CONVIS", "2"}}, "not conspicuous"},
        {"FERYRT", {{"CATFRY", "1"}}, "free-moving ferry"},
        {"FERYRT", {{"CATFRY", "2"}}, "other ferry"},
        {"FSHFAC", {{"CATFIF", "1"}}, "fishing stake"},
        {"FSHFAC", {{"CATFIF", "2"}}, "other"},
        {"LNDMRK", {{"CONVIS", "1"}}, "conspicuous"},
        {"LNDMRK", {}, "not conspicuous"},
        {"MORFAC", {{"CATMOR", "6"}}, "chain, wire or cable"},
        {"MORFAC", {{"CATMOR", "1"}}, "other"},
        {"OBSTRN", {{"CATOBS", "10"}}, "boom or floating"},
        {"OBSTRN", {{"CATOBS", "9"}}, "ground tackle"},
        {"OBSTRN", {{"VALSOU", "5"}}, "sounded 20 m or less, or unsounded"},
        {"OBSTRN", {{"VALSOU", "25"}}, "sounded deeper than 20 m"},
        {"RECTRC", {{"CATTRK", "1"}, {"TRAFIC", "1"}}, "based on fixed marks, one way"},
        {"RECTRC", {{"CATTRK", "1"}, {"TRAFIC", "4"}}, "based on fixed marks, two ways"},
        {"RECTRC", {{"TRAFIC", "2"}}, "one way"},
        {"RECTRC", {{"CATTRK", "2"}, {"TRAFIC", "4"}}, "two ways"},
        {"RECTRC", {}, "other"},
        {"SLOTOP", {{"CATSLO", "6"}, {"CONVIS", "1"}}, "conspicuous"},
        {"SLOTOP", {{"CATSLO", "2"}}, "cliff or embankment"},
        {"SLOTOP", {{"CATSLO", "3"}}, "other"},
        {"TUNNEL", {{"BURDEP", "0"}}, "at the surface"},
        {"TUNNEL", {{"BURDEP", "5"}}, "buried"},
        {"WATFAL", {{"CONVIS", "1"}}, "conspicuous"},
        {"WATFAL", {}, "not conspicuous"},
    };
    ExpectEachValueMeans<LineFeature>(cases, LineCategoryMeanings(), GetLineCategory);
}

// A LineType 1 says different things in different classes: conspicuous for a building, covering for a causeway, a
// condition given for a dock, a flood barrage for a dam.
TEST(LineAndAreaCodes, EachAreaLineTypeMeansWhatTheFeatureIs) {
    // Not const, because the loop below appends the classes that tell nothing but conspicuous from
    // not conspicuous. RUNWAY makes the same distinction but stays here, with its second row
    // leaving CONVIS out where the loop gives it as 2.
    std::vector<RuleCase<const char*>> cases = {
        {"RUNWAY", {{"CONVIS", "1"}}, "conspicuous"},
        {"RUNWAY", {}, "not conspicuous"},
        {"CANALS", {{"CONDTN", "1"}}, "under construction, ruined or planned"},
        {"CANALS", {}, "no condition given"},
        {"DOCARE", {{"CONDTN", "5"}}, "under construction, ruined or planned"},
        {"DOCARE", {}, "no condition given"},
        {"CAUSWY", {{"WATLEV", "4"}}, "covers and uncovers"},
        {"CAUSWY", {}, "other"},
        {"DAMCON", {{"CATDAM", "3"}}, "flood barrage"},
        {"DAMCON", {{"CATDAM", "2"}}, "weir, dam or other"},
        {"DMPGRD", {{"CATDPG", "5"}}, "spoil ground"},
        {"DMPGRD", {{"CATDPG", "2"}}, "other dumping ground"},
        {"FERYRT", {{"CATFRY", "2"}}, "cable ferry"},
        {"FERYRT", {{"CATFRY", "1"}}, "other ferry"},
        {"PIPARE", {{"PRODCT", "2"}}, "oil or gas"},
        {"PIPARE", {{"PRODCT", "3"}}, "other"},
        {"PRDARE", {{"CATPRA", "8"}, {"CONVIS", "1"}}, "conspicuous refinery, tank farm or wind farm"},
        {"PRDARE", {{"CATPRA", "8"}}, "other"},
        {"TUNNEL", {{"BURDEP", "0"}}, "at the surface"},
        {"TUNNEL", {}, "buried"},
        {"SLOGRD", {{"CATSLO", "6"}}, "conspicuous"},
        {"SLOGRD", {{"CATSLO", "2"}}, "not conspicuous"},
        {"OBSTRN", {{"CATOBS", "10"}}, "boom or floating"},
        {"OBSTRN", {{"CATOBS", "7"}}, "foul ground or ground tackle"},
        {"OBSTRN", {{"CATOBS", "8"}}, "ice boom"},
        {"OBSTRN", {}, "foul area, or water level unknown"},
        {"OBSTRN", {{"WATLEV", "2"}}, "dries"},
        {"OBSTRN", {{"WATLEV", "4"}}, "covers and uncovers"},
        {"OBSTRN", {{"WATLEV", "3"}}, "other"},
        {"TS_FEB", {}, "no orientation"},
        {"TS_FEB", {{"ORIENT", "45"}}, "oriented"},
    };
    // Two rows for each of six classes add twelve cases. The size check counts the entries of the
    // whole table, so leaving a class out of this list fails the test even though the remaining
    // rows are right.
    for (const char* acronym : {"AIRARE", "BUISGL", "CRANES", "FORSTC", "LNDMRK", "SILTNK"}) {
        cases.push_back({acronym, {{"CONVIS", "1"}}, "conspicuous"});
        cases.push_back({acronym, {{"CONVIS", "2"}}, "not conspicuous"});
    }
    ExpectEachValueMeans<AreaFeature>(cases, AreaLineTypeMeanings(), GetAreaLineType);
}

// The SBDARE rows show that the nature of the surface counts only together with the water level:
// NATSUR 4 with WATLEV 3 has a meaning of its own, while NATSUR 4 alone is "other". For TUNNEL a
// missing BURDEP is not read as 0: without it the tunnel is buried, with 0 it is at the surface.
TEST(LineAndAreaCodes, EachAreaFillTypeMeansWhatTheFeatureIs) {
    const std::vector<RuleCase<const char*>> cases = {
        {"CAUSWY", {{"WATLEV", "4"}}, "covers and uncovers"},
        {"CAUSWY", {}, "other"},
        {"LNDRGN", {{"CATLND", "12"}}, "marsh or swamp"},
        {"LNDRGN", {{"CATLND", "4"}}, "other"},
        {"SBDARE", {{"WATLEV", "4"}, {"NATSUR", "14"}}, "rock, lava or coral that covers and uncovers"},
        {"SBDARE", {{"WATLEV", "3"}, {"NATSUR", "4"}},
         "nature of surface given, always under water or covers and uncovers"},
        {"SBDARE", {{"NATSUR", "4"}}, "other"},
        {"SLOGRD", {{"CATSLO", "6"}}, "conspicuous"},
        {"SLOGRD", {{"CATSLO", "2"}}, "not conspicuous"},
        {"TUNNEL", {{"BURDEP", "0"}}, "at the surface"},
        {"TUNNEL", {}, "buried"},
        {"VEGATN", {{"CATVEG", "6"}}, "wood, bush or trees"},
        {"VEGATN", {{"CATVEG", "21"}}, "mangroves"},
        {"VEGATN", {{"CATVEG", "1"}}, "other"},
    };
    ExpectEachValueMeans<AreaFeature>(cases, AreaFillTypeMeanings(), GetAreaFillType);
}

// The other point classes' tables give only named categories, and every named category is given by some row.
TEST(OtherPointCategories, EveryCategoryOfTheTablesIsNamedAndEveryNameGiven) {
    // Here the rule tables are read directly, with no features made, so a category is seen even if
    // no attributes in these tests would lead to it.
    std::set<std::pair<std::string, int>> given, named;
    for (const auto& [acronym, table] : OtherPointTables()) {
        // Several rows may lead to one category, and the set keeps it once.
        for (const auto& row : table.rows) given.insert({acronym, row.category});
    }
    for (const auto& [acronym, meanings] : OtherPointCategoryMeanings()) {
        for (const CategoryMeaning& each : meanings) {
            // The insertion reports false when the pair is already there, so a category named
            // twice in a class fails here with its class and number.
            EXPECT_TRUE(named.insert({acronym, each.category}).second) << acronym << " " << each.category;
        }
    }
    // Comparing the sets themselves catches both directions: a category that a row gives but
    // nothing names, and a name that no row gives. Equal sizes alone would miss one of each
    // cancelling out.
    EXPECT_EQ(given, named);
}

}  // namespace
}  // namespace qorvel
