// The spherical Web-Mercator projection that map clients draw with, the one projection of the map's
// tiles: longitude/latitude to the world's square, to tiles and to a tile's own coordinates (across
// the tile 0 to extent, x eastward and y southward, down).
#pragma once

#include "geometry/Geometry.h"
#include "mvt/TileAddress.h"

#include <cstdint>

namespace qorvel {

// The northern and southern limit of the grid in degrees, where the projected world is square.
constexpr double kMercatorLatitudeLimit = 85.0511287798066;

// A place on the whole world's square: x from its western edge, y from its northern edge, both 0 to 1.
struct WorldPoint {
    double x, y;
};

// Latitudes beyond the limit are taken at the limit, so that a pole gives the edge, not infinity.
WorldPoint LonLatToWorld(double lon, double lat);

struct LonLatBounds {
    double west, south, east, north;  // degrees
};

// The tile's edges in degrees.
LonLatBounds TileLonLatBounds(const TileAddress& tile);

// A box on the world's square (0 to 1 each way, y down).
struct WorldBox {
    double minX, minY, maxX, maxY;
};

WorldBox WorldBoxOf(const LonLatBounds& bounds);

// The part both boxes hold (empty, with a minimum past its maximum, where they do not meet).
WorldBox Meet(const WorldBox& a, const WorldBox& b);

// The tiles of the zoom that reach the box grown by bufferFraction of the world each way, clamped
// to the grid; empty for a box that is empty or wholly off the grid.
TileBox TilesReaching(const WorldBox& box, int32_t zoom, double bufferFraction);

// The world's square that the tiles of the box at the zoom cover.
WorldBox WorldBoxOf(const TileBox& tiles, int32_t zoom);

// The geometry's longitudes/latitudes (degrees) as coordinates of the tile, 0 to extent across it,
// y down; places outside the tile give coordinates outside that range. Points, lines and
// polygons keep their parts and rings; z is dropped. (The result's reference system number
// still says WGS 84: tile coordinates have none of their own.)
Geometry ProjectToTile(const Geometry& lonLat, const TileAddress& tile, uint32_t extent);

}  // namespace qorvel
