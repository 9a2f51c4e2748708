#include "tilebuild/ShareRegion.h"

#include "mvt/TileError.h"
#include "mvt/WebMercator.h"

#include <ogr_api.h>
#include <ogr_geometry.h>

#include <string>

namespace qorvel {

namespace {

using OgrGeometryPtr = std::unique_ptr<OGRGeometry>;

// Less than this much of the box (square tile units) left uncovered is nothing a tile can show.
constexpr double kUncoveredArea = 0.01;

// How far past a point on the border the share that takes it is looked for: far below a tile unit,
// far above the rounding of coordinates near the tile. The small southward part settles a border
// that runs exactly east-west.
constexpr double kProbeEast = 1.0 / 1024.0;
constexpr double kProbeSouth = kProbeEast / 1024.0;

bool Overlap(const Envelope& envelope, const Box& box) {
    return envelope.minX <= box.maxX && envelope.maxX >= box.minX && envelope.minY <= box.maxY &&
           envelope.maxY >= box.minY;
}

// The vertices as an OGR line or ring, z included where the geometry has it.
template <typename Curve>
std::unique_ptr<Curve> CurveOf(const Coordinates& coordinates, size_t dimensions) {
    auto curve = std::make_unique<Curve>();
    curve->setNumPoints(static_cast<int>(VertexCount(coordinates, dimensions)), FALSE);
    for (size_t i = 0, k = 0; i + 1 < coordinates.size(); i += dimensions, ++k) {
        if (dimensions == 3) {
            curve->setPoint(static_cast<int>(k), coordinates[i], coordinates[i + 1], coordinates[i + 2]);
        } else {
            curve->setPoint(static_cast<int>(k), coordinates[i], coordinates[i + 1]);
        }
    }
    return curve;
}

OGRMultiPolygon PolygonsOf(const Geometry& geometry) {
    OGRMultiPolygon all;
    for (const Polygon& rings : geometry.Polygons()) {
        auto polygon = std::make_unique<OGRPolygon>();
        for (const Coordinates& ring : rings) {
            polygon->addRingDirectly(CurveOf<OGRLinearRing>(ring, geometry.Dimensions()).release());
        }
        all.addGeometryDirectly(polygon.release());
    }
    return all;
}

OGRMultiLineString LinesOf(const Geometry& geometry) {
    OGRMultiLineString all;
    for (const Coordinates& line : geometry.Lines()) {
        all.addGeometryDirectly(CurveOf<OGRLineString>(line, geometry.Dimensions()).release());
    }
    return all;
}

OGRPolygon BoxPolygon(const Box& box) {
    OGRLinearRing ring;
    ring.addPoint(box.minX, box.minY);
    ring.addPoint(box.maxX, box.minY);
    ring.addPoint(box.maxX, box.maxY);
    ring.addPoint(box.minX, box.maxY);
    ring.addPoint(box.minX, box.minY);
    OGRPolygon polygon;
    polygon.addRing(&ring);
    return polygon;
}

// a ∩ b; when GEOS fails on them as they are, again with each made valid; null when that fails too.
OgrGeometryPtr Intersection(const OGRGeometry& a, const OGRGeometry& b) {
    OgrGeometryPtr result(a.Intersection(&b));
    if (result != nullptr) return result;
    const OgrGeometryPtr validA(a.MakeValid());
    const OgrGeometryPtr validB(b.MakeValid());
    if (validA == nullptr || validB == nullptr) return nullptr;
    return OgrGeometryPtr(validA->Intersection(validB.get()));
}

Coordinates CoordinatesOf(const OGRSimpleCurve& curve, size_t dimensions) {
    Coordinates coordinates;
    coordinates.reserve(static_cast<size_t>(curve.getNumPoints()) * dimensions);
    for (int i = 0; i < curve.getNumPoints(); ++i) {
        coordinates.push_back(curve.getX(i));
        coordinates.push_back(curve.getY(i));
        if (dimensions == 3) coordinates.push_back(curve.getZ(i));
    }
    return coordinates;
}

// The parts of an overlay's result of one dimension (1 lines, 2 polygons) added to the geometry;
// those of other dimensions, where shapes only touch, are left out.
void AddParts(const OGRGeometry& result, int dimension, Geometry& into) {
    const OGRwkbGeometryType type = wkbFlatten(result.getGeometryType());
    if (type == wkbMultiPolygon || type == wkbMultiLineString || type == wkbGeometryCollection) {
        for (const OGRGeometry* member : *result.toGeometryCollection()) AddParts(*member, dimension, into);
        return;
    }
    if (result.IsEmpty()) return;
    const size_t dimensions = into.Dimensions();
    if (type == wkbLineString && dimension == 1) {
        into.AddLine(0) = CoordinatesOf(*result.toLineString(), dimensions);
    } else if (type == wkbPolygon && dimension == 2) {
        const OGRPolygon& polygon = *result.toPolygon();
        Polygon& rings = into.AddPolygon();
        rings.push_back(CoordinatesOf(*polygon.getExteriorRing(), dimensions));
        for (int i = 0; i < polygon.getNumInteriorRings(); ++i) {
            rings.push_back(CoordinatesOf(*polygon.getInteriorRing(i), dimensions));
        }
    }
}

// GDAL's prepared predicates take handles, which are not const; they do not change the geometry.
OGRGeometryH HandleOf(const OGRGeometry& geometry) {
    return OGRGeometry::ToHandle(const_cast<OGRGeometry*>(&geometry));
}

// How far past the box the region a share is met with reaches, in tile units.
constexpr double kWiderBy = 16.0;

}  // namespace

struct ShareRegion::Region {
    std::unique_ptr<OGRMultiPolygon> polygons;
    OGRPreparedGeometryUniquePtr prepared;
};

ShareRegion::~ShareRegion() = default;

ShareRegion::ShareRegion(const ChartShare& share, const TileAddress& tile, uint32_t extent, const Box& box)
    : chartId_(share.chartId), tile_(tile), box_(box), clipper_(box) {
    if (share.area.Polygons().empty()) return;
    // The projection keeps east and north apart, so the corners of the share's extent in degrees
    // give its extent in the tile: a share far away is passed over without projecting it.
    const Envelope degrees = share.area.Bounds();
    Geometry corners = Geometry::Flat();
    corners.AddPoint(degrees.minX, degrees.maxY);
    corners.AddPoint(degrees.maxX, degrees.minY);
    const Geometry cornersInTile = ProjectToTile(corners, tile, extent);
    const Coordinates& projected = cornersInTile.Points();
    if (!Overlap(Envelope{projected[0], projected[1], projected[2], projected[3]}, box_)) return;

    const OGRMultiPolygon polygons = PolygonsOf(ProjectToTile(share.area, tile, extent));
    const OGRPolygon boxPolygon = BoxPolygon(box_);
    const OgrGeometryPtr met = Intersection(polygons, boxPolygon);
    if (met == nullptr) {
        throw TileError("chart " + std::to_string(chartId_) + "'s share could not be met with tile " +
                        TileName(tile_) + " (GEOS failed on it, even made valid)");
    }
    Geometry kept = Geometry::Flat();
    AddParts(*met, 2, kept);
    if (kept.Polygons().empty()) return;
    auto region = std::make_unique<OGRMultiPolygon>(PolygonsOf(kept));
    const double uncovered = (box_.maxX - box_.minX) * (box_.maxY - box_.minY) - region->get_Area();
    if (uncovered < kUncoveredArea) {
        cover_ = ShareCover::kWhole;
        return;
    }
    cover_ = ShareCover::kPart;
    const Envelope bounds = kept.Bounds();
    regionBounds_ = Box{bounds.minX, bounds.minY, bounds.maxX, bounds.maxY};
    area_ = kept;
    // The features come cut to the box, their edges on its edges: a region whose border ran along the
    // box's too would make GEOS's prepared "contains" fall back to a full relate for nearly every one.
    // The share within a box a little wider meets the features just the same.
    const Box wider{box_.minX - kWiderBy, box_.minY - kWiderBy, box_.maxX + kWiderBy, box_.maxY + kWiderBy};
    const OgrGeometryPtr widerMet = Intersection(polygons, BoxPolygon(wider));
    Geometry widerKept = Geometry::Flat();
    if (widerMet != nullptr) AddParts(*widerMet, 2, widerKept);
    if (!widerKept.Polygons().empty()) region = std::make_unique<OGRMultiPolygon>(PolygonsOf(widerKept));
    region_ = std::make_unique<Region>();
    region_->prepared.reset(OGRCreatePreparedGeometry(HandleOf(*region)));
    region_->polygons = std::move(region);
    if (region_->prepared == nullptr) {
        throw TileError("chart " + std::to_string(chartId_) + "'s share in tile " + TileName(tile_) +
                        " could not be prepared for cutting features");
    }
}

bool ShareRegion::TakesPoint(double x, double y) const {
    if (!Contains(regionBounds_, x, y)) return false;
    OGRPoint point(x, y);
    if (OGRPreparedGeometryContains(region_->prepared.get(), OGRGeometry::ToHandle(&point))) return true;
    if (!OGRPreparedGeometryIntersects(region_->prepared.get(), OGRGeometry::ToHandle(&point))) return false;
    OGRPoint beyond(x + kProbeEast, y + kProbeSouth);
    return OGRPreparedGeometryContains(region_->prepared.get(), OGRGeometry::ToHandle(&beyond)) != 0;
}

Geometry ShareRegion::Intersect(const Geometry& feature) const {
    Geometry cut = feature.HasZ() ? Geometry::WithDepth() : Geometry::Flat();
    if (feature.Declared()) cut.Declare(*feature.Declared());
    const size_t dimensions = feature.Dimensions();
    const Coordinates& points = feature.Points();
    for (size_t i = 0; i + dimensions <= points.size(); i += dimensions) {
        if (!TakesPoint(points[i], points[i + 1])) continue;
        if (dimensions == 3) {
            cut.AddPoint(points[i], points[i + 1], points[i + 2]);
        } else {
            cut.AddPoint(points[i], points[i + 1]);
        }
    }
    if (feature.Lines().empty() && feature.Polygons().empty()) return cut;

    // A feature wholly inside the region is kept as it is, one wholly outside dropped, and only one
    // across its border is overlaid.
    const auto cutPart = [&](const OGRGeometry& part, int dimension, const auto& copyWhole) {
        if (OGRPreparedGeometryContains(region_->prepared.get(), HandleOf(part))) {
            copyWhole();
            return;
        }
        if (!OGRPreparedGeometryIntersects(region_->prepared.get(), HandleOf(part))) return;
        const OgrGeometryPtr met = Intersection(*region_->polygons, part);
        if (met == nullptr) {
            throw TileError("a feature could not be cut to chart " + std::to_string(chartId_) + "'s share in tile " +
                            TileName(tile_) + " (GEOS failed on it, even made valid)");
        }
        AddParts(*met, dimension, cut);
    };
    if (!feature.Lines().empty()) {
        cutPart(LinesOf(feature), 1, [&]() {
            for (const Coordinates& line : feature.Lines()) cut.AddLine(0) = line;
        });
    }
    if (!feature.Polygons().empty()) {
        cutPart(PolygonsOf(feature), 2, [&]() {
            for (const Polygon& polygon : feature.Polygons()) cut.AddPolygon() = polygon;
        });
    }
    return cut;
}

Geometry ShareRegion::Area() const {
    switch (cover_) {
        case ShareCover::kWhole: {
            Geometry whole = Geometry::Flat();
            whole.AddPolygon().push_back({box_.minX, box_.minY, box_.maxX, box_.minY, box_.maxX, box_.maxY, box_.minX,
                                          box_.maxY, box_.minX, box_.minY});
            return whole;
        }
        case ShareCover::kPart:
            return area_;
        case ShareCover::kMisses:
            break;
    }
    return Geometry::Flat();
}

Geometry ShareRegion::Cut(const Geometry& feature) const {
    switch (cover_) {
        case ShareCover::kWhole:
            return clipper_.Clip(feature);
        case ShareCover::kPart: {
            if (feature.Empty() || !Overlap(feature.Bounds(), regionBounds_)) break;
            // The region lies within the box: cut to the box first, fast and exact, and GEOS overlays only
            // the part of a large area or long line that is in the tile, not the whole of it.
            const Geometry inBox = clipper_.Clip(feature);
            if (inBox.Empty()) break;
            return Intersect(inBox);
        }
        case ShareCover::kMisses:
            break;
    }
    Geometry none = feature.HasZ() ? Geometry::WithDepth() : Geometry::Flat();
    if (feature.Declared()) none.Declare(*feature.Declared());
    return none;
}

}  // namespace qorvel
