// Icon categories of beacons, and the dispatch of every point class to its rule.
#include "portrayal/ColumnTable.h"
#include "portrayal/PointRules.h"

namespace qorvel {

namespace {

// A blank cell sets no condition on its column, and the upper of two matching rows counts. BCNSHP
// 3 with COLOUR 2,6,2 gives 12, and another shape with those colours gives 5. The colour rows
// without a shape stand above the rows for a shape alone, so BCNSHP 1 with COLOUR 2,6 gives 3, not
// 8. COLOUR is matched as a whole list in its order: 2,6 and 6,2 are different rows. The all-blank
// row at the end catches the rest with 2.
const ColumnTable<2> kBCNCAR = {{"BCNSHP", "COLOUR"},
                                {
                                    {{"3", "2,6,2"}, 12},
                                    {{"3", "6,2,6"}, 13},
                                    {{"3", "2,6"}, 10},
                                    {{"3", "6,2"}, 11},
                                    {{"", "2,6,2"}, 5},
                                    {{"", "6,2,6"}, 6},
                                    {{"", "2,6"}, 3},
                                    {{"", "6,2"}, 4},
                                    {{"1", ""}, 8},
                                    {{"3", ""}, 9},
                                    {{"4", ""}, 7},
                                    {{"5", ""}, 1},
                                    {{"7", ""}, 1},
                                    {{"", ""}, 2},
                                }};

// The colour list 2,3,2 outranks the shape except for BCNSHP 3, which has its own row: BCNSHP 1
// with 2,3,2 gives 3, and with other colours 5. BCNSHP 5 and 7 share category 1, so a category
// does not lead back to one shape.
const ColumnTable<2> kBCNISD = {{"BCNSHP", "COLOUR"},
                                {
                                    {{"3", "2,3,2"}, 6},
                                    {{"", "2,3,2"}, 3},
                                    {{"1", ""}, 5},
                                    {{"3", ""}, 7},
                                    {{"4", ""}, 4},
                                    {{"5", ""}, 1},
                                    {{"7", ""}, 1},
                                    {{"", ""}, 2},
                                }};

// The order of the rows matters most here, as many of them overlap. BCNSHP 5 with CATLAM 1 and
// COLOUR 4 gives 15, and without CATLAM gives 12. With CATLAM 1 and COLOUR 1,4 it gives 10,
// because the row for shape and CATLAM stands above the one for shape and 1,4, which gives 18.
// BCNSHP 1 with COLOUR 4,3 gives 30 even if COLPAT is 1, since the shape row precedes the pattern
// row with 20. CONVIS counts only for BCNSHP 6.
const ColumnTable<5> kBCNLAT = {{"BCNSHP", "CATLAM", "COLPAT", "COLOUR", "CONVIS"},
                                {
                                    {{"3", "4", "1", "3,4,3", ""}, 29},
                                    {{"3", "1", "1", "1,4", ""}, 28},
                                    {{"3", "1", "1", "4,1", ""}, 27},
                                    {{"3", "2", "1", "1,3", ""}, 25},
                                    {{"3", "2", "1", "3,1", ""}, 26},
                                    {{"5", "1", "", "4", ""}, 15},
                                    {{"5", "2", "", "3", ""}, 14},
                                    {{"1", "", "", "1,4,1", ""}, 16},
                                    {{"1", "", "", "1,3", ""}, 17},
                                    {{"1", "", "", "1,4", ""}, 16},
                                    {{"1", "", "", "3", ""}, 14},
                                    {{"1", "", "", "4", ""}, 15},
                                    {{"2", "1", "", "", ""}, 33},
                                    {{"2", "2", "", "", ""}, 34},
                                    {{"3", "", "", "3", ""}, 23},
                                    {{"3", "", "", "4", ""}, 24},
                                    {{"4", "", "", "3", ""}, 23},
                                    {{"4", "", "", "4", ""}, 24},
                                    {{"5", "1", "", "", ""}, 10},
                                    {{"5", "2", "", "", ""}, 10},
                                    {{"6", "", "", "", "1"}, 32},
                                    {{"7", "", "", "1", ""}, 22},
                                    {{"7", "", "", "3", ""}, 14},
                                    {{"7", "", "", "4", ""}, 15},
                                    {{"5", "", "", "1,3", ""}, 17},
                                    {{"5", "", "", "1,4", ""}, 18},
                                    {{"5", "", "", "3", ""}, 11},
                                    {{"5", "", "", "4", ""}, 12},
                                    {{"1", "", "", "3,4", ""}, 31},
                                    {{"1", "", "", "4,3", ""}, 30},
                                    {{"", "", "", "3,1", ""}, 17},
                                    {{"", "", "", "4,1", ""}, 16},
                                    {{"", "", "1", "3,4", ""}, 19},
                                    {{"", "", "1", "4,3", ""}, 20},
                                    {{"1", "", "", "", ""}, 8},
                                    {{"3", "", "", "", ""}, 21},
                                    {{"4", "", "", "", ""}, 13},
                                    {{"5", "", "", "", ""}, 10},
                                    {{"6", "", "", "", ""}, 9},
                                    {{"7", "", "", "", ""}, 10},
                                    {{"", "", "", "3", ""}, 11},
                                    {{"", "", "", "4", ""}, 12},
                                    {{"", "", "", "", ""}, 10},
                                }};

// COLOUR 3,1 comes first and gives 5 whatever the shape; the shape decides only for other colours,
// so BCNSHP 3 gives 5 with 3,1 and 6 without it. The reversed list 1,3 does not match that row.
const ColumnTable<2> kBCNSAW = {{"BCNSHP", "COLOUR"},
                                {
                                    {{"", "3,1"}, 5},
                                    {{"1", ""}, 4},
                                    {{"3", ""}, 6},
                                    {{"4", ""}, 3},
                                    {{"5", ""}, 1},
                                    {{"7", ""}, 1},
                                    {{"", ""}, 2},
                                }};

// The cells follow this table's own column order, with COLPAT second and CATSPM fourth, so rows
// cannot be carried over from kBCNLAT unchanged. CATSPM 18 ranks differently with and without its
// colour: with COLOUR 6 it gives 35 even for BCNSHP 1, ahead of that shape's 11, but with BCNSHP 1
// and COLOUR 3 the shape and colour row wins with 12. Where no row above fits, CATSPM 18 gives 34
// before a shape alone is looked at.
const ColumnTable<5> kBCNSPP = {{"BCNSHP", "COLPAT", "COLOUR", "CATSPM", "CONVIS"},
                                {
                                    {{"3", "1", "2,1,2", "", ""}, 27},
                                    {{"3", "2", "4,1", "", ""}, 25},
                                    {{"5", "", "4", "1", ""}, 13},
                                    {{"3", "", "4,1", "", ""}, 24},
                                    {{"4", "", "1,2", "", ""}, 26},
                                    {{"4", "", "2,1", "", ""}, 28},
                                    {{"", "", "6", "18", ""}, 35},
                                    {{"1", "", "1", "", ""}, 10},
                                    {{"1", "", "3", "", ""}, 12},
                                    {{"1", "", "4", "", ""}, 13},
                                    {{"1", "", "6", "", ""}, 11},
                                    {{"3", "", "1", "", ""}, 20},
                                    {{"3", "", "2", "", ""}, 29},
                                    {{"3", "", "4", "", ""}, 22},
                                    {{"3", "", "6", "", ""}, 23},
                                    {{"4", "", "1", "", ""}, 31},
                                    {{"4", "", "2", "", ""}, 29},
                                    {{"4", "", "3", "", ""}, 21},
                                    {{"4", "", "8", "", ""}, 30},
                                    {{"5", "", "1", "", ""}, 10},
                                    {{"5", "", "6", "", ""}, 11},
                                    {{"6", "", "", "", "1"}, 33},
                                    {{"7", "", "6", "", ""}, 14},
                                    {{"", "", "3,4,3", "", ""}, 16},
                                    {{"", "", "4,3,4", "", ""}, 17},
                                    {{"", "", "3,1", "", ""}, 15},
                                    {{"", "", "4,1", "", ""}, 18},
                                    {{"", "", "", "18", ""}, 34},
                                    {{"", "", "", "44", ""}, 1},
                                    {{"", "", "", "11", ""}, 5},
                                    {{"1", "", "", "", ""}, 9},
                                    {{"3", "", "", "", ""}, 19},
                                    {{"4", "", "", "", ""}, 7},
                                    {{"5", "", "", "", ""}, 1},
                                    {{"6", "", "", "", ""}, 32},
                                    {{"7", "", "", "", ""}, 1},
                                    {{"", "", "1", "", ""}, 2},
                                    {{"", "", "2", "", ""}, 6},
                                    {{"", "", "3", "", ""}, 3},
                                    {{"", "", "4", "", ""}, 4},
                                    {{"", "", "6", "", ""}, 8},
                                    {{"", "", "", "", ""}, 1},
                                }};

// Joins the rule maps of the point families into one lookup from class to rule, which
// GetPointIconCategory keeps for later calls.
PointRules Dispatch() {
    PointRules all;
    // Pointers are listed because an initializer list of the maps themselves would copy each one.
    // Taking the addresses relies on the family functions returning references to maps that
    // outlive the loop.
    for (const PointRules* family : {&BeaconRules(), &FloatingAidRules(), &DaymarkAndTopmarkRules(),
                                     &LightAndLandmarkRules(), &DangerRules(), &OtherPointRules()}) {
        // A range insert leaves existing keys alone, so if two families named the same class, the
        // earlier one in the list would keep it.
        all.insert(family->begin(), family->end());
    }
    return all;
}

}  // namespace

// Each table is bound to its rule as a template argument, which requires an object of static
// storage duration. A new beacon table needs an entry here to take part in the lookup and another
// in BeaconTables to be described; with the first missing, GetPointIconCategory would return -1
// for its class.
const PointRules& BeaconRules() {
    static const PointRules rules = {
        {"BCNCAR", FromTable<kBCNCAR>},
        {"BCNISD", FromTable<kBCNISD>},
        {"BCNLAT", FromTable<kBCNLAT>},
        {"BCNSAW", FromTable<kBCNSAW>},
        {"BCNSPP", FromTable<kBCNSPP>},
    };
    return rules;
}

// Describes the same tables that BeaconRules evaluates, under the same class names, so a
// description and the rule in use come from one source. The map is built anew on each call and
// belongs to the caller.
IconRuleTables BeaconTables() {
    return {
        {"BCNCAR", kBCNCAR.Describe()},
        {"BCNISD", kBCNISD.Describe()},
        {"BCNLAT", kBCNLAT.Describe()},
        {"BCNSAW", kBCNSAW.Describe()},
        {"BCNSPP", kBCNSPP.Describe()},
    };
}

// Collects the table descriptions of the families. DangerRules has no counterpart in this list, so
// a class missing from the result may still have an icon rule.
IconRuleTables DescribeIconRuleTables() {
    IconRuleTables all;
    // Taken by value on purpose: merge needs a map it can change, and the elements of an
    // initializer list are const.
    for (IconRuleTables family : {BeaconTables(), FloatingAidTables(), DaymarkAndTopmarkTables(), LandmarkTables(),
                                  OtherPointTables()}) {
        // Moves the entries over without copying them; a class already present stays as it was and
        // the later entry remains behind in family.
        all.merge(family);
    }
    return all;
}

// Returns the category that the class's rule works out, or -1 for a class with no rule. The beacon
// tables start at 1, so -1 cannot be mistaken for one of their categories.
int GetPointIconCategory(const RuleInput& input, const std::string& acronym) {
    // Built once, on the first call. Joining the families then, and not in a global's initialiser,
    // avoids depending on the order in which the source files set up their globals.
    static const PointRules rules = Dispatch();
    const auto rule = rules.find(acronym);
    return rule == rules.end() ? -1 : rule->second(input);
}

}  // namespace qorvel
