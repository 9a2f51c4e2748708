/*
 * Tracks the zoom range and extent of added tiles, and falls back on them where the metadata gives
 * no bounds or center.
 */
#include "tilearchive/TileArchiveWriter.h"

#include <algorithm>

namespace qorvel {

void TileCoverage::Add(const TileAddress& tile) {
    const LonLatBounds b = TileLonLatBounds(tile);
    // The first tile replaces the initial zeros; merged with them, the extent would always take in
    // longitude 0 and latitude 0.
    if (count_ == 0) {
        minZoom_ = maxZoom_ = tile.z;
        bounds_ = b;
    } else {
        minZoom_ = std::min(minZoom_, tile.z);
        maxZoom_ = std::max(maxZoom_, tile.z);
        bounds_ = {std::min(bounds_.west, b.west), std::min(bounds_.south, b.south), std::max(bounds_.east, b.east),
                   std::max(bounds_.north, b.north)};
    }
    ++count_;
}

LonLatBounds TileCoverage::BoundsOf(const TilesetMetadata& metadata) const {
    return metadata.bounds ? *metadata.bounds : bounds_;
}

MapCenter TileCoverage::CenterOf(const TilesetMetadata& metadata) const {
    if (metadata.center) return *metadata.center;
    const LonLatBounds b = BoundsOf(metadata);
    return {(b.west + b.east) / 2.0, (b.south + b.north) / 2.0, minZoom_};
}

}  // namespace qorvel
