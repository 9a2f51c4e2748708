// Icon categories of daymarks and topmarks.
#include "catalogue/AttributeNumbers.h"
#include "portrayal/ColumnTable.h"
#include "portrayal/LightCategories.h"
#include "portrayal/MarkShapeCategories.h"
#include "portrayal/PointRules.h"
#include "portrayal/SharedRules.h"

namespace qorvel {

namespace {

// The colour pattern can change the result for the same shape and colours: shape 12 with "1,3,1"
// is 62 under pattern "6,4" and 55 under "6". Rows may also share a category, as the colour orders
// "4,3,4" and "4,4,3" of shape 19 do with 46. No row holds kUnsettled or kByShape, so Daymark has
// only its own fallback to test for.
const ColumnTable<3> kDAYMAR = {{"TOPSHP", "COLPAT", "COLOUR"},
                                {
                                    {{"12", "6,4", "1,1,2,1"}, 66},
                                    {{"12", "6,4", "1,1,3,1"}, 65},
                                    {{"12", "6,4", "1,1,6,1"}, 67},
                                    {{"21", "5,2", "3,1,3,6"}, 84},
                                    {{"12", "4", "3,1,1,3"}, 64},
                                    {{"12", "6,4", "1,2,1"}, 63},
                                    {{"12", "6,4", "1,3,1"}, 62},
                                    {{"12", "6,4", "1,4,1"}, 56},
                                    {{"12", "6", "1,1,3,1"}, 65},
                                    {{"19", "6,1", "4,3,4"}, 46},
                                    {{"19", "6,1", "4,4,3"}, 46},
                                    {{"21", "5,2", "3,1,3"}, 78},
                                    {{"24", "2", "11,2,11"}, 23},
                                    {{"24", "6,1", "3,3,4"}, 16},
                                    {{"24", "6,1", "3,3,6"}, 15},
                                    {{"33", "6,5", "1,1,3"}, 9},
                                    {{"19", "2", "1,11,1"}, 38},
                                    {{"19", "6,4", "11,1"}, 42},
                                    {{"12", "6", "1,3,1"}, 55},
                                    {{"19", "1", "11,11"}, 44},
                                    {{"19", "6", "3,4,3"}, 33},
                                    {{"19", "6", "4,3,4"}, 37},
                                    {{"19", "6", "4,4,6"}, 34},
                                    {{"20", "2", "3,1,3"}, 77},
                                    {{"21", "2", "1,2,1"}, 93},
                                    {{"21", "2", "1,3,1"}, 82},
                                    {{"21", "2", "2,1,2"}, 89},
                                    {{"21", "2", "3,1,3"}, 78},
                                    {{"21", "2", "3,2,3"}, 88},
                                    {{"21", "2", "3,4,3"}, 91},
                                    {{"21", "2", "4,3,4"}, 95},
                                    {{"21", "2", "6,2,6"}, 85},
                                    {{"24", "6", "3,3,6"}, 21},
                                    {{"33", "6", "1,1,3"}, 9},
                                    {{"33", "6", "1,3,1"}, 103},
                                    {{"12", "2", "1,11"}, 54},
                                    {{"12", "2", "11,1"}, 53},
                                    {{"12", "6", "1,11"}, 61},
                                    {{"12", "6", "11,1"}, 58},
                                    {{"19", "6", "1,11"}, 31},
                                    {{"19", "6", "11,1"}, 35},
                                    {{"20", "1", "11,1"}, 73},
                                    {{"20", "2", "11,2"}, 70},
                                    {{"20", "6", "11,1"}, 68},
                                    {{"22", "2", "1,11"}, 12},
                                    {{"23", "2", "1,11"}, 10},
                                    {{"24", "2", "11,2"}, 20},
                                    {{"25", "2", "11,2"}, 14},
                                    {{"6", "2", "1,2,1"}, 104},
                                    {{"12", "1", "3,1"}, 52},
                                    {{"12", "2", "1,3"}, 57},
                                    {{"12", "4", "3,1"}, 64},
                                    {{"12", "6", "1,3"}, 59},
                                    {{"12", "6", "6,6"}, 60},
                                    {{"19", "1", "3,1"}, 45},
                                    {{"19", "2", "3,1"}, 36},
                                    {{"19", "6", "1,2"}, 43},
                                    {{"19", "6", "1,3"}, 4},
                                    {{"19", "6", "2,2"}, 41},
                                    {{"19", "6", "4,4"}, 49},
                                    {{"19", "6", "6,6"}, 47},
                                    {{"20", "1", "3,1"}, 74},
                                    {{"20", "2", "1,3"}, 75},
                                    {{"20", "2", "3,1"}, 76},
                                    {{"20", "6", "3,1"}, 69},
                                    {{"21", "1", "1,3"}, 97},
                                    {{"21", "1", "3,1"}, 98},
                                    {{"21", "2", "1,2"}, 87},
                                    {{"21", "2", "1,3"}, 80},
                                    {{"21", "2", "1,4"}, 81},
                                    {{"21", "2", "3,1"}, 79},
                                    {{"21", "2", "3,2"}, 86},
                                    {{"21", "2", "3,4"}, 90},
                                    {{"21", "2", "4,2"}, 96},
                                    {{"21", "6", "3,1"}, 92},
                                    {{"22", "2", "3,2"}, 13},
                                    {{"23", "2", "3,2"}, 11},
                                    {{"24", "6", "3,1"}, 22},
                                    {{"24", "6", "3,3"}, 26},
                                    {{"24", "6", "3,6"}, 25},
                                    {{"24", "6", "4,4"}, 105},
                                    {{"24", "6", "6,6"}, 24},
                                    {{"12", "6", "11"}, 51},
                                    {{"3", "6", "4,4"}, 100},
                                    {{"12", "6", "1,4"}, 5},
                                    {{"20", "4", "1,2"}, 72},
                                    {{"19", "", "4,1,2"}, 32},
                                    {{"10", "", "3,4"}, 8},
                                    {{"19", "", "3,3"}, 48},
                                    {{"19", "", "4,4"}, 49},
                                    {{"24", "", "3,3"}, 26},
                                    {{"12", "", "11"}, 51},
                                    {{"19", "", "11"}, 40},
                                    {{"24", "", "11"}, 18},
                                    {{"26", "", "11"}, 99},
                                    {{"12", "", "1"}, 50},
                                    {{"19", "", "1"}, 27},
                                    {{"19", "", "2"}, 29},
                                    {{"19", "", "3"}, 28},
                                    {{"19", "", "4"}, 30},
                                    {{"19", "", "6"}, 39},
                                    {{"20", "", "1"}, 72},
                                    {{"20", "", "2"}, 71},
                                    {{"21", "", "1"}, 83},
                                    {{"21", "", "3"}, 94},
                                    {{"24", "", "3"}, 19},
                                    {{"24", "", "4"}, 3},
                                    {{"24", "", "6"}, 17},
                                    {{"25", "", "3"}, 2},
                                    {{"1", "", "3"}, 8},
                                    {{"3", "", "3"}, 101},
                                    {{"7", "", "6"}, 7},
                                    {{"8", "", "6"}, 6},
                                    {{"2", "", "3"}, 2},
                                    {{"1", "", "4"}, 3},
                                    {{"7", "", "2"}, 102},
                                }};

// Both markers are negative while the tables and shape functions give positive categories, so
// neither can be taken for a result. kUnsettled hands the mark to the next step; kByShape ends the
// search and leaves the answer to TopmarkByShape.
constexpr int kUnsettled = -1000;  // no row of a table holds
constexpr int kByShape = -1001;    // the topmark shape table decides

// A daymark whose rows all fail: its shape alone decides.
int DaymarkShape(int shape) {
    // Twelve shapes share category 8. The argument is a number, so an absent TOPSHP arrives as 0
    // and takes the default.
    switch (shape) {
        case 1: case 2: case 3: case 4: case 5: case 9: case 10: case 11: case 12: case 13: case 14: case 33:
            return 8;
        case 6:
            return 106;
        case 7:
            return 107;
        case 8:
            return 108;
        default:
            // Shapes 15 to 32 continue the numbering after shape 8: 15 gives 109 and 32 gives 126.
            // Shape 33 was taken by the first case; anything left, such as 0 or 34, gives 1.
            return shape >= 15 && shape <= 32 ? shape + 94 : 1;
    }
}

// The kByShape rows keep a mark away from the later steps. Without its row, shape 3 in colour 3
// would pass TopmarkShapeRows unsettled and could come out of kTopmarkColours as plain red; with
// it, the shape and the floating aid decide. Dropping such a row can therefore change an icon,
// except for shapes 10, 11, 13 and 14, which TopmarkShapeRows sends to the shape table anyway.
const ColumnTable<3> kTOPMAR = {{"TOPSHP", "COLPAT", "COLOUR"},
                                {
                                    {{"12", "6", "1,11"}, 42},
                                    {{"24", "3", "1,3"}, 67},
                                    {{"3", "1", "3,4"}, kByShape},
                                    {{"3", "1", "3,6"}, kByShape},
                                    {{"6", "2", "3,1"}, 61},
                                    {{"7", "3", "1,3"}, 55},
                                    {{"6", "1", "3,1,3"}, 5},
                                    {{"5", "1", "3,1,3"}, 5},
                                    {{"26", "1", "3,4"}, 6},
                                    {{"12", "", "1,11"}, 43},
                                    {{"6", "", "11,2"}, 65},
                                    {{"6", "", "2,11"}, 66},
                                    {{"23", "", "11"}, 44},
                                    {{"6", "", "1,2"}, 64},
                                    {{"6", "", "2,1"}, 63},
                                    {{"10", "", "2"}, kByShape},
                                    {{"11", "", "2"}, kByShape},
                                    {{"12", "", "1"}, 49},
                                    {{"12", "", "2"}, 50},
                                    {{"12", "", "3"}, 52},
                                    {{"12", "", "6"}, 51},
                                    {{"13", "", "2"}, kByShape},
                                    {{"14", "", "2"}, kByShape},
                                    {{"17", "", "1"}, 57},
                                    {{"17", "", "6"}, 56},
                                    {{"19", "", "2"}, 47},
                                    {{"22", "", "2"}, 59},
                                    {{"24", "", "6"}, 45},
                                    {{"1", "", "3"}, kByShape},
                                    {{"1", "", "4"}, 4},
                                    {{"2", "", "3"}, kByShape},
                                    {{"3", "", "3"}, kByShape},
                                    {{"3", "", "6"}, kByShape},
                                    {{"4", "", "2"}, kByShape},
                                    {{"5", "", "3"}, 3},
                                    {{"5", "", "4"}, kByShape},
                                    {{"6", "", "2"}, 62},
                                    {{"6", "", "3"}, 60},
                                    {{"7", "", "2"}, 54},
                                    {{"7", "", "6"}, 53},
                                    {{"8", "", "6"}, 58},
                                    {{"5", "", "6"}, 51},
                                }};

// Topmark shapes after the colour rows fail.
int TopmarkShapeRows(int shape) {
    switch (shape) {
        case 10: case 11: case 12: case 13: case 14: case 33:
            // These shapes are settled before the colour table is tried, so colour matters to them
            // only through a row of kTOPMAR.
            return kByShape;
        case 17:
            return 71;
        case 19:
            return 72;
        case 98:
        case 99:
            return 86;
        default:
            // Shapes 20 to 32 become 73 to 85, between the 72 of shape 19 and the 86 of shapes 98
            // and 99. Shapes 1 to 9, 15, 16, 18 and numbers outside the list stay unsettled and go
            // on to the colour table.
            return shape >= 20 && shape <= 32 ? shape + 53 : kUnsettled;
    }
}

// Red and green topmarks of a shape no row above takes: a triangle or a square where INFORM says so.
namespace coloured_topmark {
enum : int { kRedTriangle = 46, kRed = 39, kGreenSquare = 48, kGreen = 40 };
// These shapes serve the rows listed by TopmarkCategoryRows. A topmark whose own TOPSHP is 24 or
// 19 does not get as far as the colour table, because TopmarkShapeRows gives it 77 or 72 if
// kTOPMAR has not settled it.
constexpr int kTriangleShape = 24, kSquareShape = 19;
}  // namespace coloured_topmark

// The shape is not a column here, so different shapes can end in the same category. Shape 4 in
// colour "3" without INFORM gives 39, since neither kTOPMAR nor TopmarkShapeRows settles it.
const ColumnTable<2> kTopmarkColours = {{"COLOUR", "INFORM"},
                                        {
                                            {{"3", "triangle, point up|TR"}, coloured_topmark::kRedTriangle},
                                            {{"3", ""}, coloured_topmark::kRed},
                                            {{"4", "square|SG"}, coloured_topmark::kGreenSquare},
                                            {{"4", ""}, coloured_topmark::kGreen},
                                        }};

// Ends the chain: the result is a category or kByShape, never kUnsettled, so Topmark needs no
// further fallback.
int TopmarkLastShapeRows(int shape) {
    switch (shape) {
        case 6:
            return 68;
        case 7:
            return 69;
        case 8:
            return 70;
        case 16:
            return 38;
        case 15:
            return 41;
        default:
            return kByShape;  // 1, 2, 3, 4, 5, 9 and every other shape
    }
}

// Shape table of topmarks: {on a floating aid, not on a floating aid} for shapes 1 to 33.
constexpr int kTopmarkShapes[33][2] = {
    {8, 21},  {9, 22},  {14, 27}, {15, 28}, {16, 29}, {17, 30}, {32, 33}, {19, 34}, {18, 31}, {13, 26}, {12, 25},
    {17, 17}, {10, 23}, {11, 24}, {2, 36},  {2, 35},  {2, 1},   {14, 27}, {16, 29}, {17, 30}, {16, 29}, {17, 30},
    {17, 30}, {8, 21},  {9, 22},  {14, 27}, {19, 34}, {20, 37}, {8, 21},  {19, 34}, {17, 17}, {14, 27}, {2, 1},
};

int TopmarkByShape(const RuleInput& input, int shape) {
    // Only a point feature has a position to compare; for another kind the cast gives null and the
    // mark counts as not floating.
    const auto* point = dynamic_cast<const PointFeature*>(&input.feature);
    const bool onFloatingAid = point != nullptr && IsOnFloatingAid(input, *point);
    // Shapes outside the table, among them the 0 of an absent TOPSHP, must leave here because the
    // index below would miss the array.
    if (shape < 1 || shape > 33) return onFloatingAid ? 2 : 1;
    // Row 0 is shape 1 and column 0 is the floating case: shape 3 reads row 2, {14, 27}, and gives
    // 14 on a floating aid, 27 elsewhere.
    return kTopmarkShapes[shape - 1][onFloatingAid ? 0 : 1];
}

// Colours and pattern count only through a row of kDAYMAR; when none fits, the shape number alone
// decides. Shape 12 then gives 8, where a fitting row could have given 50 to 67 or 5.
int Daymark(const RuleInput& input) {
    const int category = kDAYMAR.Evaluate(input, kUnsettled);
    return category != kUnsettled ? category : DaymarkShape(input.Number("TOPSHP"));
}

// The steps run from the most specific to the most general, and each runs only while the category
// is unsettled, so their order is part of the result. Shape 22 in colour 2 without a pattern is 59
// from the first table, but 75 from TopmarkShapeRows when no row fits. kByShape differs from
// kUnsettled, so it passes the remaining steps untouched until the last line resolves it.
int Topmark(const RuleInput& input) {
    const int shape = input.Number("TOPSHP");
    int category = kTOPMAR.Evaluate(input, kUnsettled);
    if (category == kUnsettled) category = TopmarkShapeRows(shape);
    if (category == kUnsettled) category = kTopmarkColours.Evaluate(input, kUnsettled);
    if (category == kUnsettled) category = TopmarkLastShapeRows(shape);
    return category == kByShape ? TopmarkByShape(input, shape) : category;
}

}  // namespace

const PointRules& DaymarkAndTopmarkRules() {
    static const PointRules rules = {{"DAYMAR", Daymark}, {"TOPMAR", Topmark}};
    return rules;
}

// The last shape equals the number of rows in kTopmarkShapes. TopmarkCategoryRows indexes that
// array with this range and no check of its own, so the two must change together.
constexpr int kFirstShape = 1, kLastShape = 33;
// The shapes TopmarkShapeRows takes beyond the S-57 list.
constexpr int kOtherShapes[] = {98, 99};

// Lists the categories that the steps after kTOPMAR can give, each with the shape, colour and
// floating state that lead to it. The rows follow the order of the steps in Topmark, and the shape
// rows come from calling the same functions, so a change there shows up here. The colour rows are
// written by hand and must be kept in step with kTopmarkColours. The list is built once, on the
// first call.
const std::vector<MarkShapeRow>& TopmarkCategoryRows() {
    static const std::vector<MarkShapeRow> rows = [] {
        std::vector<MarkShapeRow> list;
        const auto byShapeRows = [&list](int (*step)(int), int shape) {
            const int category = step(shape);
            // Both markers are left out because they name no category: of shapes 1 to 33,
            // TopmarkShapeRows adds 17, 19 and 20 to 32.
            if (category != kUnsettled && category != kByShape) list.push_back({category, shape, 0, false});
        };
        for (int shape = kFirstShape; shape <= kLastShape; ++shape) byShapeRows(TopmarkShapeRows, shape);
        for (int shape : kOtherShapes) byShapeRows(TopmarkShapeRows, shape);
        using namespace coloured_topmark;
        list.push_back({kRedTriangle, kTriangleShape, colour_code::kRed, false});
        // Shape 0 because the colour gives this category without regard to the shape; the same
        // holds for plain green below.
        list.push_back({kRed, 0, colour_code::kRed, false});
        list.push_back({kGreenSquare, kSquareShape, colour_code::kGreen, false});
        list.push_back({kGreen, 0, colour_code::kGreen, false});
        // Adds shapes 6, 7, 8, 15 and 16; the others return kByShape and are covered by the next
        // loop.
        for (int shape = kFirstShape; shape <= kLastShape; ++shape) byShapeRows(TopmarkLastShapeRows, shape);
        for (int shape = kFirstShape; shape <= kLastShape; ++shape) {
            // Column 0 goes with true, as in TopmarkByShape. Both rows are added even where the
            // columns agree, as for shape 12 with 17 twice, so the loop adds 66 rows.
            list.push_back({kTopmarkShapes[shape - 1][0], shape, 0, true});
            list.push_back({kTopmarkShapes[shape - 1][1], shape, 0, false});
        }
        return list;
    }();
    return rows;
}

const std::vector<MarkShapeRow>& DaymarkCategoryRows() {
    static const std::vector<MarkShapeRow> rows = [] {
        std::vector<MarkShapeRow> list;
        for (int shape = kFirstShape; shape <= kLastShape; ++shape) {
            list.push_back({DaymarkShape(shape), shape, 0, false});
        }
        // Shape 0 stands for an absent shape or one outside 1 to 33, and adds category 1, which
        // none of the listed shapes gives.
        list.push_back({DaymarkShape(0), 0, 0, false});
        return list;
    }();
    return rows;
}

// Describes only the column tables that open each rule. What the later steps can give is listed by
// DaymarkCategoryRows and TopmarkCategoryRows, including the outcomes of kTopmarkColours, which
// has no entry here. The keys match those in DaymarkAndTopmarkRules.
IconRuleTables DaymarkAndTopmarkTables() {
    return {
        {"DAYMAR", kDAYMAR.Describe()},
        {"TOPMAR", kTOPMAR.Describe()},
    };
}

}  // namespace qorvel
