// The categories the topmark and daymark rules give after their first tables are those the rows handed to the
// viewer list for the mark's shape and colour.
#include "portrayal/MarkShapeCategories.h"
#include "portrayal/PointRules.h"

#include "RuleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace qorvel {
namespace {

using testing::RuleBench;

std::set<int> FirstTableCategories(const std::string& acronym) {
    std::set<int> categories;
    // The tables come by value: held here, for a range over a part of a temporary outlives the temporary.
    const auto tables = DaymarkAndTopmarkTables();
    for (const auto& row : tables.at(acronym).rows) categories.insert(row.category);
    return categories;
}

// A row of the category given for this shape (or any shape) and colour (or any), on no floating aid.
bool Listed(const std::vector<MarkShapeRow>& rows, int category, int shape, int colour) {
    for (const MarkShapeRow& row : rows) {
        if (row.category == category && !row.onFloatingAid && (row.shape == shape || row.shape == 0) &&
            (row.colour == 0 || row.colour == colour)) {
            return true;
        }
    }
    return false;
}

TEST(MarkShapeCategories, EveryTopmarkAndDaymarkCategoryOfTheLaterStepsIsListedForItsShapeAndColour) {
    RuleBench bench;
    for (const std::string acronym : {"TOPMAR", "DAYMAR"}) {
        const std::vector<MarkShapeRow>& rows = acronym == "TOPMAR" ? TopmarkCategoryRows() : DaymarkCategoryRows();
        const std::set<int> firstTable = FirstTableCategories(acronym);
        int checked = 0;
        for (int shape = 0; shape <= 33; ++shape) {
            for (const std::string colour : {"", "2", "3", "4"}) {
                testing::Attributes attributes;
                if (shape > 0) attributes.push_back({"TOPSHP", std::to_string(shape)});
                if (!colour.empty()) attributes.push_back({"COLOUR", colour});
                const PointFeature mark = bench.Make(attributes);
                const int category = GetPointIconCategory(bench.Input(mark), acronym);
                if (firstTable.count(category) != 0) continue;
                ++checked;
                const int listedShape = shape == 0 ? (acronym == "TOPMAR" ? 17 : 0) : shape;
                EXPECT_TRUE(Listed(rows, category, listedShape, std::atoi(colour.c_str())))
                    << acronym << " TOPSHP " << shape << " COLOUR '" << colour << "' gives " << category;
            }
        }
        EXPECT_GT(checked, 50) << acronym;  // the marks the first table leaves to the later steps
    }
}

// What the rows say of a few marks: a flag, a red triangle told by INFORM, a green mark of no shape, a cross.
TEST(MarkShapeCategories, TheRowsTellTheShapeAndColourOfTheMark) {
    const std::vector<testing::RuleCase<MarkShapeRow>> cases = {
        {"TOPMAR", {{"TOPSHP", "17"}}, {71, 17, 0, false}},
        {"TOPMAR", {{"COLOUR", "3"}, {"INFORM", "triangle, point up|TR"}}, {46, 24, 3, false}},
        {"TOPMAR", {{"COLOUR", "4"}}, {40, 0, 4, false}},
        {"TOPMAR", {{"TOPSHP", "8"}}, {70, 8, 0, false}},
        {"TOPMAR", {{"TOPSHP", "1"}}, {21, 1, 0, false}},
        {"DAYMAR", {{"TOPSHP", "7"}}, {107, 7, 0, false}},
        {"DAYMAR", {{"TOPSHP", "20"}}, {114, 20, 0, false}},
    };
    RuleBench bench;
    for (const auto& c : cases) {
        const PointFeature mark = bench.Make(c.attributes);
        EXPECT_EQ(GetPointIconCategory(bench.Input(mark), c.acronym), c.expected.category) << c.acronym;
        const std::vector<MarkShapeRow>& rows =
            std::string(c.acronym) == "TOPMAR" ? TopmarkCategoryRows() : DaymarkCategoryRows();
        bool found = false;
        for (const MarkShapeRow& row : rows) {
            if (row.category != c.expected.category) continue;
            found = true;  // the first row of the category is the one its picture is drawn from
            EXPECT_EQ(row.shape, c.expected.shape) << c.acronym << " " << row.category;
            EXPECT_EQ(row.colour, c.expected.colour) << c.acronym << " " << row.category;
            EXPECT_EQ(row.onFloatingAid, c.expected.onFloatingAid) << c.acronym << " " << row.category;
            break;
        }
        EXPECT_TRUE(found) << c.acronym << " " << c.expected.category;
    }
}

}  // namespace
}  // namespace qorvel
