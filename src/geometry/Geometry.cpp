/*
 * Holds a geometry's parts and works out what they amount to: whether they can be stored, under
 * which type and how far they reach. Points share one flat array with a fixed stride, while each
 * line and each ring has an array of its own. Nothing is cached, so each answer reflects the parts
 * held at that moment.
 */
#include "geometry/Geometry.h"

#include <algorithm>
#include <cmath>

namespace qorvel {

namespace {

bool AllFinite(const Coordinates& coordinates) {
    return std::all_of(coordinates.begin(), coordinates.end(), [](double value) { return std::isfinite(value); });
}

// Widens the envelope by the x and y of every vertex.
void Cover(Envelope& envelope, const Coordinates& coordinates, size_t dimensions) {
    for (size_t i = 0; i + 1 < coordinates.size(); i += dimensions) {
        envelope.minX = std::min(envelope.minX, coordinates[i]);
        envelope.maxX = std::max(envelope.maxX, coordinates[i]);
        envelope.minY = std::min(envelope.minY, coordinates[i + 1]);
        envelope.maxY = std::max(envelope.maxY, coordinates[i + 1]);
    }
}

}  // namespace

void Geometry::AddPoint(double x, double y) {
    points_.push_back(x);
    points_.push_back(y);
    // The zero keeps three values per vertex, which PointCount relies on when it divides by
    // Dimensions.
    if (hasZ_) points_.push_back(0.0);
}

void Geometry::AddPoint(double x, double y, double z) {
    points_.push_back(x);
    points_.push_back(y);
    if (hasZ_) points_.push_back(z);
}

Coordinates& Geometry::AddLine(size_t vertices) {
    // The reference returned points into lines_, so a later AddLine may move it and leave it
    // dangling: fill one line before adding the next.
    lines_.emplace_back();
    lines_.back().reserve(vertices * Dimensions());
    return lines_.back();
}

Polygon& Geometry::AddPolygon() {
    polygons_.emplace_back();
    return polygons_.back();
}

bool Geometry::Storable() const {
    if (Empty()) return false;
    if (!AllFinite(points_)) return false;
    for (const Coordinates& line : lines_) {
        if (!AllFinite(line)) return false;
    }
    for (const Polygon& polygon : polygons_) {
        for (const Coordinates& ring : polygon) {
            if (!AllFinite(ring)) return false;
        }
    }
    return true;
}

GeometryType Geometry::StoredType() const {
    const size_t points = PointCount();
    const size_t lines = lines_.size();
    const size_t polygons = polygons_.size();
    // Each comparison counts as 0 or 1: three points and one line give 2, hence a collection.
    const int kinds = (points > 0) + (lines > 0) + (polygons > 0);
    if (kinds != 1 || declared_ == GeometryType::kCollection) return GeometryType::kCollection;
    const GeometryType multi = points > 0   ? GeometryType::kMultiPoint
                               : lines > 0 ? GeometryType::kMultiLineString
                                           : GeometryType::kMultiPolygon;
    // A declared multi type counts only for its own kind: one line declared kMultiLineString is
    // stored as that, one declared kMultiPoint stays a kLineString.
    if (points + lines + polygons > 1 || declared_ == multi) return multi;
    return points > 0 ? GeometryType::kPoint : lines > 0 ? GeometryType::kLineString : GeometryType::kPolygon;
}

Envelope Geometry::Bounds() const {
    // Starts inside out, so that the first vertex covered sets all four sides.
    Envelope envelope{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    const size_t dimensions = Dimensions();
    Cover(envelope, points_, dimensions);
    for (const Coordinates& line : lines_) Cover(envelope, line, dimensions);
    // A polygon's holes lie within its exterior ring.
    for (const Polygon& polygon : polygons_) {
        if (!polygon.empty()) Cover(envelope, polygon.front(), dimensions);
    }
    return envelope;
}

}  // namespace qorvel
