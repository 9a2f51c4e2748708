/*
 * Builds an OGR polygon from each of the geometry's polygons, keeps the largest, and asks GEOS for
 * a point on its surface. The area returned is the sum over all polygons with a usable area, not
 * that of the one holding the point.
 */
#include "tilebuild/LabelPoints.h"

#include "geometry/QuietGdalErrors.h"

#include <ogr_api.h>
#include <ogr_geometry.h>

#include <cmath>
#include <memory>

namespace qorvel {

namespace {

std::unique_ptr<OGRPolygon> OgrPolygonOf(const Polygon& rings, size_t dimensions) {
    auto polygon = std::make_unique<OGRPolygon>();
    for (const Coordinates& coordinates : rings) {
        auto ring = std::make_unique<OGRLinearRing>();
        // Steps by the geometry's dimensions but copies only x and y, so a depth is dropped.
        for (size_t i = 0; i + 1 < coordinates.size(); i += dimensions) ring->addPoint(coordinates[i], coordinates[i + 1]);
        polygon->addRingDirectly(ring.release());
    }
    return polygon;
}

}  // namespace

std::optional<LabelPoint> LabelPointOf(const Geometry& polygons) {
    const QuietGdalErrors quiet;
    std::unique_ptr<OGRPolygon> largest;
    double total = 0.0;
    for (const Polygon& rings : polygons.Polygons()) {
        if (rings.empty()) continue;
        std::unique_ptr<OGRPolygon> polygon = OgrPolygonOf(rings, polygons.Dimensions());
        const double area = polygon->get_Area();
        // Degenerate polygons count neither for the total nor as the largest.
        if (!std::isfinite(area) || area <= 0.0) continue;
        total += area;
        // On equal areas the earlier polygon stays.
        if (!largest || area > largest->get_Area()) largest = std::move(polygon);
    }
    if (!largest) return std::nullopt;
    // Through the C function: the polygon's own PointOnSurface fails without a word in the GDAL we build on.
    const std::unique_ptr<void, void (*)(OGRGeometryH)> inside(
        OGR_G_PointOnSurface(OGRGeometry::ToHandle(largest.get())), &OGR_G_DestroyGeometry);
    // Only a view: `inside` still owns the geometry and frees it on return, so the coordinates are
    // copied out below.
    const OGRGeometry* found = OGRGeometry::FromHandle(static_cast<OGRGeometryH>(inside.get()));
    const OGRPoint* point = found && wkbFlatten(found->getGeometryType()) == wkbPoint ? found->toPoint() : nullptr;
    if (point == nullptr || point->IsEmpty()) return std::nullopt;
    return LabelPoint{point->getX(), point->getY(), total};
}

}  // namespace qorvel
