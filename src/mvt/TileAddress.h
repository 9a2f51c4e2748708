// A tile of the Web-Mercator grid as map clients number it: zoom, column from the west, row from
// the north. Every tile of ours is one of these: the map's tiles, the blocks they are built in, the
// tiled tables' pieces (which store their row from the south: RowFromSouth).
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
inline bool operator!=(const TileAddress& a, const TileAddress& b) { return !(a == b); }
// Zoom, then column, then row: a zoom's tiles together, a column's from north to south.
inline bool operator<(const TileAddress& a, const TileAddress& b) {
    if (a.z != b.z) return a.z < b.z;
    if (a.x != b.x) return a.x < b.x;
    return a.y < b.y;
}

// The tiles of one zoom from a first column and row to a last, both included: empty when a first
// passes its last.
struct TileBox {
    int32_t minX, minY, maxX, maxY;
    bool Empty() const { return minX > maxX || minY > maxY; }
    bool Holds(int32_t x, int32_t y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
};

// The tiles both boxes hold.
TileBox Meet(const TileBox& a, const TileBox& b);

// The tiles of a zoom at or below the tile's own that lie within it.
TileBox TilesWithin(const TileAddress& tile, int32_t zoom);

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
