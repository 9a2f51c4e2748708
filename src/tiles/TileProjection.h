// Longitude/latitude to the coordinates of one tile, by the spherical Web-Mercator projection that
// map clients draw with: across the tile 0 to extent, x eastward and y southward (down).
#pragma once

#include "geometry/Geometry.h"
#include "tiles/TileAddress.h"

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

// The geometry's longitudes/latitudes (degrees) as coordinates of the tile, 0 to extent across it,
// y down; places outside the tile give coordinates outside that range. Points, lines and
// polygons keep their parts and rings; z is dropped. (The result's reference system number
// still says WGS 84: tile coordinates have none of their own.)
Geometry ProjectToTile(const Geometry& lonLat, const TileAddress& tile, uint32_t extent);

}  // namespace qorvel
