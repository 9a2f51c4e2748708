// Vector tiles of the best chart at every zoom: each zoom's shares of the charts resolved first
// (BestChart), then every feature a chart draws at that zoom cut to the tiles its share holds, its
// SCAMIN honoured, its soundings thinned below the chart's scale, every tile kept under the size
// clients accept.
#pragma once

#include "common/Report.h"
#include "mvt/TileAddress.h"
#include "mvt/WebMercator.h"
#include "tilebuild/ChartSet.h"
#include "tilebuild/FeatureCache.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qorvel {

// No tile is larger than this, compressed: soundings are thinned further, then left out, until it fits.
constexpr size_t kMostTileBytes = 500 * 1024;

// The zooms and the box an archive covers.
struct ArchiveExtent {
    int minZoom = 0;
    int maxZoom = 0;
    // Only the tiles that reach this box, in degrees; all tiles without one.
    std::optional<LonLatBounds> bbox;
};

// The tiles to build at each zoom: all those the charts reach, or only these.
using TileSelection = std::optional<std::set<TileAddress>>;

// A built tile: its address and its gzip-compressed bytes; none for a tile left with no feature.
using TileVisitor = std::function<void(const TileAddress& tile, std::string gzipped)>;

struct BuiltTiles {
    uint64_t tiles = 0;
    uint64_t bytes = 0;
    uint64_t largestBytes = 0;
    TileAddress largest{0, 0, 0};
};

// Builds the tiles of the range (or of the selection within it) from the charts, zoom by zoom, and
// hands each non-empty one to the visitor. A chart's features go into the layers of its last zoom
// in the range (LayerNameOf), which the map enlarges past that zoom. Lines go to the channel: a
// chart whose coverage could not be used, a tile that stays above kMostTileBytes. The tiles are
// cut on up to `threads` threads, block by block, and handed to the visitor on this thread in the
// same order as on one, with the same lines: the result does not depend on the threads. A chart's
// features are read when a block first needs them and let go when the memory held for them
// (kFeatureCacheBytes) would run over, least recently used first.
BuiltTiles BuildTiles(std::vector<TiledChart>& charts, const ArchiveExtent& range, const TileSelection& selection,
                      const FeatureLoader& loadFeatures, ReportChannel& channel, const TileVisitor& visit,
                      int threads = 1);

// Zoom 0 to the deepest last zoom of the charts (ZoomsOfChart): the default zoom range of an archive.
ArchiveExtent DefaultArchiveExtent(const std::vector<TiledChart>& charts);

// The last zoom the chart is cut into within the range: its own, or the range's end where that
// comes first (the map then enlarges those tiles), or its start, so that every chart has tiles.
int LastZoomInRange(const TiledChart& chart, const ArchiveExtent& range);

}  // namespace qorvel
