// A tile of the Web-Mercator grid as map clients number it: zoom, column from the west, row from
// the north. (The tiled tables of the database count rows from the south: see geometry/Tiling.h.)
#pragma once

#include <cstdint>
#include <string>

namespace qorvel {

// Above this zoom a tile's number along the curve would no longer fit 64 bits.
constexpr int32_t kMaxTileZoom = 30;

struct TileAddress {
    int32_t z;  // zoom: 2^z tiles each way
    int32_t x;  // column, counted eastward from longitude -180
    int32_t y;  // row, counted southward from the northern limit (about 85.05 degrees north)
};

inline bool operator==(const TileAddress& a, const TileAddress& b) { return a.z == b.z && a.x == b.x && a.y == b.y; }

// Whether the address names a tile of the grid: zoom 0 to kMaxTileZoom, column and row 0 to 2^z - 1.
bool IsOnGrid(const TileAddress& tile);

// "z/x/y", for messages.
std::string TileName(const TileAddress& tile);

// Throws TileError naming the tile and what uses it (e.g. "the archive out.pmtiles") unless it is on the grid.
void CheckOnGrid(const TileAddress& tile, const std::string& user);

// The tile's position along the Hilbert curves of all zooms, zoom 0 first: every tile of lower zooms
// comes before it, and within its zoom neighbours on the grid stay near on the curve. Only for
// tiles on the grid.
uint64_t HilbertTileId(const TileAddress& tile);

// The tile's row counted northward from the southern limit, as MBTiles stores it.
int32_t RowFromSouth(const TileAddress& tile);

}  // namespace qorvel
