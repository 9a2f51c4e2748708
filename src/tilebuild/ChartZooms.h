// Which zooms draw a chart and a feature: the scale a map shows at a zoom and a latitude, the zoom
// a compilation scale or a SCAMIN reaches there, and the tile zooms a chart is cut into.
//
// The scale is the one the mariner sees. A map client draws a tile of zoom z over 512 pixels (as
// MapLibre GL does with vector tiles), a pixel taken as 0.28 mm (the standard pixel of map
// rendering), and Web-Mercator stretches the map by 1 / cos(latitude): at zoom z and latitude phi
// the display shows 1:(40,075,017 m x cos(phi) / (512 x 2^z x 0.00028 m)), 1:279,541,132 at zoom
// 0 on the equator, halving with each zoom. Zooms are fractional, as the map's camera has them;
// the tile of whole zoom z is what the map draws from zoom z up to (not including) z + 1.
#pragma once

#include <cstdint>
#include <optional>

namespace qorvel {

// The deepest zoom tiles are built for.
constexpr int kDeepestZoom = 22;

// The denominator of the scale shown at the zoom and latitude (degrees; beyond the grid's limit
// taken at the limit).
double DisplayScale(double zoom, double latitude);

// The zoom at which the display at the latitude shows 1:scale; deeper zooms show larger scales.
// Nothing for a scale that is not a positive finite number.
std::optional<double> ZoomOfScale(double scale, double latitude);

// The tile zoom whose drawing starts at or before the zoom and reaches past it: the whole part,
// within 0 and kDeepestZoom.
int TileZoomOf(double zoom);

// A usage band's usual compilation scale (1 overview 1:3,000,000 ... 6 berthing 1:4,000); nothing
// for a band outside 1 to 6.
std::optional<int64_t> ScaleOfBand(int band);

// The tile zooms a chart is cut into. From `first`, the tile zoom whose display reaches four times
// the compilation scale at the chart's latitude (a chart reads well at up to about four times its
// scale, so a more detailed chart takes over there from a coarser one), to `last`, the first tile
// zoom drawn wholly beyond its compilation scale: deeper the map enlarges the last tiles
// (over-zoom), as no detail of the chart is lost by that.
struct ChartZoomRange {
    int first = 0;
    int last = 0;
};

// The chart's zooms from its compilation scale, or without one its band, at its latitude (degrees).
// Nothing when neither is known.
std::optional<ChartZoomRange> ZoomsOfChart(std::optional<int64_t> scale, std::optional<int> band, double latitude);

// The zoom from which a chart of this compilation scale is drawn past twice its scale at the latitude
// (degrees): where the display scale is larger than 1:(scale / 2), as a chart display marks it
// over-scaled. Nothing for a scale that is not positive.
std::optional<double> OverScaleZoom(int64_t scale, double latitude);

// The zoom from which a feature with this SCAMIN shows at its latitude: a chart display shows it
// where the display scale is larger than 1:SCAMIN. Nothing without one, or with one that is not
// positive: such a feature shows at every zoom.
std::optional<double> ZoomOfScamin(std::optional<int64_t> scamin, double latitude);

}  // namespace qorvel
