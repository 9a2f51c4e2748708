#include "tables/ChartWriters.h"

#include "catalogue/AttributeAccess.h"
#include "catalogue/FeatureTexts.h"
#include "geometry/AreaGeometry.h"
#include "portrayal/AreaRules.h"
#include "portrayal/DisplayRows.h"
#include "s57/RecordCodes.h"
#include "tables/ChartVersion.h"
#include "tables/ListLossLines.h"
#include "tables/StoreError.h"
#include "tables/TiledAreas.h"
#include "tables/Writers.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace qorvel {

namespace {

// The values every feature row starts with: CHARTID, RCID, OBJL.
Row FeatureRow(const ChartInput& input, int64_t rcid, int32_t objl, Geometry geometry) {
    Row row;
    // Room for the written columns of every table (eighteen at most): no row regrows its values.
    row.values.reserve(18);
    row.values.insert(row.values.end(), {int64_t{input.chartUid}, rcid, int64_t{objl}});
    row.geometry = std::move(geometry);
    return row;
}

// The scale denominator below which the feature is shown (its SCAMIN); NULL when it has none, or
// one that is no positive whole number.
Value MinimumScale(const Chart& chart, const Feature& feature) {
    const std::optional<int32_t> scale = WholeNumber(GetAttributeAsciiValue(chart, feature, "SCAMIN"));
    return scale && *scale > 0 ? Value(int64_t{*scale}) : Value();
}

// The last column of every displayed feature's row.
void AddMinimumScale(Row& row, const ChartInput& input, const Feature& feature) {
    row.values.push_back(MinimumScale(input.chart, feature));
}

// A text the cell may lack: NULL when it does.
Value TextOrNull(std::string text) { return text.empty() ? Value() : Value(std::move(text)); }

// The values every displayed feature's row ends with: its display category and its dates.
std::vector<Value> DisplayedFeatureValues(const RuleInput& input, const std::string& acronym) {
    DisplayedFeatureRow displayed = DisplayedFeatureRowOf(input, acronym);
    return {std::string(DisplayCategoryName(displayed.category)), TextOrNull(std::move(displayed.dateStart)),
            TextOrNull(std::move(displayed.dateEnd)), TextOrNull(std::move(displayed.periodStart)),
            TextOrNull(std::move(displayed.periodEnd))};
}

void AddDisplayedFeatureValues(Row& row, const ChartInput& input, const Feature& feature, const std::string& acronym) {
    std::vector<Value> values = DisplayedFeatureValues(RuleInput{input.chart, feature, input.context}, acronym);
    // An area no table takes is drawn as an unknown object, which chart displays keep in the standard display.
    if (feature.prim == Primitive::kArea && TakenByNoAreaTable(feature.objl, acronym)) {
        values.front() = std::string(DisplayCategoryName(DisplayCategory::kStandard));
    }
    row.values.insert(row.values.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

void AddNames(Row& row, Names names) {
    row.values.emplace_back(std::move(names.name));
    row.values.emplace_back(std::move(names.nationalName));
}

template <class Number>
Value Optional(const std::optional<Number>& value) {
    return value ? Value(static_cast<double>(*value)) : Value();
}

// An area's geometry by one of the area conversions.
using AreaConversion = void (*)(const EdgeMap&, const AreaFeature&, Geometry&);

template <AreaConversion convert>
Geometry AreaGeometry(const Chart& chart, const AreaFeature& area) {
    Geometry geometry = Geometry::Flat();
    convert(chart.records.edges, area, geometry);
    return geometry;
}

// An area row: its geometry first, then the values its rules give, as `fill` adds them to the
// row; the lines of lost list values are said before the row goes in.
template <AreaConversion convert, class Fill>
void BuildAreaRow(const ChartInput& input, const Feature& feature, const std::string& acronym,
                  TableInProgress& table, Fill fill) {
    const auto& area = static_cast<const AreaFeature&>(feature);
    Row row = FeatureRow(input, area.rcid, area.objl, AreaGeometry<convert>(input.chart, area));
    {
        ListLossLines lostLists(input.report);
        fill(row, RuleInput{input.chart, area, input.context, lostLists.Tally()}, acronym);
    }
    AddMinimumScale(row, input, area);
    AddDisplayedFeatureValues(row, input, area, acronym);
    table.Insert(std::move(row));
}

void FillRowOfArea(const ChartInput& input, const Feature& feature, const std::string& acronym, TableInProgress& table) {
    BuildAreaRow<AreaToPolygons>(input, feature, acronym, table, [](Row& row, const RuleInput& rules, const std::string& a) {
        FillRow fill = FillRowOf(rules, a);
        AddNames(row, std::move(fill.names));
        row.values.emplace_back(int64_t{fill.fillType});
    });
}

void OutlineRowOfArea(const ChartInput& input, const Feature& feature, const std::string& acronym,
                      TableInProgress& table) {
    BuildAreaRow<AreaToLines>(input, feature, acronym, table, [](Row& row, const RuleInput& rules, const std::string& a) {
        OutlineRow outline = OutlineRowOf(rules, a);
        AddNames(row, std::move(outline.names));
        row.values.emplace_back(int64_t{outline.lineType});
    });
}

void MarkerRowOfArea(const ChartInput& input, const Feature& feature, const std::string& acronym,
                     TableInProgress& table) {
    BuildAreaRow<AreaToCentroid>(input, feature, acronym, table, [](Row& row, const RuleInput& rules, const std::string& a) {
        MarkerRow marker = MarkerRowOf(rules, a);
        AddNames(row, std::move(marker.names));
        row.values.emplace_back(std::move(marker.marker1));
        row.values.emplace_back(std::move(marker.marker2));
        row.values.push_back(Optional(marker.orient));
    });
}

void DepthRangeRowOfArea(const ChartInput& input, const Feature& feature, const std::string& acronym,
                         TableInProgress& table) {
    BuildAreaRow<AreaToPolygons>(input, feature, acronym, table, [](Row& row, const RuleInput& rules, const std::string&) {
        const DepthRangeRow range = DepthRangeRowOf(rules);
        row.values.emplace_back(range.drval1);
        row.values.emplace_back(range.drval2);
    });
}

void LandRowOfArea(const ChartInput& input, const Feature& feature, const std::string& acronym, TableInProgress& table) {
    BuildAreaRow<AreaToPolygons>(input, feature, acronym, table, [](Row& row, const RuleInput& rules, const std::string&) {
        AddNames(row, NamesOf(rules));
    });
}

void ObstructionRowOfArea(const ChartInput& input, const Feature& feature, const std::string& acronym,
                          TableInProgress& table) {
    BuildAreaRow<AreaToPolygons>(input, feature, acronym, table, [](Row& row, const RuleInput& rules, const std::string&) {
        ObstructionRow obstruction = ObstructionRowOf(rules);
        AddNames(row, std::move(obstruction.names));
        row.values.emplace_back(int64_t{obstruction.fillType});
    });
}

// One row per tile piece of the area; the area's values are computed once, when it has a piece.
// An area left out (not valid, and not to be made so) is said, with its chart and record.
template <class Values>
void BuildTileRows(const ChartInput& input, const Feature& feature, const std::string& acronym,
                   TableInProgress& table, Values values) {
    const auto& area = static_cast<const AreaFeature&>(feature);
    TiledArea tiled = BuildTiledPolygons(input.chart.records.edges, area, input.chart.level);
    if (!tiled.leftOut.empty()) {
        Say(input.report, "[WARNING] Chart %s: %s area RCID %d is not valid and is left out of the tiles: %s\n",
            input.chart.fileName.c_str(), acronym.c_str(), area.rcid, tiled.leftOut.c_str());
    }
    if (tiled.pieces.empty()) return;
    const std::vector<Value> own = values(RuleInput{input.chart, area, input.context});
    const Value minimumScale = MinimumScale(input.chart, area);
    const std::vector<Value> displayed = DisplayedFeatureValues(RuleInput{input.chart, area, input.context}, acronym);
    for (TilePiece& piece : tiled.pieces) {
        Row row = FeatureRow(input, area.rcid, area.objl, std::move(piece.geometry));
        row.values.insert(row.values.end(), own.begin(), own.end());
        row.values.insert(row.values.end(), {int64_t{piece.tile.z}, int64_t{piece.tile.x}, int64_t{RowFromSouth(piece.tile)}, minimumScale});
        row.values.insert(row.values.end(), displayed.begin(), displayed.end());
        table.Insert(std::move(row));
    }
}

void DepthRangeTileRows(const ChartInput& input, const Feature& feature, const std::string& acronym,
                        TableInProgress& table) {
    BuildTileRows(input, feature, acronym, table, [](const RuleInput& rules) {
        const DepthRangeRow range = DepthRangeRowOf(rules);
        return std::vector<Value>{range.drval1, range.drval2};
    });
}

void LandTileRows(const ChartInput& input, const Feature& feature, const std::string& acronym,
                  TableInProgress& table) {
    BuildTileRows(input, feature, acronym, table, [](const RuleInput& rules) {
        Names names = NamesOf(rules);
        return std::vector<Value>{std::move(names.name), std::move(names.nationalName)};
    });
}

// Far above any real line (an edge holds at most a few hundred thousand points), far below
// what the 32-bit vertex counts of well-known binary can hold.
constexpr size_t kMaxLinePoints = size_t{1} << 26;

// Whether the points hold at least two different positions: a part that does not is no line
// at all (GEOS calls it invalid), and GDAL gives such an edge no geometry either.
bool HasTwoDistinctPoints(const std::vector<Point2>& points) {
    for (const Point2& p : points) {
        if (p.x != points.front().x || p.y != points.front().y) return true;
    }
    return false;
}

// One part per referenced edge, in reference order and each in its stored direction. The
// collection declares itself a multi-linestring, so that a line of a single edge is encoded
// as one too, with that edge as its only part. Edges the chart lacks, and edges of a single
// position, add no part; a line left without parts has a NULL geometry. A feature naming the
// same long edge over and over stops taking parts at kMaxLinePoints, so that no cell can make
// one row cost unbounded memory.
Geometry LineGeometry(const Chart& chart, const LineFeature& line) {
    Geometry geometry = Geometry::Flat();
    geometry.Declare(GeometryType::kMultiLineString);
    size_t taken = 0;
    for (const int32_t id : line.spatialIds) {
        const auto edge = chart.records.edges.find(id);
        if (edge == chart.records.edges.end() || !HasTwoDistinctPoints(edge->second.points)) continue;
        const std::vector<Point2>& points = edge->second.points;
        if (points.size() > kMaxLinePoints - taken) break;
        taken += points.size();
        Coordinates& part = geometry.AddLine(points.size());
        for (const Point2& point : points) part.insert(part.end(), {point.x, point.y});
    }
    return geometry;
}

void LineRowOfFeature(const ChartInput& input, const Feature& feature, const std::string& acronym,
                      TableInProgress& table) {
    const auto& line = static_cast<const LineFeature&>(feature);
    Row row = FeatureRow(input, line.rcid, line.objl, LineGeometry(input.chart, line));
    {
        ListLossLines lostLists(input.report);
        LineRow values = LineRowOf(RuleInput{input.chart, line, input.context, lostLists.Tally()}, acronym);
        row.values.emplace_back(std::move(values.label));
        row.values.emplace_back(std::move(values.nationalName));
        row.values.emplace_back(int64_t{values.category});
        AddMinimumScale(row, input, line);
        row.values.push_back(Optional(values.valdco));
    }
    AddDisplayedFeatureValues(row, input, line, acronym);
    table.Insert(std::move(row));
}

void IconRowOfPoint(const ChartInput& input, const Feature& feature, const std::string& acronym, TableInProgress& table) {
    const auto& point = static_cast<const PointFeature&>(feature);
    // A point whose node cannot be found has no position: NULL, not (0, 0).
    Geometry geometry = Geometry::Flat();
    if (point.hasPosition) geometry.AddPoint(point.x, point.y);
    Row row = FeatureRow(input, point.rcid, point.objl, std::move(geometry));
    {
        ListLossLines lostLists(input.report);
        IconRow values = IconRowOf(RuleInput{input.chart, point, input.context, lostLists.Tally()}, acronym);
        row.values.emplace_back(std::move(values.label));
        row.values.emplace_back(std::move(values.nationalName));
        row.values.emplace_back(int64_t{values.category});
        // CATEGORY_S is not among the written columns: no rule gives it yet, and it stays NULL.
        row.values.push_back(Optional(values.val1));
        row.values.push_back(Optional(values.val2));
        AddMinimumScale(row, input, point);
        row.values.push_back(Optional(values.dangerDepth));
        row.values.push_back(Optional(values.waterDepth));
        row.values.push_back(values.lightDescription.empty() ? Value() : Value(std::move(values.lightDescription)));
        row.values.push_back(Optional(values.range));
    }
    AddDisplayedFeatureValues(row, input, point, acronym);
    table.Insert(std::move(row));
}

// The points of a run of edges end to end, each edge in the run's direction and the node two
// edges share once; a run longer than kMaxLinePoints stops there.
std::vector<Point2> RunPoints(const Chart& chart, const DepthEdge& run) {
    std::vector<Point2> points;
    for (const OrientedEdge& edge : run.edges) {
        const auto found = chart.records.edges.find(edge.rcid);
        if (found == chart.records.edges.end()) continue;
        std::vector<Point2> more = found->second.points;
        if (edge.reversed) std::reverse(more.begin(), more.end());
        if (more.size() > kMaxLinePoints - points.size()) break;
        const bool shared = !points.empty() && !more.empty() && points.back().x == more.front().x &&
                            points.back().y == more.front().y;
        points.insert(points.end(), more.begin() + (shared ? 1 : 0), more.end());
    }
    return points;
}

// The runs of edges of a depth or dredged area on which it is the deeper side, each as a line.
void DepthEdgeRowsOfArea(const ChartInput& input, const Feature& feature, const std::string&, TableInProgress& table) {
    for (const DepthEdge& run : DepthEdgesOf(RuleInput{input.chart, feature, input.context})) {
        const std::vector<Point2> points = RunPoints(input.chart, run);
        if (!HasTwoDistinctPoints(points)) continue;
        Geometry geometry = Geometry::Flat();
        Coordinates& line = geometry.AddLine(points.size());
        for (const Point2& point : points) line.insert(line.end(), {point.x, point.y});
        Row row;
        row.values = {int64_t{input.chartUid}, int64_t{run.firstRcid}, Optional(run.shallow), run.deep};
        row.geometry = std::move(geometry);
        table.Insert(std::move(row));
    }
}

const std::vector<Sounding>* SoundingsOf(const Chart& chart, const PointFeature& feature) {
    if (feature.spatialIds.empty()) return nullptr;
    const auto node = chart.records.isolatedNodes.find(feature.spatialIds.front());
    return node == chart.records.isolatedNodes.end() ? nullptr : &node->second.soundings;
}

// A sounding's row key: its feature's RCID times the key range plus its index, in 64 bits
// so that no RCID a cell can carry overflows it.
int64_t SoundingKey(int32_t rcid, int64_t index) { return static_cast<int64_t>(rcid) * kSoundingsPerKeyRange + index; }

void SoundingRowsOfPoint(const ChartInput& input, const Feature& feature, const std::string& acronym,
                         TableInProgress& table) {
    const auto& point = static_cast<const PointFeature&>(feature);
    const std::vector<Sounding>* soundings = SoundingsOf(input.chart, point);
    if (soundings == nullptr) return;
    if (static_cast<int64_t>(soundings->size()) > kSoundingsPerKeyRange) {
        // In 64 bits: the RCID after the largest one a cell can hold is past int32.
        const int64_t nextRcid = static_cast<int64_t>(point.rcid) + 1;
        Say(input.report,
            "SOUNDG feature RCID %d holds %zu soundings: keys past %lld reach into RCID %lld's and the "
            "soundings that meet a taken key are not stored\n",
            point.rcid, soundings->size(), static_cast<long long>(SoundingKey(point.rcid, kSoundingsPerKeyRange - 1)),
            static_cast<long long>(nextRcid));
    }
    const Names names = NamesOf(RuleInput{input.chart, point, input.context});
    // Each sounding is shown from its feature's scale.
    const Value minimumScale = MinimumScale(input.chart, point);
    const std::vector<Value> displayed = DisplayedFeatureValues(RuleInput{input.chart, point, input.context}, acronym);
    for (size_t i = 0; i < soundings->size(); ++i) {
        const Sounding& sounding = (*soundings)[i];
        Geometry geometry = Geometry::WithDepth();
        geometry.AddPoint(sounding.x, sounding.y, sounding.depth);
        Row row = FeatureRow(input, SoundingKey(point.rcid, static_cast<int64_t>(i)), point.objl, std::move(geometry));
        AddNames(row, names);
        row.values.push_back(minimumScale);
        row.values.insert(row.values.end(), displayed.begin(), displayed.end());
        table.Insert(std::move(row));
    }
}

// A coverage area of the chart whose category says the chart holds data there (CATCOV 1), with
// its polygons as the other areas have them; an area of no data (CATCOV 2) gives no row.
void CoverageRowOfArea(const ChartInput& input, const Feature& feature, const std::string&, TableInProgress& table) {
    const auto& area = static_cast<const AreaFeature&>(feature);
    if (WholeNumber(GetAttributeAsciiValue(input.chart, area, "CATCOV")) != 1) return;
    table.Insert(FeatureRow(input, area.rcid, area.objl, AreaGeometry<AreaToPolygons>(input.chart, area)));
}

// The text of each file the feature is the first to name and that was read; a file that is missing,
// too large or unreadable gets its one line here instead.
void TextFileRowsOfFeature(const ChartInput& input, const Feature& feature, const std::string&,
                           TableInProgress& table) {
    std::vector<std::string> done;
    for (const TextReference& reference : TextReferencesOf(input.chart, feature)) {
        const auto file = input.chart.textFiles.find(reference.fileName);
        if (file == input.chart.textFiles.end() || file->second.firstRcid != feature.rcid) continue;
        if (std::find(done.begin(), done.end(), reference.fileName) != done.end()) continue;
        done.push_back(reference.fileName);
        const char* chart = input.chart.fileName.c_str();
        const char* name = reference.fileName.c_str();
        switch (file->second.state) {
            case TextFile::State::kRead: {
                Row row;
                row.values = {int64_t{input.chartUid}, reference.fileName, file->second.text};
                row.geometry = Geometry::Flat();
                table.Insert(std::move(row));
                break;
            }
            case TextFile::State::kMissing:
                Say(input.report, "[WARNING] Chart %s: the text file %s that its features name is not beside it\n",
                    chart, name);
                break;
            case TextFile::State::kTooLarge:
                Say(input.report,
                    "[WARNING] Chart %s: the text file %s is refused: it holds %ju bytes, more than %ju\n", chart,
                    name, file->second.size, kMaxTextFileBytes);
                break;
            case TextFile::State::kUnreadable:
                Say(input.report, "[WARNING] Chart %s: the text file %s cannot be read: %s\n", chart, name,
                    file->second.text.c_str());
                break;
        }
    }
}

// Which feature names which text file, one row per attribute that names one.
void FeatureTextRowsOfFeature(const ChartInput& input, const Feature& feature, const std::string&,
                              TableInProgress& table) {
    for (TextReference& reference : TextReferencesOf(input.chart, feature)) {
        Row row = FeatureRow(input, feature.rcid, feature.objl, Geometry::Flat());
        row.values.emplace_back(std::string(reference.attribute));
        row.values.emplace_back(std::move(reference.fileName));
        table.Insert(std::move(row));
    }
}

template <int32_t objl>
bool OfClass(int32_t code, const std::string&) {
    return code == objl;
}

bool AreaCommonA(int32_t, const std::string& acronym) { return IsAreaCommonAClass(acronym); }
// An area of a class no area table takes is kept as a point or a line of such a class is: its outline, and
// its marker at its centre, which the marker rule makes a question mark.
bool AreaCommonL(int32_t objl, const std::string& acronym) {
    return IsAreaCommonLClass(acronym) || TakenByNoAreaTable(objl, acronym);
}
bool AreaCommonM(int32_t objl, const std::string& acronym) {
    return IsAreaCommonMClass(acronym) || TakenByNoAreaTable(objl, acronym);
}
bool AnyClass(int32_t, const std::string&) { return true; }
bool DepthOrDredged(int32_t code, const std::string&) { return code == kDEPARE || code == kDRGARE; }
bool Coverage(int32_t, const std::string& acronym) { return acronym == "M_COVR"; }
bool NotSounding(int32_t, const std::string& acronym) { return acronym != "SOUNDG"; }

constexpr FeatureFamily kArea = FeatureFamily::kArea;

// Meta and collection classes (M_QUAL, C_AGGR, and the inland catalogues' m_nsys, ...) describe the data, not
// the world: no unknown objects.
bool DescribesTheData(const std::string& acronym) {
    if (acronym.size() < 2 || acronym[1] != '_') return false;
    return acronym[0] == 'M' || acronym[0] == 'm' || acronym[0] == 'C' || acronym[0] == 'c';
}

// Visits the selected features of one family map.
template <class FeatureMap>
void BuildRows(const FeatureMap& features, const WriterDescription& writer, const ChartInput& input,
               TableInProgress& table) {
    for (const auto& [objl, group] : features) {
        const std::string acronym = ClassAcronym(input.chart, objl);
        if (!writer.selection.takes(objl, acronym)) continue;
        for (const Feature& feature : group) {
            if (feature.ruin == Instruction::kDelete) continue;
            writer.build(input, feature, acronym, table);
        }
    }
}

}  // namespace

bool TakenByNoAreaTable(int32_t objl, const std::string& acronym) {
    if (DescribesTheData(acronym) || IsAreaCommonLClass(acronym) || IsAreaCommonMClass(acronym)) return false;
    for (const WriterDescription& writer : LevelWriters()) {
        const FeatureSelection& selection = writer.selection;
        if (selection.family != kArea || selection.takes == AreaCommonL || selection.takes == AreaCommonM) continue;
        if (selection.takes(objl, acronym)) return false;
    }
    return true;
}

std::string ClassAcronym(const Chart& chart, int32_t objl) {
    const auto name = chart.objectClassNames.find(objl);
    return name == chart.objectClassNames.end() ? std::string() : name->second;
}

const std::vector<WriterDescription>& LevelWriters() {
    static const std::vector<WriterDescription> writers = {
        {"[DEBUG] Processing area common a...\n", "AREA_COMMON_A_", {kArea, AreaCommonA}, FillRowOfArea},
        {"[DEBUG] Processing area common l...\n", "AREA_COMMON_L_", {kArea, AreaCommonL}, OutlineRowOfArea},
        {"[DEBUG] Processing area common m...\n", "AREA_COMMON_M_", {kArea, AreaCommonM}, MarkerRowOfArea},
        {"[DEBUG] Processing area customize...\n", "AREA_DEPARE_", {kArea, OfClass<kDEPARE>}, DepthRangeRowOfArea},
        {nullptr, "AREA_LNDARE_", {kArea, OfClass<kLNDARE>}, LandRowOfArea},
        {nullptr, "AREA_DRGARE_", {kArea, OfClass<kDRGARE>}, DepthRangeRowOfArea},
        {nullptr, "AREA_OBSTRN_", {kArea, OfClass<kOBSTRN>}, ObstructionRowOfArea},
        {"[DEBUG] Processing line common ML...\n", "LINE_COMMON_ML_", {FeatureFamily::kLine, AnyClass},
         LineRowOfFeature},
        // Under the lines' line: a line table, filled from the depth and dredged areas' edges.
        {nullptr, "LINE_DEPTH_EDGE_", {kArea, DepthOrDredged}, DepthEdgeRowsOfArea},
        {"[DEBUG] Processing point common icon...\n", "POINT_COMMON_ICON_", {FeatureFamily::kPoint, NotSounding},
         IconRowOfPoint},
        {"[DEBUG] Processing point SOUNDG...\n", "POINT_SOUNDG_", {FeatureFamily::kPoint, OfClass<kSOUNDG>},
         SoundingRowsOfPoint},
        {"[DEBUG] Processing coverage...\n", "AREA_COVERAGE_", {kArea, Coverage}, CoverageRowOfArea},
        // Under the coverage's line: the lines of a chart that names no text file stay as they were.
        {nullptr, "TEXT_FILE_", {FeatureFamily::kEvery, AnyClass}, TextFileRowsOfFeature},
        {nullptr, "FEATURE_TEXT_", {FeatureFamily::kEvery, AnyClass}, FeatureTextRowsOfFeature},
    };
    return writers;
}

const std::vector<WriterDescription>& TiledWriters() {
    static const std::vector<WriterDescription> writers = {
        {"[DEBUG] Processing tiled depth areas...\n", "AREA_DEPARE_TILED_", {kArea, OfClass<kDEPARE>},
         DepthRangeTileRows},
        {"[DEBUG] Processing tiled land areas...\n", "AREA_LNDARE_TILED_", {kArea, OfClass<kLNDARE>}, LandTileRows},
    };
    return writers;
}

const WriterDescription& WriterOf(const std::string& tablePrefix) {
    for (const auto* writers : {&LevelWriters(), &TiledWriters()}) {
        for (const WriterDescription& writer : *writers) {
            if (tablePrefix == writer.tablePrefix) return writer;
        }
    }
    throw std::out_of_range("no writer fills the table with the prefix " + tablePrefix);
}

namespace {

void BuildRowsOfFamily(const WriterDescription& writer, const ChartInput& input, TableInProgress& table) {
    switch (writer.selection.family) {
        case FeatureFamily::kArea:
            BuildRows(input.chart.records.areaFeatures, writer, input, table);
            break;
        case FeatureFamily::kLine:
            BuildRows(input.chart.records.lineFeatures, writer, input, table);
            break;
        case FeatureFamily::kPoint:
            BuildRows(input.chart.records.pointFeatures, writer, input, table);
            break;
        case FeatureFamily::kEvery:
            BuildRows(input.chart.records.areaFeatures, writer, input, table);
            BuildRows(input.chart.records.lineFeatures, writer, input, table);
            BuildRows(input.chart.records.pointFeatures, writer, input, table);
            break;
    }
}

}  // namespace

size_t RunWriter(TableSink& sink, const WriterDescription& writer, const ChartInput& input) {
    TableInProgress table(sink, DescribedTable(writer.tablePrefix), input.chart.level);
    try {
        BuildRowsOfFamily(writer, input, table);
    } catch (const StoreError&) {
        throw;  // the database refused: the table goes, and the chart is rolled back
    } catch (...) {
        // A rule's error (a strict number conversion) ends the table; the rows it wrote before
        // are sound and stay: kept here, not by the way out.
        table.Finish();
        throw;
    }
    table.Finish();
    return table.Inserted();
}

}  // namespace qorvel
