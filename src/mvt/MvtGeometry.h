// A geometry in tile coordinates as a vector tile's feature holds it: a type and a list of
// command integers (move to, line to, close path), each vertex given by its zigzag-encoded step
// from the one before, so that small steps take one byte.
#pragma once

#include "geometry/Geometry.h"

#include <cstdint>
#include <vector>

namespace qorvel {

enum class MvtGeometryType : uint32_t {
    kUnknown = 0,
    kPoint = 1,
    kLineString = 2,
    kPolygon = 3,
};

struct MvtGeometry {
    MvtGeometryType type = MvtGeometryType::kUnknown;
    std::vector<uint32_t> commands;

    // Nothing left to draw: every part was degenerate, or there were none.
    bool Empty() const { return commands.empty(); }
};

// The command integers' own numbers.
constexpr uint32_t kMoveTo = 1;
constexpr uint32_t kLineTo = 2;
constexpr uint32_t kClosePath = 7;

// A command and how many times it repeats, in one integer.
constexpr uint32_t CommandInteger(uint32_t command, uint32_t count) { return (count << 3) | command; }

// A signed step as an unsigned number with small magnitudes small: 0, -1, 1, -2, ... give 0, 1, 2, 3, ...
constexpr uint32_t ZigZag(int32_t value) {
    return (static_cast<uint32_t>(value) << 1) ^ static_cast<uint32_t>(-static_cast<int32_t>(value < 0));
}

// The farthest a coordinate may lie from the tile, in tile units either way: far beyond any
// buffer a tile is drawn with, and small enough that no step overflows.
constexpr double kMaxTileCoordinate = 1 << 28;

// The geometry (tile coordinates, y down; z ignored) as commands. Coordinates are rounded to
// the nearest integer, and a vertex of a line or ring that then repeats the one before it is
// dropped (the points of a multi-point all stay). A line left
// with fewer than two vertices, and a ring left with fewer than three or enclosing no area, is
// dropped; a polygon whose exterior is dropped is dropped with its holes. Each exterior ring is
// written clockwise on the screen (positive area with y down) and each hole counter-clockwise,
// whatever their order in the geometry.
// Throws TileError when the geometry mixes points, lines and polygons (a feature holds one kind)
// or a coordinate is not finite or lies farther than kMaxTileCoordinate from the tile.
MvtGeometry EncodeMvtGeometry(const Geometry& tileCoordinates);

}  // namespace qorvel
