#include "store/Tiling.h"

#include <ogr_api.h>

#include <cmath>
#include <memory>

namespace qorvel {

namespace {

// The grid's constants, used exactly as the tables written so far were made with them:
// 0.785398 and 1.5707963705062866 stand where pi/4 and pi/2 would, so the inverse formula's
// tile edges differ from the forward mapping by a few ten-thousandths of a degree.
constexpr double kRadius = 6378137.0;
constexpr double kHalfCircumference = 20037508.342789244;
constexpr double kCircumference = 40075016.68557849;
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kLatitudeLimit = 1.4844222297453322;
constexpr double kQuarterTurn = 0.785398;
constexpr double kSouthernArgument = 0.04318688512733393;
constexpr double kNorthernArgument = 1.527609114872666;
constexpr double kHalfTurn = 1.5707963705062866;

double TilesEachWay(int32_t level) {
    return static_cast<double>(static_cast<uint32_t>(1) << (static_cast<uint32_t>(level) % 32));
}

// A double truncated toward zero; values no int can hold are pinned to its range.
int32_t Truncate(double value) {
    if (!(value > -2147483648.0)) return INT32_MIN;
    if (!(value < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

using OgrGeometryPtr = std::unique_ptr<OGRGeometry>;

struct PreparedDeleter {
    void operator()(OGRPreparedGeometry* prepared) const { OGRDestroyPreparedGeometry(prepared); }
};
// The area prepared once for many "does this tile reach it" tests.
using PreparedArea = std::unique_ptr<OGRPreparedGeometry, PreparedDeleter>;

void AddPolygon(const OGRPolygon& polygon, gaiaGeomColl* collection) {
    const OGRLinearRing* exterior = polygon.getExteriorRing();
    if (exterior == nullptr || exterior->IsEmpty()) return;
    const int holes = polygon.getNumInteriorRings();
    gaiaPolygon* target = gaiaAddPolygonToGeomColl(collection, exterior->getNumPoints(), holes);
    for (int i = 0; i < exterior->getNumPoints(); ++i) {
        gaiaSetPoint(target->Exterior->Coords, i, exterior->getX(i), exterior->getY(i));
    }
    for (int h = 0; h < holes; ++h) {
        const OGRLinearRing* hole = polygon.getInteriorRing(h);
        gaiaRing* ring = gaiaAddInteriorRing(target, h, hole->getNumPoints());
        for (int i = 0; i < hole->getNumPoints(); ++i) gaiaSetPoint(ring->Coords, i, hole->getX(i), hole->getY(i));
    }
}

OGRPolygon TilePolygon(const TileBounds& b) {
    OGRLinearRing ring;
    ring.addPoint(b.west, b.south);
    ring.addPoint(b.east, b.south);
    ring.addPoint(b.east, b.north);
    ring.addPoint(b.west, b.north);
    ring.closeRings();
    OGRPolygon tile;
    tile.addRing(&ring);
    return tile;
}

}  // namespace

TileIndex LonLatToTile(double lon, double lat, int32_t level) {
    const double n = TilesEachWay(level);
    const double x = (lon * kDegreesToRadians * kRadius + kHalfCircumference) / (kCircumference / n);
    const double phi = std::fmax(-kLatitudeLimit, std::fmin(kLatitudeLimit, lat * kDegreesToRadians));
    const double s = std::log(std::tan(kSouthernArgument));
    const double t = std::log(std::tan(kNorthernArgument));
    const double f = std::log(std::tan(phi * 0.5 + kQuarterTurn));
    const double y = (f * kRadius - s * kRadius) / ((t * kRadius - s * kRadius) / n);
    return TileIndex{Truncate(x), Truncate(y), level};
}

TileBounds BoundsOfTile(int32_t x, int32_t y, int32_t level) {
    const double n = TilesEachWay(level);
    const double w = kCircumference / n;
    const double l = std::log(std::tan(kSouthernArgument)) * kRadius;
    const double m = (std::log(std::tan(kNorthernArgument)) * kRadius - l) / n;
    const auto longitude = [&](double column) { return (column * w - kHalfCircumference) / kRadius * kRadiansToDegrees; };
    const auto latitude = [&](double row) {
        return (2.0 * std::atan(std::exp((row * m + l) / kRadius)) - kHalfTurn) * kRadiansToDegrees;
    };
    return TileBounds{longitude(x), latitude(y), longitude(x + 1.0), latitude(y + 1.0)};
}

std::vector<TilePiece> BuildTiledPolygons(const EdgeMap& edges, const AreaFeature& area, int32_t level) {
    std::vector<TilePiece> pieces;
    const OGRPolygon polygon = AssembleAreaPolygon(edges, area);
    if (polygon.getExteriorRing() == nullptr) return pieces;
    OGREnvelope envelope;
    polygon.getEnvelope(&envelope);
    const TileIndex lo = LonLatToTile(envelope.MinX, envelope.MinY, level);
    const TileIndex hi = LonLatToTile(envelope.MaxX, envelope.MaxY, level);
    // A tile the area does not reach would only yield an empty intersection: skip it, and
    // compute the intersection, as ever, for every tile that the area reaches.
    const PreparedArea prepared(OGRCreatePreparedGeometry(OGRGeometry::ToHandle(const_cast<OGRPolygon*>(&polygon))));
    for (int64_t x = lo.x; x <= hi.x; ++x) {
        for (int64_t y = lo.y; y <= hi.y; ++y) {
            const int32_t tx = static_cast<int32_t>(x);
            const int32_t ty = static_cast<int32_t>(y);
            const OGRPolygon tile = TilePolygon(BoundsOfTile(tx, ty, level));
            if (prepared != nullptr &&
                !OGRPreparedGeometryIntersects(prepared.get(), OGRGeometry::ToHandle(const_cast<OGRPolygon*>(&tile)))) {
                continue;
            }
            const OgrGeometryPtr intersection(polygon.Intersection(&tile));
            if (intersection == nullptr) continue;
            GeomColl collection = NewGeomColl();
            collection->DeclaredType = GAIA_MULTIPOLYGON;
            switch (wkbFlatten(intersection->getGeometryType())) {
                case wkbPolygon:
                    AddPolygon(*intersection->toPolygon(), collection.get());
                    break;
                case wkbMultiPolygon:
                    for (const OGRPolygon* member : *intersection->toMultiPolygon()) AddPolygon(*member, collection.get());
                    break;
                case wkbGeometryCollection:
                    // An area that both overlaps the tile and touches it elsewhere: keep the overlap.
                    for (const OGRGeometry* member : *intersection->toGeometryCollection()) {
                        if (wkbFlatten(member->getGeometryType()) == wkbPolygon) AddPolygon(*member->toPolygon(), collection.get());
                    }
                    break;
                default:
                    break;  // a touch along the border, or nothing
            }
            if (collection->FirstPolygon != nullptr) pieces.push_back(TilePiece{std::move(collection), level, tx, ty});
        }
    }
    return pieces;
}

}  // namespace qorvel
