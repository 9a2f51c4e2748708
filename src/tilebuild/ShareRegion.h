// A chart's share of the world (BestChart) as it meets one tile: most tiles lie wholly inside one
// share, where cutting a feature to the tile's box is exact and fast; the few along a border between
// shares cut each feature to the share with GEOS.
#pragma once

#include "geometry/Geometry.h"
#include "mvt/TileAddress.h"
#include "mvt/TileClip.h"
#include "tilebuild/BestChart.h"

#include <cstdint>
#include <memory>

namespace qorvel {

// How a share meets a tile's box.
enum class ShareCover {
    kMisses,  // nothing of the box: none of the chart's features are drawn in the tile
    kWhole,   // all of the box: its features are cut to the box alone (ClipToBox)
    kPart,    // a part: its features are cut to that part (ShareRegion::Cut)
};

// The share within one tile's box, in the tile's coordinates, made once per (share, tile) and
// prepared for the many features cut to it.
class ShareRegion {
public:
    // The share (polygons in degrees) projected to the tile (see ProjectToTile) and met with the box.
    // A share that covers the whole box but for less than a hundredth of a square tile unit, which
    // nothing drawn at whole tile units could show, covers it whole. Throws TileError naming the
    // chart and the tile when GEOS cannot intersect the share with the box, even made valid.
    ShareRegion(const ChartShare& share, const TileAddress& tile, uint32_t extent, const Box& box);
    ~ShareRegion();
    ShareRegion(const ShareRegion&) = delete;
    ShareRegion& operator=(const ShareRegion&) = delete;

    ShareCover Cover() const { return cover_; }
    const Box& Bounds() const { return box_; }
    // The share's polygons within the box (tile coordinates): the box itself where it covers it whole,
    // nothing where it misses it.
    Geometry Area() const;

    // The feature (tile coordinates) as the chart draws it in the tile: none of it when the share
    // misses the box, the feature cut to the box when it covers it whole, and otherwise the feature's
    // intersection with the share's part: polygons and lines by GEOS (the pieces of lower dimension
    // where they only touch the border are no polygon or line, and are left out), points kept when
    // inside. A point on the border belongs to the share that lies just east of it, or, where the
    // border runs east-west there, just south-east (south with y down): of two shares that meet
    // there, one only takes it, so it is drawn once. Its declared type and z are kept; GEOS's pieces
    // take z where GEOS gives it. Throws TileError naming the chart and the tile when GEOS cannot
    // intersect a feature with the share, even made valid.
    Geometry Cut(const Geometry& feature) const;

private:
    bool TakesPoint(double x, double y) const;
    Geometry Intersect(const Geometry& feature) const;

    int32_t chartId_;
    TileAddress tile_;
    Box box_;
    ShareCover cover_ = ShareCover::kMisses;
    Box regionBounds_{0, 0, 0, 0};  // the region's extent, when cut
    Geometry area_ = Geometry::Flat();  // the share within the box, when cut
    // When cut: the share's polygons within the box, as GEOS reads them, and prepared.
    struct Region;
    std::unique_ptr<Region> region_;
    // Its buffers are reused by every feature cut to a box covered whole; a region serves one thread.
    mutable BoxClipper clipper_;
};

}  // namespace qorvel
