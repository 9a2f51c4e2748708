// Line features as multi-linestrings of their edges.
#include "portrayal/PointRules.h"
#include "store/AreaWriter.h"

namespace qorvel {

namespace {

constexpr char kLineColumns[] =
    " (CHARTID, RCID, OBJL, OBJNAM, NOBJNM, CATEGORY, Geometry)         SELECT ?, ?, ?, ?, ?, ?, ?         WHERE "
    "NOT EXISTS (SELECT 1 FROM ";

// One part per referenced edge, in reference order and each in its stored direction. The
// collection declares itself a multi-linestring, so that a line of a single edge is encoded
// as one too, with that edge as its only part. Edges the chart lacks add no part.
GeometryBlob LineGeometry(const Chart& chart, const LineFeature& line) {
    GeomColl geometry = NewGeomColl();
    geometry->DeclaredType = GAIA_MULTILINESTRING;
    for (const int32_t id : line.spatialIds) {
        const auto edge = chart.edges.find(id);
        if (edge == chart.edges.end() || edge->second.points.empty()) continue;
        const std::vector<Point2>& points = edge->second.points;
        gaiaLinestring* part = gaiaAddLinestringToGeomColl(geometry.get(), static_cast<int>(points.size()));
        for (size_t i = 0; i < points.size(); ++i) gaiaSetPoint(part->Coords, static_cast<int>(i), points[i].x, points[i].y);
    }
    return GeometryBlob::Encode(std::move(geometry));
}

// Navigation lines show their bearing, overhead pipelines their clearance, in place of a name.
std::string LineNameText(const RuleInput& input, const std::string& acronym) {
    if (acronym == "NAVLNE") return input.Attribute("ORIENT");
    if (acronym == "PIPOHD") return "clr " + input.Attribute("VERCLR");
    return input.Attribute("OBJNAM");
}

}  // namespace

void DBHandler_Spatialite::ProcessLineCommonML() {
    TableWriter writer(*this, "LINE_COMMON_ML_", kLineColumns);
    if (!writer.Prepared()) return;
    for (const auto& [objl, group] : chart->lineFeatures) {
        const std::string acronym = ClassAcronym(*chart, objl);
        for (const LineFeature& line : group) {
            if (line.ruin == kDeleted) continue;
            const GeometryBlob blob = LineGeometry(*chart, line);
            const RuleInput input{*chart, line, &floatingAids};
            writer.NewRow();
            writer.BindInt(1, chartUid);
            writer.BindInt(2, line.rcid);
            writer.BindInt(3, line.objl);
            writer.BindText(4, LineNameText(input, acronym));
            writer.BindText(5, GetNationalAttributeValue(*chart, line, "NOBJNM"));
            writer.BindInt(6, GetLineCategory(input, acronym));
            writer.BindGeometry(7, blob);
            writer.BindInt(8, line.rcid);
            writer.Step();
        }
    }
}

}  // namespace qorvel
