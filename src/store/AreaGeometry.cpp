#include "store/AreaGeometry.h"

namespace qorvel {

namespace {

constexpr int kReverse = 2;  // ORNT

// Equal x and equal y; a NaN coordinate never closes a ring.
bool SamePoint(const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }

bool IsClosed(const OGRLinearRing& ring) {
    const int n = ring.getNumPoints();
    return n > 0 && ring.getX(0) == ring.getX(n - 1) && ring.getY(0) == ring.getY(n - 1);
}

void AppendPoints(OGRLinearRing& ring, const std::vector<Point2>& points, bool reversed) {
    const int start = ring.getNumPoints();
    const int count = static_cast<int>(points.size());
    ring.setNumPoints(start + count, FALSE);
    for (int i = 0; i < count; ++i) {
        const Point2& p = points[static_cast<size_t>(reversed ? count - 1 - i : i)];
        ring.setPoint(start + i, p.x, p.y);
    }
}

void CopyRing(const OGRLinearRing& ring, gaiaRing* target) {
    for (int i = 0; i < ring.getNumPoints(); ++i) gaiaSetPoint(target->Coords, i, ring.getX(i), ring.getY(i));
}

}  // namespace

OGRPolygon AssembleAreaPolygon(const EdgeMap& edges, const AreaFeature& area, bool closeLastRing) {
    OGRPolygon polygon;
    OGRLinearRing working;
    for (const SpatialPointer& pointer : area.spatialPointers) {
        const auto found = edges.find(pointer.rcid);
        if (found == edges.end() || found->second.points.empty()) continue;
        const std::vector<Point2>& points = found->second.points;
        const bool reversed = pointer.ornt == kReverse;
        if (SamePoint(points.front(), points.back())) {
            OGRLinearRing ring;
            AppendPoints(ring, points, reversed);
            polygon.addRing(&ring);
            continue;
        }
        AppendPoints(working, points, reversed);
        if (IsClosed(working)) {
            polygon.addRing(&working);
            working.empty();
        }
    }
    if (closeLastRing && working.getNumPoints() > 0 && !IsClosed(working)) {
        working.closeRings();
        polygon.addRing(&working);
    }
    return polygon;
}

void AreaToPolygons(const EdgeMap& edges, const AreaFeature& area, gaiaGeomColl* collection) {
    const OGRPolygon polygon = AssembleAreaPolygon(edges, area);
    const OGRLinearRing* exterior = polygon.getExteriorRing();
    if (exterior == nullptr) return;
    const int holes = polygon.getNumInteriorRings();
    gaiaPolygon* target = gaiaAddPolygonToGeomColl(collection, exterior->getNumPoints(), holes);
    CopyRing(*exterior, target->Exterior);
    for (int i = 0; i < holes; ++i) {
        const OGRLinearRing* hole = polygon.getInteriorRing(i);
        CopyRing(*hole, gaiaAddInteriorRing(target, i, hole->getNumPoints()));
    }
}

void AreaToLines(const EdgeMap& edges, const AreaFeature& area, gaiaGeomColl* collection) {
    const OGRPolygon polygon = AssembleAreaPolygon(edges, area);
    const OGRLinearRing* exterior = polygon.getExteriorRing();
    if (exterior == nullptr) return;
    gaiaLinestring* line = gaiaAddLinestringToGeomColl(collection, exterior->getNumPoints());
    for (int i = 0; i < exterior->getNumPoints(); ++i) gaiaSetPoint(line->Coords, i, exterior->getX(i), exterior->getY(i));
}

void AreaToCentroid(const EdgeMap& edges, const AreaFeature& area, gaiaGeomColl* collection) {
    const OGRPolygon polygon = AssembleAreaPolygon(edges, area, false);
    if (polygon.IsEmpty()) return;  // no point at (0, 0) for an area without a closed ring
    OGRPoint centroid;
    if (polygon.Centroid(&centroid) != OGRERR_NONE || centroid.IsEmpty()) return;
    gaiaAddPointToGeomColl(collection, centroid.getX(), centroid.getY());
}

}  // namespace qorvel
