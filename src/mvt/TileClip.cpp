#include "mvt/TileClip.h"

#include <algorithm>
#include <utility>

namespace qorvel {

namespace {

bool SamePlace(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1]; }

// Appends the vertex unless it repeats the last one.
void PushVertex(Coordinates& to, const double* vertex, size_t dimensions) {
    if (to.size() >= dimensions && SamePlace(&to[to.size() - dimensions], vertex)) return;
    to.insert(to.end(), vertex, vertex + dimensions);
}

// The vertex a fraction t of the way from a to b, z included.
void PushBetween(Coordinates& to, const double* a, const double* b, double t, size_t dimensions) {
    double vertex[3];
    for (size_t k = 0; k < dimensions; ++k) vertex[k] = t == 0.0 ? a[k] : t == 1.0 ? b[k] : a[k] + t * (b[k] - a[k]);
    PushVertex(to, vertex, dimensions);
}

bool AllInside(const Coordinates& coordinates, size_t dimensions, const Box& box) {
    for (size_t i = 0; i + 1 < coordinates.size(); i += dimensions) {
        if (!Contains(box, coordinates[i], coordinates[i + 1])) return false;
    }
    return true;
}

// Whether the line has two vertices at different places: one that does not is no line.
bool HasLength(const Coordinates& line, size_t dimensions) {
    for (size_t i = dimensions; i + 1 < line.size(); i += dimensions) {
        if (!SamePlace(&line[i], &line[0])) return true;
    }
    return false;
}

// Twice the ring's signed area by the surveyor's formula; the ring may be open or closed.
double TwiceArea(const Coordinates& ring, size_t dimensions) {
    const size_t count = VertexCount(ring, dimensions);
    double twice = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double* a = &ring[i * dimensions];
        const double* b = &ring[((i + 1) % count) * dimensions];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return twice;
}

// The part of the segment from a to b inside the box, as the fractions of its length where it enters
// and leaves (Liang-Barsky); false when no part of it is inside.
bool SegmentInside(const double* a, const double* b, const Box& box, double& enter, double& leave) {
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    // Each edge as (p, q): the segment crosses it at t = q / p, going out where p > 0.
    const double edges[4][2] = {{-dx, a[0] - box.minX}, {dx, box.maxX - a[0]}, {-dy, a[1] - box.minY},
                                {dy, box.maxY - a[1]}};
    enter = 0.0;
    leave = 1.0;
    for (const auto& edge : edges) {
        const double p = edge[0];
        const double q = edge[1];
        if (p == 0.0) {
            if (q < 0.0) return false;  // parallel to the edge and beyond it
            continue;
        }
        const double t = q / p;
        if (p < 0.0) {
            if (t > leave) return false;
            enter = std::max(enter, t);
        } else {
            if (t < enter) return false;
            leave = std::min(leave, t);
        }
    }
    return true;
}

// One edge of the box as a half-plane: the side of coordinate `axis` (0 x, 1 y) at or beyond `bound`
// towards greater values when `above`, towards smaller ones otherwise.
struct HalfPlane {
    size_t axis;
    double bound;
    bool above;

    bool Holds(const double* vertex) const { return above ? vertex[axis] >= bound : vertex[axis] <= bound; }

    // Where the segment from a vertex on one side to a vertex on the other meets the edge: its own
    // coordinate is the bound exactly, so that pieces cut along one edge line up.
    void PushCrossing(Coordinates& to, const double* a, const double* b, size_t dimensions) const {
        const double t = (bound - a[axis]) / (b[axis] - a[axis]);
        double vertex[3];
        for (size_t k = 0; k < dimensions; ++k) vertex[k] = a[k] + t * (b[k] - a[k]);
        vertex[axis] = bound;
        PushVertex(to, vertex, dimensions);
    }
};

// The ring (open) less what lies beyond one edge (Sutherland-Hodgman).
void ClipRingToHalfPlane(const Coordinates& ring, const HalfPlane& edge, size_t dimensions, Coordinates& out) {
    out.clear();
    const size_t count = VertexCount(ring, dimensions);
    for (size_t i = 0; i < count; ++i) {
        const double* previous = &ring[((i + count - 1) % count) * dimensions];
        const double* current = &ring[i * dimensions];
        const bool previousInside = edge.Holds(previous);
        if (edge.Holds(current)) {
            if (!previousInside) edge.PushCrossing(out, previous, current, dimensions);
            PushVertex(out, current, dimensions);
        } else if (previousInside) {
            edge.PushCrossing(out, previous, current, dimensions);
        }
    }
    // The last vertex may repeat the first across the ring's closing side.
    while (out.size() > dimensions && SamePlace(&out[out.size() - dimensions], &out[0])) {
        out.resize(out.size() - dimensions);
    }
}

}  // namespace

void BoxClipper::ClipLine(const Coordinates& line, size_t dimensions, Geometry& into) {
    if (AllInside(line, dimensions, box_)) {
        if (HasLength(line, dimensions)) into.AddLine(0) = line;
        return;
    }
    part_.clear();
    const auto finishPart = [&]() {
        if (VertexCount(part_, dimensions) >= 2) into.AddLine(0) = part_;
        part_.clear();
    };
    for (size_t i = 0; i + dimensions + 1 < line.size(); i += dimensions) {
        const double* a = &line[i];
        const double* b = &line[i + dimensions];
        double enter = 0.0;
        double leave = 1.0;
        // A segment that only touches the box at one point adds nothing to the part.
        if (!SegmentInside(a, b, box_, enter, leave) || (enter == leave && !SamePlace(a, b))) {
            finishPart();
            continue;
        }
        PushBetween(part_, a, b, enter, dimensions);
        PushBetween(part_, a, b, leave, dimensions);
        if (leave < 1.0) finishPart();
    }
    finishPart();
}

bool BoxClipper::ClipRing(const Coordinates& ring, size_t dimensions) {
    scratch_.clear();
    for (size_t i = 0; i + 1 < ring.size(); i += dimensions) PushVertex(scratch_, &ring[i], dimensions);
    while (scratch_.size() > dimensions && SamePlace(&scratch_[scratch_.size() - dimensions], &scratch_[0])) {
        scratch_.resize(scratch_.size() - dimensions);
    }
    const HalfPlane edges[4] = {
        {0, box_.minX, true}, {0, box_.maxX, false}, {1, box_.minY, true}, {1, box_.maxY, false}};
    for (const HalfPlane& edge : edges) {
        ClipRingToHalfPlane(scratch_, edge, dimensions, ring_);
        std::swap(scratch_, ring_);
        if (scratch_.empty()) return false;
    }
    std::swap(scratch_, ring_);
    return VertexCount(ring_, dimensions) >= 3 && TwiceArea(ring_, dimensions) != 0.0;
}

Geometry BoxClipper::Clip(const Geometry& tileCoordinates) {
    const size_t dimensions = tileCoordinates.Dimensions();
    Geometry clipped = tileCoordinates.HasZ() ? Geometry::WithDepth() : Geometry::Flat();
    if (tileCoordinates.Declared()) clipped.Declare(*tileCoordinates.Declared());

    const Coordinates& points = tileCoordinates.Points();
    for (size_t i = 0; i + dimensions <= points.size(); i += dimensions) {
        if (!Contains(box_, points[i], points[i + 1])) continue;
        if (dimensions == 3) {
            clipped.AddPoint(points[i], points[i + 1], points[i + 2]);
        } else {
            clipped.AddPoint(points[i], points[i + 1]);
        }
    }
    for (const Coordinates& line : tileCoordinates.Lines()) ClipLine(line, dimensions, clipped);

    for (const Polygon& polygon : tileCoordinates.Polygons()) {
        Polygon* kept = nullptr;
        for (const Coordinates& ring : polygon) {
            const bool exterior = &ring == &polygon.front();
            if (AllInside(ring, dimensions, box_)) {
                if (TwiceArea(ring, dimensions) == 0.0) {
                    if (exterior) break;
                    continue;
                }
                if (exterior) kept = &clipped.AddPolygon();
                kept->push_back(ring);
                continue;
            }
            if (!ClipRing(ring, dimensions)) {
                if (exterior) break;
                continue;
            }
            if (exterior) kept = &clipped.AddPolygon();
            kept->emplace_back();
            kept->back().reserve(ring_.size() + dimensions);
            kept->back().assign(ring_.begin(), ring_.end());
            kept->back().insert(kept->back().end(), ring_.begin(), ring_.begin() + dimensions);  // closed
        }
    }
    return clipped;
}

Geometry ClipToBox(const Geometry& tileCoordinates, const Box& box) {
    BoxClipper clipper(box);
    return clipper.Clip(tileCoordinates);
}

}  // namespace qorvel
