// Soundings thinned for the zooms below a chart's scale: one per square cell of the tile, the
// shoalest, so that what a mariner sees of a crowded area is its least depth, and a tile drawn far
// below the chart's scale stays small.
#pragma once

#include "geometry/Geometry.h"

#include <cstdint>

namespace qorvel {

// The side of the cells soundings are thinned to at a zoom, in tile units, for a chart whose
// compilation scale is reached at nativeZoom (ZoomReachingScale): 0, none thinned, at and beyond
// that zoom; extent/256 one zoom below it, doubling with each zoom further below, at most extent/16.
double SoundingCellSize(int zoom, int nativeZoom, uint32_t extent);

// Of the soundings (points in tile coordinates, y down, the depth as z), the shoalest in each cell of
// cellSize tile units, cells counted from the tile's corner. Of equal depths the northernmost (least
// y), then the westernmost is kept, so that neither the order of the soundings nor the zoom they are
// projected to changes which one stays. Points without z are thinned by their place alone. The
// result holds the kept points cell by cell, rows from the north, each row from the west, with the
// soundings' z and declared type; with a cell size of 0 (or less), every point in its order.
// Thin the soundings before cutting them to a tile's box: a cell across the box's edge then keeps
// the same sounding in the tiles on either side.
// Throws TileError when the geometry holds lines or polygons, or a point that is not finite or lies farther than
// kMaxTileCoordinate from the tile.
Geometry ThinSoundings(const Geometry& soundings, double cellSize);

}  // namespace qorvel
