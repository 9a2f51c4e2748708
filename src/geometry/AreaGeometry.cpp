#include "geometry/AreaGeometry.h"

#include "geometry/AreaRepair.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

namespace qorvel {

namespace {

constexpr int kReverse = 2;  // ORNT

// Far above any real area, far below what OGR's int point counts can hold: an area whose
// pointers name long edges over and over stops taking them there, so that no cell can make
// one feature cost unbounded memory.
constexpr size_t kMaxAreaPoints = size_t{1} << 26;

// Equal x and equal y; a NaN coordinate never closes a ring.
bool SamePoint(const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }

bool HasNaN(const Point2& p) { return std::isnan(p.x) || std::isnan(p.y); }

bool IsClosed(const OGRLinearRing& ring) {
    const int n = ring.getNumPoints();
    return n > 0 && ring.getX(0) == ring.getX(n - 1) && ring.getY(0) == ring.getY(n - 1);
}

Point2 LastPoint(const OGRLinearRing& ring) {
    const int last = ring.getNumPoints() - 1;
    return Point2{ring.getX(last), ring.getY(last)};
}

// An edge as one pointer names it: its points and the direction the pointer gives them.
struct StatedEdge {
    const std::vector<Point2>* points;
    bool reversed;
    const Point2& Start() const { return reversed ? points->back() : points->front(); }
    const Point2& End() const { return reversed ? points->front() : points->back(); }
    bool Closed() const { return SamePoint(points->front(), points->back()); }
};

void AppendPoints(OGRLinearRing& ring, const std::vector<Point2>& points, bool reversed) {
    const int start = ring.getNumPoints();
    const int count = static_cast<int>(points.size());
    ring.setNumPoints(start + count, FALSE);
    for (int i = 0; i < count; ++i) {
        const Point2& p = points[static_cast<size_t>(reversed ? count - 1 - i : i)];
        ring.setPoint(start + i, p.x, p.y);
    }
}

// Positions ordered by x, then y; NaN positions are never stored, so the order is strict.
struct PointOrder {
    bool operator()(const Point2& a, const Point2& b) const { return a.x < b.x || (a.x == b.x && a.y < b.y); }
};

// The edges not yet taken into a ring, by their place in the pointer list, found also by the
// position where each starts and where each ends, so that following a ring's end costs a
// lookup, not a scan.
class PendingEdges {
public:
    explicit PendingEdges(std::vector<StatedEdge> edges) : edges_(std::move(edges)) {
        for (size_t i = 0; i < edges_.size(); ++i) {
            pending_.insert(i);
            if (!HasNaN(edges_[i].Start())) byStart_[edges_[i].Start()].insert(i);
            if (!HasNaN(edges_[i].End())) byEnd_[edges_[i].End()].insert(i);
        }
    }

    bool Empty() const { return pending_.empty(); }
    const StatedEdge& operator[](size_t index) const { return edges_[index]; }
    size_t First() const { return *pending_.begin(); }
    // The first pending edge starting (or ending) at the position; None() when there is none.
    size_t FirstStartingAt(const Point2& p) const { return FirstAt(byStart_, p); }
    size_t FirstEndingAt(const Point2& p) const { return FirstAt(byEnd_, p); }
    size_t None() const { return edges_.size(); }

    void Take(size_t index) {
        pending_.erase(index);
        Forget(byStart_, edges_[index].Start(), index);
        Forget(byEnd_, edges_[index].End(), index);
    }

private:
    using Index = std::map<Point2, std::set<size_t>, PointOrder>;

    size_t FirstAt(const Index& index, const Point2& p) const {
        if (HasNaN(p)) return None();
        const auto found = index.find(p);
        return found == index.end() ? None() : *found->second.begin();
    }
    static void Forget(Index& index, const Point2& p, size_t i) {
        const auto found = index.find(p);
        if (found == index.end()) return;
        found->second.erase(i);
        if (found->second.empty()) index.erase(found);
    }

    std::vector<StatedEdge> edges_;
    std::set<size_t> pending_;
    Index byStart_;
    Index byEnd_;
};

// The area's edges with points, in pointer order, within the area's point budget.
std::vector<StatedEdge> EdgesOfArea(const EdgeMap& edges, const AreaFeature& area) {
    std::vector<StatedEdge> stated;
    size_t taken = 0;
    for (const SpatialPointer& pointer : area.spatialPointers) {
        const auto found = edges.find(pointer.rcid);
        if (found == edges.end() || found->second.points.empty()) continue;
        const std::vector<Point2>& points = found->second.points;
        if (points.size() > kMaxAreaPoints - taken) break;
        taken += points.size();
        stated.push_back(StatedEdge{&points, pointer.ornt == kReverse});
    }
    return stated;
}

// Which pending edge goes next while the working ring is open, and in which direction: one
// that carries on from the ring's end as stated, else one that ends there, turned round,
// else simply the first.
std::pair<size_t, bool> NextEdge(const PendingEdges& pending, const OGRLinearRing& working) {
    const Point2 end = LastPoint(working);
    const size_t onward = pending.FirstStartingAt(end);
    if (onward != pending.None()) return {onward, false};
    const size_t backward = pending.FirstEndingAt(end);
    if (backward != pending.None()) return {backward, true};
    return {pending.First(), false};
}

// How far a centroid may stray outside its area's extent by rounding alone, in degrees.
constexpr double kCentroidRounding = 1e-9;

// The centroid of a geometry, if it has one within the extent (moved onto the extent when it
// strays by rounding alone).
std::optional<Point2> CentroidWithin(const OGRGeometry& geometry, const OGREnvelope& extent) {
    OGRPoint centroid;
    if (geometry.Centroid(&centroid) != OGRERR_NONE || centroid.IsEmpty()) return std::nullopt;
    const double x = centroid.getX();
    const double y = centroid.getY();
    if (!(x >= extent.MinX - kCentroidRounding && x <= extent.MaxX + kCentroidRounding &&
          y >= extent.MinY - kCentroidRounding && y <= extent.MaxY + kCentroidRounding)) {
        return std::nullopt;
    }
    return Point2{std::clamp(x, extent.MinX, extent.MaxX), std::clamp(y, extent.MinY, extent.MaxY)};
}

Coordinates CoordinatesOf(const OGRLinearRing& ring) {
    Coordinates coordinates;
    coordinates.reserve(2 * static_cast<size_t>(ring.getNumPoints()));
    for (int i = 0; i < ring.getNumPoints(); ++i) coordinates.insert(coordinates.end(), {ring.getX(i), ring.getY(i)});
    return coordinates;
}

}  // namespace

OGRPolygon AssembleAreaPolygon(const EdgeMap& edges, const AreaFeature& area, bool closeLastRing) {
    OGRPolygon polygon;
    OGRLinearRing working;
    PendingEdges pending(EdgesOfArea(edges, area));
    while (!pending.Empty()) {
        const auto [index, turned] =
            working.IsEmpty() ? std::pair<size_t, bool>{pending.First(), false} : NextEdge(pending, working);
        const StatedEdge edge = pending[index];
        pending.Take(index);
        const bool reversed = edge.reversed != turned;
        if (edge.Closed()) {
            OGRLinearRing ring;
            AppendPoints(ring, *edge.points, reversed);
            polygon.addRing(&ring);
            continue;
        }
        AppendPoints(working, *edge.points, reversed);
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

void AreaToPolygons(const EdgeMap& edges, const AreaFeature& area, Geometry& geometry) {
    const OGRPolygon polygon = AssembleAreaPolygon(edges, area);
    const OGRLinearRing* exterior = polygon.getExteriorRing();
    if (exterior == nullptr) return;
    Polygon& target = geometry.AddPolygon();
    target.push_back(CoordinatesOf(*exterior));
    for (int i = 0; i < polygon.getNumInteriorRings(); ++i) target.push_back(CoordinatesOf(*polygon.getInteriorRing(i)));
}

void AreaToLines(const EdgeMap& edges, const AreaFeature& area, Geometry& geometry) {
    const OGRPolygon polygon = AssembleAreaPolygon(edges, area);
    const OGRLinearRing* exterior = polygon.getExteriorRing();
    if (exterior == nullptr) return;
    geometry.AddLine(0) = CoordinatesOf(*exterior);
}

void AreaToCentroid(const EdgeMap& edges, const AreaFeature& area, Geometry& geometry) {
    const OGRPolygon polygon = AssembleAreaPolygon(edges, area, false);
    if (polygon.IsEmpty()) return;  // no point at (0, 0) for an area without a closed ring
    OGREnvelope extent;
    polygon.getEnvelope(&extent);
    std::optional<Point2> centroid = CentroidWithin(polygon, extent);
    if (!centroid) {
        // A ring crossing itself weighs its loops against each other, and their centroid can
        // land far outside the area, off the globe even: take that of the area made valid.
        const ValidArea valid = MakeAreaValid(polygon);
        if (valid.geometry != nullptr && !valid.geometry->IsEmpty()) centroid = CentroidWithin(*valid.geometry, extent);
    }
    if (centroid) geometry.AddPoint(centroid->x, centroid->y);
}

}  // namespace qorvel
