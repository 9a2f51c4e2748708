// What every tile archive writer offers: tiles added one by one in any order, then the archive
// finished with its metadata, or abandoned by letting the writer go, which leaves nothing at the
// target.
#pragma once

#include "mvt/TileAddress.h"
#include "tilearchive/TilesetMetadata.h"

#include <string_view>

namespace qorvel {

class TileArchiveWriter {
public:
    virtual ~TileArchiveWriter() = default;

    // Adds a tile's bytes, compressed as the archive declares. Throws TileError when the address
    // is off the grid, already holds a tile, or the bytes cannot be kept.
    virtual void AddTile(const TileAddress& tile, std::string_view bytes) = 0;

    // Writes the archive with its metadata and puts it at the target, replacing any file there.
    // Throws TileError when no tile was added or any write fails; the target is then as it was.
    // Nothing may be added afterwards.
    virtual void Finish(const TilesetMetadata& metadata) = 0;
};

// The lowest and highest zoom of the tiles added, and their extent in degrees.
class TileCoverage {
public:
    void Add(const TileAddress& tile);
    bool Empty() const { return count_ == 0; }
    int32_t MinZoom() const { return minZoom_; }
    int32_t MaxZoom() const { return maxZoom_; }
    LonLatBounds Bounds() const { return bounds_; }

    // The metadata's bounds, or the extent of the tiles.
    LonLatBounds BoundsOf(const TilesetMetadata& metadata) const;
    // The metadata's center, or the middle of the bounds at the lowest zoom.
    MapCenter CenterOf(const TilesetMetadata& metadata) const;

private:
    uint64_t count_ = 0;
    int32_t minZoom_ = 0;
    int32_t maxZoom_ = 0;
    LonLatBounds bounds_{0.0, 0.0, 0.0, 0.0};
};

}  // namespace qorvel
