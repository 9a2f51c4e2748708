// What each output table family shows of one feature, computed by the portrayal rules from a
// chart that is set up and stays unchanged while it is written. A writer selects the features, builds their geometry and binds
// these fields as they are; it decides nothing about how a feature is shown.
#pragma once

#include "portrayal/DepthAreas.h"
#include "portrayal/DisplayCategory.h"
#include "portrayal/RuleTable.h"

#include <optional>
#include <string>
#include <vector>

namespace qorvel {

// A name and its national form (OBJNAM and NOBJNM).
struct Names {
    std::string name;
    std::string nationalName;
};

// A filled area (AREA_COMMON_A).
struct FillRow {
    Names names;
    int fillType = 0;
};

// An area's outline (AREA_COMMON_L).
struct OutlineRow {
    Names names;
    int lineType = 0;
};

// An area's centre marker (AREA_COMMON_M): a bridge shows its clearance as its name, and
// the classes whose symbol turns carry an ORIENT.
struct MarkerRow {
    Names names;
    std::string marker1;
    std::string marker2;
    std::optional<double> orient;
};

// A depth or dredged area, untiled or tiled.
// What a depth or dredged area's row holds for a DRVAL1 or DRVAL2 the cell does not give: a number no
// real depth range has, which readers must show as missing.
constexpr double kDepthRangeNotGiven = -10.0;

struct DepthRangeRow {
    double drval1 = 0.0;
    double drval2 = 0.0;
};

// An obstruction area (AREA_OBSTRN).
struct ObstructionRow {
    Names names;
    int fillType = 0;
};

// A line feature (LINE_COMMON_ML); a depth contour carries its depth.
struct LineRow {
    std::string label;
    std::string nationalName;
    int category = 0;
    std::optional<double> valdco;
};

// A point feature other than a sounding (POINT_COMMON_ICON). No rule gives a second
// category yet: categoryS stays empty and its column NULL.
struct IconRow {
    std::string label;
    std::string nationalName;
    int category = -1;
    std::optional<int> categoryS;
    std::optional<double> val1;
    std::optional<double> val2;
    // A wreck, rock or obstruction: its depth (DangerDepth) and the least depth of the depth area it
    // lies in, from which the mariner's safety contour tells whether it is an isolated danger.
    std::optional<double> dangerDepth;
    std::optional<double> waterDepth;
    // A light's description and nominal range (VALNMR, nautical miles); none for every other point.
    std::string lightDescription;
    std::optional<double> range;
};

// What every displayed feature's row ends with, whichever its table: its display category, and the
// dates it depends on as the cell gives them (an attribute the feature lacks empty): the first and
// last day it exists (DATSTA, DATEND, CCYYMMDD or shortened to CCYYMM or CCYY) and the part of the
// year it is in force (PERSTA, PEREND, the same or --MMDD and --MM, which repeat every year).
struct DisplayedFeatureRow {
    DisplayCategory category = DisplayCategory::kOther;
    std::string dateStart;
    std::string dateEnd;
    std::string periodStart;
    std::string periodEnd;
};

// Each computes its row from the input; `acronym` is the feature's class. The fields are
// computed in the order they are declared, so that the rules' printed lines, and the exception
// of a strict number conversion, come in that one fixed order.
FillRow FillRowOf(const RuleInput& input, const std::string& acronym);
OutlineRow OutlineRowOf(const RuleInput& input, const std::string& acronym);
// Throws the strict conversion's error for an ORIENT that is not a number, on a turning class.
MarkerRow MarkerRowOf(const RuleInput& input, const std::string& acronym);
// DRVAL1 and DRVAL2 strictly converted, an absent one read as -10 metres. Throws the
// conversion's error for a text that is not a number, DRVAL1 first.
DepthRangeRow DepthRangeRowOf(const RuleInput& input);
// Land areas and soundings show their names alone.
Names NamesOf(const RuleInput& input);
ObstructionRow ObstructionRowOf(const RuleInput& input);
LineRow LineRowOf(const RuleInput& input, const std::string& acronym);
// Throws the strict conversion's error for a sector limit of a light that is not a number.
IconRow IconRowOf(const RuleInput& input, const std::string& acronym);
DisplayedFeatureRow DisplayedFeatureRowOf(const RuleInput& input, const std::string& acronym);
// The runs of edges of a depth or dredged area on which it is the deeper side (DepthAreas::DeeperEdgesOf).
std::vector<DepthEdge> DepthEdgesOf(const RuleInput& input);

}  // namespace qorvel
