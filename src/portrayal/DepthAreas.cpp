/*
 * Indexes a chart's water areas and barriers by the edges that bound them, then answers two
 * questions from that index. The constructor fills it in one pass: water of known depth goes into
 * a list with bounding boxes and a lookup by record id, while the sides of each edge are noted for
 * barriers too. DepthAt finds the areas around a point, and DeeperEdgesOf compares the areas that
 * share each edge and chains the results into runs. Both read edge geometry from the chart passed
 * to them, so it must be the chart the index was built from.
 */
#include "portrayal/DepthAreas.h"

#include "catalogue/AttributeAccess.h"
#include "catalogue/AttributeNumbers.h"
#include "s57/RecordCodes.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace qorvel {

namespace {

// An area of kind kNone leaves no trace in the index, so an edge shared only with such an area
// counts as having nothing on its other side.
enum class SkinKind { kNone, kWater, kBarrier };

SkinKind KindOf(const std::string& acronym) {
    if (acronym == "DEPARE" || acronym == "DRGARE") return SkinKind::kWater;
    // Land, unsurveyed water and what floats in the way: no ship goes there whatever its draught.
    if (acronym == "LNDARE" || acronym == "UNSARE" || acronym == "FLODOC" || acronym == "HULKES" ||
        acronym == "PONTON") {
        return SkinKind::kBarrier;
    }
    return SkinKind::kNone;
}

// DRVAL1 as the depth area's row reads it (absent: -10 metres, drying), none when it is no number.
std::optional<double> LeastDepthOf(const Chart& chart, const AreaFeature& area) {
    const std::string text = GetAttributeAsciiValue(chart, area, "DRVAL1");
    // Missing and unreadable differ: no text gives -10.0, which is water that dries, while text
    // that is no number gives none, and the area then acts as a barrier.
    return text.empty() ? std::optional<double>(-10.0) : FiniteNumber(text);
}

}  // namespace

DepthAreas::DepthAreas(const Chart& chart) {
    for (const auto& [objl, group] : chart.records.areaFeatures) {
        const auto name = chart.objectClassNames.find(objl);
        const SkinKind kind = name == chart.objectClassNames.end() ? SkinKind::kNone : KindOf(name->second);
        if (kind == SkinKind::kNone) continue;
        for (const AreaFeature& feature : group) {
            // A deleted area adds no side either; otherwise its neighbours would still be compared
            // with it.
            if (feature.ruin == Instruction::kDelete) continue;
            const std::optional<double> depth =
                kind == SkinKind::kWater ? LeastDepthOf(chart, feature) : std::optional<double>();
            Area area;
            area.rcid = feature.rcid;
            // The box starts inside out so that the first point sets all four limits. If no edge
            // is found it stays so, and DepthAt passes over the area for every point.
            area.west = area.south = HUGE_VAL;
            area.east = area.north = -HUGE_VAL;
            for (const SpatialPointer& pointer : feature.spatialPointers) {
                if (pointer.rcnm != RecordKind::kEdge) continue;
                // Noted before the edge is looked up, and for barriers as well, because
                // DeeperEdgesOf needs to know who shares an edge even when its points are missing.
                sides_[pointer.rcid].push_back({feature.rcid, depth});
                area.edges.push_back(pointer.rcid);
                const auto edge = chart.records.edges.find(pointer.rcid);
                if (edge == chart.records.edges.end()) continue;
                for (const Point2& point : edge->second.points) {
                    area.west = std::min(area.west, point.x);
                    area.east = std::max(area.east, point.x);
                    area.south = std::min(area.south, point.y);
                    area.north = std::max(area.north, point.y);
                }
            }
            if (!depth) continue;
            area.depth = *depth;
            // The index is taken before the push, when the size equals the place the area will
            // get. Indices remain right as the vector grows, where pointers would not.
            waterByRcid_[area.rcid] = water_.size();
            water_.push_back(std::move(area));
        }
    }
}

std::optional<double> DepthAreas::DepthAt(const Chart& chart, double x, double y) const {
    std::optional<double> shallowest;
    for (const Area& area : water_) {
        if (x < area.west || x > area.east || y < area.south || y > area.north) continue;
        // The crossings of a ray running east from the point with the area's edges: every ring is
        // made of whole edges, each once, so their parity says inside without assembling rings.
        bool inside = false;
        for (const int32_t id : area.edges) {
            const auto edge = chart.records.edges.find(id);
            if (edge == chart.records.edges.end()) continue;
            const std::vector<Point2>& points = edge->second.points;
            for (size_t i = 1; i < points.size(); ++i) {
                const Point2& a = points[i - 1];
                const Point2& b = points[i];
                // An end exactly at y counts as not above, so a corner on the ray is not counted
                // twice. Level segments are skipped too, which keeps the division below from
                // dividing by zero.
                if ((a.y > y) == (b.y > y)) continue;
                // For a segment from (0, 0) to (4, 2) and y = 1 the crossing is at x = 2: a point
                // at x = 1 flips the parity, one at x = 3 does not.
                const double crossing = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x < crossing) inside = !inside;
            }
        }
        if (inside && (!shallowest || area.depth < *shallowest)) shallowest = area.depth;
    }
    return shallowest;
}

std::vector<DepthEdge> DepthAreas::DeeperEdgesOf(const Chart& chart, const AreaFeature& feature) const {
    std::vector<DepthEdge> runs;
    const auto found = waterByRcid_.find(feature.rcid);
    // Barriers and water without a readable depth are not in the lookup, so they get no runs.
    if (found == waterByRcid_.end()) return runs;
    const double deep = water_[found->second].depth;
    // Water that dries is never deep enough for any safety contour.
    if (deep < 0.0) return runs;
    // The nodes a run ends at, to join the next edge to it; none where an edge or its node is missing.
    const auto ends = [&](const OrientedEdge& edge) -> std::pair<int32_t, int32_t> {
        const auto vector = chart.records.edges.find(edge.rcid);
        if (vector == chart.records.edges.end()) return {-1, -1};
        const EdgeVector& e = vector->second;
        return edge.reversed ? std::pair{e.endNode, e.startNode} : std::pair{e.startNode, e.endNode};
    };
    const auto joins = [&](const DepthEdge& run, const DepthEdge& next) {
        // A missing edge gives -1, and the test for end >= 0 keeps two missing edges from joining
        // on it. Two runs without shallower water compare equal, so they can join.
        const int32_t end = ends(run.edges.back()).second;
        return run.shallow == next.shallow && end >= 0 && end == ends(next.edges.front()).first;
    };
    std::set<int32_t> seen;
    for (const SpatialPointer& pointer : feature.spatialPointers) {
        // An edge listed twice is used once, in the direction of its first mention.
        if (pointer.rcnm != RecordKind::kEdge || !seen.insert(pointer.rcid).second) continue;
        const auto sides = sides_.find(pointer.rcid);
        if (sides == sides_.end()) continue;
        bool anyOther = false;
        bool barrier = false;
        double shallow = HUGE_VAL;
        for (const EdgeSide& side : sides->second) {
            if (side.areaRcid == feature.rcid) continue;
            anyOther = true;
            if (!side.depth) {
                // One barrier outweighs any water on the same edge, so the edge is kept with no
                // shallow depth.
                barrier = true;
            } else {
                shallow = std::min(shallow, *side.depth);
            }
        }
        DepthEdge edge{pointer.rcid, {{pointer.rcid, pointer.ornt == Orientation::kReverse}}, std::nullopt, deep};
        if (!anyOther) {
            if (pointer.usag == Usage::kExteriorTruncated) continue;
        } else if (!barrier) {
            // With deep 10, a neighbour of 5 keeps the edge with shallow 5, while one of 10 or 20
            // drops it. Seen from the area of 20 the same edge is kept, so it is never reported
            // from both sides.
            if (shallow >= deep) continue;
            edge.shallow = shallow;
        }
        // Only the latest run is tried, so joining relies on the pointers following the boundary
        // in order.
        if (!runs.empty() && joins(runs.back(), edge)) {
            runs.back().edges.push_back(edge.edges.front());
        } else {
            runs.push_back(std::move(edge));
        }
    }
    // A ring's list may begin in the middle of a run: its last run then leads into its first.
    if (runs.size() >= 2 && joins(runs.back(), runs.front())) {
        DepthEdge& first = runs.front();
        std::vector<OrientedEdge> edges = std::move(runs.back().edges);
        edges.insert(edges.end(), first.edges.begin(), first.edges.end());
        first.edges = std::move(edges);
        // The run now begins with another edge, so its identifying record id has to follow.
        first.firstRcid = first.edges.front().rcid;
        runs.pop_back();
    }
    return runs;
}

}  // namespace qorvel
