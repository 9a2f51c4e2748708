// `qorvel tiles DB OUT`: the vector tiles of a converted database written as a PMTiles or MBTiles
// archive (by OUT's extension), built anew only where charts changed since the archive was built.
#pragma once

#include "common/Report.h"
#include "mvt/WebMercator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorvel {

struct TileArchiveOptions {
    std::optional<int> minZoom;
    std::optional<int> maxZoom;
    // Only the tiles reaching this box, in degrees.
    std::optional<LonLatBounds> bbox;
    // The PostGIS schema, for a connection URI.
    std::string schema = "public";
    // The threads tiles are cut on; the archive is the same on any number.
    int threads = 1;
};

struct TileArchiveResult {
    // Why nothing was written, one line; empty when the archive was written or was already current.
    std::string stopped;
    // Nothing changed since the archive was built: nothing was written.
    bool unchanged = false;
    // Every tile was built, not only those of changed charts.
    bool full = false;
    std::vector<std::string> changedCharts;
    int minZoom = 0;
    int maxZoom = 0;
    uint64_t tilesBuilt = 0;
    uint64_t tilesInArchive = 0;
    uint64_t largestTileBytes = 0;
    std::string largestTile;
    uint64_t archiveBytes = 0;
};

// Builds or brings up to date the archive at OUT from the database (a SpatiaLite or GeoPackage file,
// or a PostgreSQL URI), its lines on the channel. Bad input (OUT not .pmtiles or .mbtiles, a box
// outside the world, a zoom range that is none, a database that cannot be read or holds no chart
// to tile) stops it with one line, in `stopped`. The archive is written beside OUT and renamed over
// it, and the state beside it is kept in the same step: no half-written archive is ever at OUT.
TileArchiveResult BuildTileArchive(const std::string& databasePath, const std::string& outPath,
                                   const TileArchiveOptions& options, ReportChannel& channel);

}  // namespace qorvel
