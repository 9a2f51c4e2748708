// The charts of a database as the tile builder uses them: each chart's registered facts, the first
// zoom it is drawn at, its coverage, and its features per layer with their geometries on the world's
// square (Web-Mercator, 0 to 1 each way, y down), read once and cut for every zoom.
#pragma once

#include "common/Report.h"
#include "geometry/Geometry.h"
#include "mvt/WebMercator.h"
#include "store/ChartRowsReader.h"
#include "tilebuild/BestChart.h"
#include "tilebuild/ChartZooms.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace qorvel {

struct TileFeature {
    uint64_t id = 0;
    // The layer's value columns (ChartLayer::valueColumns), in order.
    std::vector<Value> values;
    // The zoom from which its SCAMIN lets it show at its latitude (ZoomOfScamin), which the tiles
    // carry for the map to decide; none without SCAMIN.
    std::optional<double> minZoom;
    // The first tile zoom that holds it: the one drawn at minZoom.
    int firstZoom = 0;
    double depth = 0.0;  // soundings only
    Geometry world;
    WorldBox box{};
};

// A chart as a tile build uses it. (Its name is its own: the batch's chart loaded for writing is
// another type, and two types of one name in one program would be taken for each other.)
struct TiledChart {
    RegisteredChart facts;
    // The tile zooms it is cut into, at the middle of its coverage's latitudes (ZoomsOfChart): its
    // soundings are thinned below the last, which the build's range may bring nearer (the cover's
    // lastZoom says where it ends in this build).
    ChartZoomRange zooms;
    ChartCover cover;
};

// A chart's features per layer of ChartLayers(), in its order.
using ChartFeatures = std::vector<std::vector<TileFeature>>;

// Reads every registered chart with its coverage. A chart without coverage (no M_COVR area of CATCOV
// 1) takes the extent of its features, with one line on the channel naming it. A chart without a usable
// scale or band, without coverage or features, or lying wholly beyond the latitudes a Web-Mercator map
// shows, is left out with one line naming it and why; one reaching beyond them is drawn up to them,
// with one line.
std::vector<TiledChart> LoadCharts(ChartRowsReader& reader, ReportChannel& channel);

// Reads the chart's features: every chart's share needs its coverage, but only the charts drawn in
// the tiles being built need their features.
ChartFeatures LoadFeatures(ChartRowsReader& reader, const TiledChart& chart);

// About the memory the features take.
size_t FeatureBytes(const ChartFeatures& features);

struct LatitudeRange {
    double south;
    double north;  // below south: no coverage
};

// The latitudes (degrees) a coverage's exterior rings reach.
LatitudeRange LatitudesOf(const Geometry& coverage);

// The middle of a coverage's latitudes within those a Web-Mercator map shows (degrees), where a chart's
// scale is reckoned.
double MiddleLatitude(const Geometry& coverage);

// The extent of a geometry on the world's square (of a polygon, its exterior rings).
WorldBox WorldBoxOf(const Geometry& world);

}  // namespace qorvel
