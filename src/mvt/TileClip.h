// Geometries in tile coordinates cut to the tile and its buffer: the fast path that every feature of a
// tile drawn by one chart alone takes. It is exact for the box, and the parts it leaves along the
// box's edges are what renderers expect of a tile (they draw only the tile, not its buffer).
#pragma once

#include "geometry/Geometry.h"

#include <cstdint>

namespace qorvel {

// An axis-aligned box in tile coordinates (y down), edges included.
struct Box {
    double minX, minY, maxX, maxY;
};

// The tile, 0 to extent each way, widened by `buffer` tile units on every side: the box features are
// cut to, so that lines and labels crossing the tile's edge are drawn whole up to it.
constexpr Box BufferedTile(uint32_t extent, double buffer) {
    return {-buffer, -buffer, static_cast<double>(extent) + buffer, static_cast<double>(extent) + buffer};
}

inline bool Contains(const Box& box, double x, double y) {
    return x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY;
}

// Cuts geometries to one box, keeping its working buffers from one geometry to the next, so that a
// tile's features cost no allocation beyond their results. One per thread.
//
// Points outside the box are dropped (one on an edge stays). Each line is cut segment by segment
// (Liang-Barsky) into the parts inside, consecutive inside segments joined into one part: a line
// leaving and re-entering gives two. Each polygon ring is cut against the four edges in turn
// (Sutherland-Hodgman): a concave ring cut into several pieces stays one ring, its pieces joined
// along the box's edge, which encloses the same area. A ring left with fewer than three distinct
// vertices, or enclosing no area, is dropped; a polygon whose exterior is dropped is dropped with
// its holes. Vertices where a line or ring is cut take their z between those of the segment's ends.
// The result keeps the geometry's z and its declared type; lines and rings wholly inside are copied
// as they are.
class BoxClipper {
public:
    explicit BoxClipper(const Box& box) : box_(box) {}

    const Box& Bounds() const { return box_; }

    Geometry Clip(const Geometry& tileCoordinates);

private:
    void ClipLine(const Coordinates& line, size_t dimensions, Geometry& into);
    // The ring cut to the box, open (no closing vertex), in `ring_`; false when nothing is left of it.
    bool ClipRing(const Coordinates& ring, size_t dimensions);

    Box box_;
    Coordinates part_;
    Coordinates ring_;
    Coordinates scratch_;
};

// The geometry cut to the box by a BoxClipper of its own.
Geometry ClipToBox(const Geometry& tileCoordinates, const Box& box);

}  // namespace qorvel
