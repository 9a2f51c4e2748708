/*
 * Converts between degrees, the world's unit square, tile numbers and coordinates inside one tile.
 * The way in from degrees leads through LonLatToWorld: ProjectToTile reaches it by TileFrame, a
 * bounding box by WorldBoxOf, whose result can be cut with Meet and handed to TilesReaching.
 * TileLonLatBounds goes the other way, from a tile back to degrees. No state is kept between
 * calls.
 */
#include "mvt/WebMercator.h"

#include <algorithm>
#include <cmath>

namespace qorvel {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The world's point as coordinates of the tile: the tile's corner subtracted at the tile's scale.
struct TileFrame {
    double scale;  // tiles each way
    double originX, originY;
    double extent;

    TileFrame(const TileAddress& tile, uint32_t tileExtent)
        : scale(std::ldexp(1.0, tile.z)), originX(tile.x), originY(tile.y), extent(tileExtent) {}

    // Appends x, y pairs to what the output already holds, stepping by dimensions, which must be
    // at least 2, and passing over further values of a vertex. For zoom 1, tile x 1 and extent
    // 4096, world x 0.75 becomes (0.75 * 2 - 1) * 4096 = 2048.
    void Project(const Coordinates& from, size_t dimensions, Coordinates& to) const {
        to.reserve(to.size() + VertexCount(from, dimensions) * 2);
        for (size_t i = 0; i + 1 < from.size(); i += dimensions) {
            const WorldPoint world = LonLatToWorld(from[i], from[i + 1]);
            to.push_back((world.x * scale - originX) * extent);
            to.push_back((world.y * scale - originY) * extent);
        }
    }
};

double WorldToLongitude(double x) { return x * 360.0 - 180.0; }

double WorldToLatitude(double y) { return std::atan(std::sinh(kPi * (1.0 - 2.0 * y))) * 180.0 / kPi; }

}  // namespace

// Only the latitude is limited: longitude 190 gives x of about 1.028, outside the square. Latitude
// 0 gives log(tan(pi / 4)) = 0 and so y = 0.5.
WorldPoint LonLatToWorld(double lon, double lat) {
    const double phi = std::clamp(lat, -kMercatorLatitudeLimit, kMercatorLatitudeLimit) * kPi / 180.0;
    return {(lon + 180.0) / 360.0, 0.5 - std::log(std::tan(kPi / 4.0 + phi / 2.0)) / (2.0 * kPi)};
}

LonLatBounds TileLonLatBounds(const TileAddress& tile) {
    const double scale = std::ldexp(1.0, tile.z);
    // South comes from tile.y + 1 because y grows southward: tile 0, 0 of zoom 1 has its south
    // edge at latitude 0.
    return {WorldToLongitude(tile.x / scale), WorldToLatitude((tile.y + 1.0) / scale),
            WorldToLongitude((tile.x + 1.0) / scale), WorldToLatitude(tile.y / scale)};
}

WorldBox WorldBoxOf(const LonLatBounds& bounds) {
    const WorldPoint northWest = LonLatToWorld(bounds.west, bounds.north);
    const WorldPoint southEast = LonLatToWorld(bounds.east, bounds.south);
    return {northWest.x, northWest.y, southEast.x, southEast.y};
}

WorldBox Meet(const WorldBox& a, const WorldBox& b) {
    return {std::max(a.minX, b.minX), std::max(a.minY, b.minY), std::min(a.maxX, b.maxX), std::min(a.maxY, b.maxY)};
}

TileBox TilesReaching(const WorldBox& box, int32_t zoom, double bufferFraction) {
    const double n = std::ldexp(1.0, zoom);
    // The negated test makes a NaN edge count as empty too; a box of zero width still passes.
    if (!(box.minX <= box.maxX && box.minY <= box.maxY)) return {0, 0, -1, -1};
    const auto clamp = [n](double value) {
        // An edge at 1.0 in zoom 2 gives floor(4) = 4 and is held to 3, the last tile.
        return static_cast<int32_t>(std::clamp(std::floor(value * n), 0.0, n - 1.0));
    };
    // Must come before the clamping, which would pull a box lying off the grid onto the edge
    // tiles.
    if (box.maxX + bufferFraction < 0 || box.minX - bufferFraction >= 1 || box.maxY + bufferFraction < 0 ||
        box.minY - bufferFraction >= 1) {
        return {0, 0, -1, -1};
    }
    return {clamp(box.minX - bufferFraction), clamp(box.minY - bufferFraction), clamp(box.maxX + bufferFraction),
            clamp(box.maxY + bufferFraction)};
}

WorldBox WorldBoxOf(const TileBox& tiles, int32_t zoom) {
    const double n = std::ldexp(1.0, zoom);
    // The tile maximum is inclusive, hence the + 1: tiles 1 to 2 at zoom 2 cover 0.25 to 0.75.
    return {tiles.minX / n, tiles.minY / n, (tiles.maxX + 1) / n, (tiles.maxY + 1) / n};
}

Geometry ProjectToTile(const Geometry& lonLat, const TileAddress& tile, uint32_t extent) {
    const TileFrame frame(tile, extent);
    const size_t dimensions = lonLat.Dimensions();
    Geometry projected = Geometry::Flat();
    Coordinates points;
    frame.Project(lonLat.Points(), dimensions, points);
    for (size_t i = 0; i + 1 < points.size(); i += 2) projected.AddPoint(points[i], points[i + 1]);
    for (const Coordinates& line : lonLat.Lines()) {
        frame.Project(line, dimensions, projected.AddLine(VertexCount(line, dimensions)));
    }
    for (const Polygon& polygon : lonLat.Polygons()) {
        Polygon& rings = projected.AddPolygon();
        for (const Coordinates& ring : polygon) {
            rings.emplace_back();
            frame.Project(ring, dimensions, rings.back());
        }
    }
    return projected;
}

}  // namespace qorvel
