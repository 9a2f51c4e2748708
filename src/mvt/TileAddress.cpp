/*
 * Checks and names tile addresses, numbers tiles along a space-filling curve and works out boxes
 * of tiles. The numbering and the row flip shift by the zoom without testing it, so an address has
 * to pass the grid check before it reaches them. Nothing is stored between calls.
 */
#include "mvt/TileAddress.h"

#include "mvt/TileError.h"

#include <algorithm>
#include <utility>

namespace qorvel {

bool IsOnGrid(const TileAddress& tile) {
    if (tile.z < 0 || tile.z > kMaxTileZoom) return false;
    const int64_t size = int64_t{1} << tile.z;
    return tile.x >= 0 && tile.x < size && tile.y >= 0 && tile.y < size;
}

std::string TileName(const TileAddress& tile) {
    return std::to_string(tile.z) + "/" + std::to_string(tile.x) + "/" + std::to_string(tile.y);
}

void CheckOnGrid(const TileAddress& tile, const std::string& user) {
    if (!IsOnGrid(tile)) {
        throw TileError("tile " + TileName(tile) + " for " + user + " is not on the grid (zoom 0 to " +
                        std::to_string(kMaxTileZoom) + ", column and row 0 to 2^zoom - 1)");
    }
}

uint64_t HilbertTileId(const TileAddress& tile) {
    // The tiles of all lower zooms: 1 + 4 + ... + 4^(z-1) = (4^z - 1) / 3.
    const uint64_t before = ((uint64_t{1} << (2 * tile.z)) - 1) / 3;
    // Walk down the quadrants from the largest: each adds its place along the curve, and the
    // tile's position is turned into the quadrant's own orientation for the next step.
    uint64_t x = static_cast<uint64_t>(tile.x);
    uint64_t y = static_cast<uint64_t>(tile.y);
    uint64_t along = 0;
    for (uint64_t half = (uint64_t{1} << tile.z) >> 1; half > 0; half >>= 1) {
        const uint64_t right = (x & half) != 0 ? 1 : 0;
        const uint64_t lower = (y & half) != 0 ? 1 : 0;
        // Gives the quadrants places 0 to 3 as upper left, lower left, lower right, upper right,
        // each holding half * half tiles. Tile 2/3/0 has 5 tiles before its zoom, adds 4 * 3, is
        // turned to (1,0), adds 3 and gets 20.
        along += half * half * ((3 * right) ^ lower);
        if (lower == 0) {
            if (right == 1) {
                x = half - 1 - (x & (half - 1));
                y = half - 1 - (y & (half - 1));
            }
            std::swap(x, y);
        }
        x &= half - 1;
        y &= half - 1;
    }
    return before + along;
}

TileBox Meet(const TileBox& a, const TileBox& b) {
    // Boxes that lie apart leave a first beyond its last: columns 0 to 3 and 5 to 8 give 5 to 3,
    // which counts as empty.
    return {std::max(a.minX, b.minX), std::max(a.minY, b.minY), std::min(a.maxX, b.maxX), std::min(a.maxY, b.maxY)};
}

TileBox TilesWithin(const TileAddress& tile, int32_t zoom) {
    // Must not be negative. Tile 1/1/0 at zoom 3 shifts by 2: columns 4 to 7, rows 0 to 3.
    const int32_t below = zoom - tile.z;
    return {tile.x << below, tile.y << below, ((tile.x + 1) << below) - 1, ((tile.y + 1) << below) - 1};
}

int32_t RowFromSouth(const TileAddress& tile) { return static_cast<int32_t>((int64_t{1} << tile.z) - 1 - tile.y); }

}  // namespace qorvel
