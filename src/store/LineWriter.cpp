// Line features as multi-linestrings of their edges.
#include "store/AreaWriter.h"
#include "store/ListLossLines.h"

namespace qorvel {

namespace {


// Far above any real line (an edge holds at most a few hundred thousand points), far below
// what an int point count of SpatiaLite can hold.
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
GeometryBlob LineGeometry(const Chart& chart, const LineFeature& line) {
    GeomColl geometry = NewGeomColl();
    geometry->DeclaredType = GAIA_MULTILINESTRING;
    size_t taken = 0;
    for (const int32_t id : line.spatialIds) {
        const auto edge = chart.edges.find(id);
        if (edge == chart.edges.end() || !HasTwoDistinctPoints(edge->second.points)) continue;
        const std::vector<Point2>& points = edge->second.points;
        if (points.size() > kMaxLinePoints - taken) break;
        taken += points.size();
        gaiaLinestring* part = gaiaAddLinestringToGeomColl(geometry.get(), static_cast<int>(points.size()));
        for (size_t i = 0; i < points.size(); ++i) gaiaSetPoint(part->Coords, static_cast<int>(i), points[i].x, points[i].y);
    }
    return GeometryBlob::Encode(std::move(geometry));
}

}  // namespace

void DBHandler_Spatialite::ProcessLineCommonML() {
    TableWriter writer(*this, "LINE_COMMON_ML_");
    if (!writer.Prepared()) return;
    const PortrayalContext context(*chart);
    for (const auto& [objl, group] : chart->lineFeatures) {
        const std::string acronym = ClassAcronym(*chart, objl);
        for (const LineFeature& line : group) {
            if (line.ruin == kDeleted) continue;
            const GeometryBlob blob = LineGeometry(*chart, line);
            writer.NewRow();
            writer.BindInt(1, chartUid);
            writer.BindInt(2, line.rcid);
            writer.BindInt(3, line.objl);
            ListLossLines lostLists(*report);
            const LineRow row = LineRowOf(RuleInput{*chart, line, context, lostLists.Tally()}, acronym);
            lostLists.SayNow();
            writer.BindText(4, row.label);
            writer.BindText(5, row.nationalName);
            writer.BindInt(6, row.category);
            writer.BindGeometry(7, blob);
            writer.BindInt(8, line.rcid);
            writer.Step();
        }
    }
}

}  // namespace qorvel
