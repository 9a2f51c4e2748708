// The tiled tables' areas cut along the tiles of the Web-Mercator grid. The grid's edges here are
// those the stored rows were cut on, reckoned with the constants they were made with (see the
// source): its tiles are the map's tiles, TileAddress, but an edge may lie a few millionths of a
// degree from the map's own (WebMercator), and moving it would change every stored tiled row.
#pragma once

#include "geometry/AreaGeometry.h"
#include "geometry/Geometry.h"
#include "mvt/TileAddress.h"
#include "mvt/WebMercator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorvel {

// The tile of the tables' grid holding a longitude/latitude in degrees. Neither number is clamped:
// longitude 180 gives x = 2^level, and the northern limit can give y = -1.
TileAddress TableGridTile(double lon, double lat, int32_t level);

// The tile's edges in degrees on the tables' grid, by the inverse of its tile numbering.
LonLatBounds TableGridBounds(const TileAddress& tile);

// The part of an area that lies in one tile: all of its polygons there, in one collection.
struct TilePiece {
    Geometry geometry;
    TileAddress tile;
};

// The pieces of an area, or why an area with a ring gives none.
struct TiledArea {
    std::vector<TilePiece> pieces;
    // Empty unless the area was left out: not valid, and not to be made valid (see MakeAreaValid).
    std::string leftOut;
};

// The area cut along the tiles its extent reaches, tiles in x-then-y order. A tile that
// splits the area into several polygons gives one piece that holds them all (a
// multi-polygon), so that the pieces of an area together cover exactly its polygon.
// An area reaching past 180 degrees east (a cell across that meridian keeps its western
// longitudes beyond 180) is cut along the columns it covers there, which come after the
// others; their pieces carry the wrapped column (0, 1, ...) and their longitudes moved back
// by 360 degrees. Every piece's longitudes lie in -180 to 180, its numbers on the grid: rows
// are clamped to 0 to 2^level - 1, and no area is cut into more than one turn of columns.
// An area with a coordinate that is not finite gives no pieces. An area that is not valid is
// made valid first, or left out (see MakeAreaValid); a valid one is cut as it is.
TiledArea BuildTiledPolygons(const EdgeMap& edges, const AreaFeature& area, int32_t level);

}  // namespace qorvel
