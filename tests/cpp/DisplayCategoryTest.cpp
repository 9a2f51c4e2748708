#include "portrayal/DisplayCategory.h"
#include "portrayal/DisplayRows.h"

#include "RuleTestSupport.h"

#include <gtest/gtest.h>

namespace qorvel {
namespace {

using testing::Attributes;
using testing::RuleBench;

constexpr int32_t P = Primitive::kPoint;
constexpr int32_t L = Primitive::kLine;
constexpr int32_t A = Primitive::kArea;

// A feature of the class drawn as the geometry, with the attributes, and its category.
struct CategoryCase {
    const char* acronym;
    int32_t primitive;
    Attributes attributes;
    const char* expected;
};

TEST(DisplayCategories, ByClassGeometryAndRule) {
    const std::vector<CategoryCase> cases = {
        // Base: what the display may never leave out.
        {"COALNE", L, {}, "base"},
        {"LNDARE", A, {}, "base"},
        {"LNDARE", P, {}, "base"},
        {"DEPARE", A, {}, "base"},
        {"DRGARE", A, {}, "base"},
        {"UNSARE", A, {}, "base"},
        {"BRIDGE", L, {}, "base"},
        {"CBLOHD", L, {}, "base"},
        {"PIPOHD", L, {}, "base"},
        {"CONVYR", A, {}, "base"},
        {"TSSLPT", A, {}, "base"},
        {"TSSBND", L, {}, "base"},
        {"TSEZNE", A, {}, "base"},
        {"SLCONS", L, {}, "base"},
        // The geometry decides: inland water and mooring facilities.
        {"RIVERS", A, {}, "base"},
        {"RIVERS", L, {}, "standard"},
        {"MORFAC", L, {}, "base"},
        {"MORFAC", P, {}, "standard"},
        // Standard: aids to navigation, routes and regulated areas.
        {"LIGHTS", P, {}, "standard"},
        {"BOYLAT", P, {}, "standard"},
        {"BCNCAR", P, {}, "standard"},
        {"DAYMAR", P, {}, "standard"},
        {"FOGSIG", P, {}, "standard"},
        {"TOPMAR", P, {}, "standard"},
        {"RESARE", A, {}, "standard"},
        {"MIPARE", A, {}, "standard"},
        {"FAIRWY", A, {}, "standard"},
        {"ACHARE", A, {}, "standard"},
        {"CTNARE", A, {}, "standard"},
        {"RECTRC", L, {}, "standard"},
        // Rules: a landmark is standard only where conspicuous; the drying line is the standard contour.
        {"LNDMRK", P, {{"CONVIS", "1"}}, "standard"},
        {"LNDMRK", P, {{"CONVIS", "2"}}, "other"},
        {"LNDMRK", P, {}, "other"},
        {"BUISGL", A, {{"CONVIS", "1"}}, "standard"},
        {"BUISGL", A, {}, "other"},
        {"DEPCNT", L, {{"VALDCO", "0"}}, "standard"},
        {"DEPCNT", L, {{"VALDCO", "0.0"}}, "standard"},
        {"DEPCNT", L, {{"VALDCO", "5"}}, "other"},
        {"DEPCNT", L, {}, "other"},
        // Other: soundings, dangers (the page draws the isolated ones), cables and pipes, names, the rest.
        {"SOUNDG", P, {}, "other"},
        {"WRECKS", P, {}, "other"},
        {"UWTROC", P, {}, "other"},
        {"OBSTRN", A, {}, "other"},
        {"CBLSUB", L, {}, "other"},
        {"PIPSOL", L, {}, "other"},
        {"SEAARE", A, {}, "other"},
        {"BUAARE", A, {}, "other"},
        {"M_COVR", A, {}, "other"},
        {"XXXXXX", P, {}, "other"},
    };
    RuleBench bench;
    for (const auto& c : cases) {
        PointFeature feature = bench.Make(c.attributes);
        feature.prim = c.primitive;
        EXPECT_STREQ(DisplayCategoryName(DisplayCategoryOf(bench.Input(feature), c.acronym)), c.expected)
            << c.acronym << " drawn as " << c.primitive << " " << ::testing::PrintToString(c.attributes);
    }
}

TEST(DisplayedFeatureRows, KeepTheDatesAsTheCellGivesThem) {
    const struct {
        Attributes attributes;
        std::vector<std::string> dates;  // DATSTA, DATEND, PERSTA, PEREND
    } cases[] = {
        {{}, {"", "", "", ""}},
        {{{"DATSTA", "20250101"}, {"DATEND", "20251231"}}, {"20250101", "20251231", "", ""}},
        {{{"DATSTA", "2025"}, {"DATEND", "202612"}}, {"2025", "202612", "", ""}},
        {{{"PERSTA", "--0315"}, {"PEREND", "--1201"}}, {"", "", "--0315", "--1201"}},
        {{{"PERSTA", "--11"}, {"PEREND", "--03"}}, {"", "", "--11", "--03"}},
    };
    RuleBench bench;
    for (const auto& c : cases) {
        PointFeature feature = bench.Make(c.attributes);
        feature.prim = P;
        const DisplayedFeatureRow row = DisplayedFeatureRowOf(bench.Input(feature), "BOYLAT");
        EXPECT_EQ(row.category, DisplayCategory::kStandard);
        EXPECT_EQ((std::vector<std::string>{row.dateStart, row.dateEnd, row.periodStart, row.periodEnd}), c.dates)
            << ::testing::PrintToString(c.attributes);
    }
}

}  // namespace
}  // namespace qorvel
