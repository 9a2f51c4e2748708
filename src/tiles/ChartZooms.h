// Which zooms draw a chart and a feature: the scale of a zoom, the zoom a compilation scale or a
// SCAMIN reaches, and the zooms a chart of a usage band is drawn at.
//
// A zoom's scale is that of the standard Web-Mercator grid at the equator, seen on a screen of
// 0.28 mm pixels: 1:559,082,264 at zoom 0, halving with each zoom (1:17,471 at zoom 15). A chart is
// drawn from two zooms below the one its compilation scale reaches: a chart is read well at up to
// about four times its scale, the same margin ECDIS give before they warn of over-scale. Its
// usage band gives the scale where it has none.
#pragma once

#include <cstdint>
#include <optional>

namespace qorvel {

// The deepest zoom tiles are built for.
constexpr int kDeepestZoom = 22;

// The scale denominator of the zoom.
double ScaleOfZoom(int zoom);

// The first zoom whose scale is at least as large as 1:scale (a denominator at or below it);
// kDeepestZoom for a scale beyond it, 0 for one below zoom 0's. Nothing for a scale that is not
// positive.
std::optional<int> ZoomReachingScale(int64_t scale);

// A usage band's usual compilation scale (1 overview 1:3,000,000 ... 6 berthing 1:4,000); nothing
// for a band outside 1 to 6.
std::optional<int64_t> ScaleOfBand(int band);

// The first zoom a chart is drawn at, from its compilation scale, or without one its band: two
// zooms before the one its scale reaches. Nothing when neither is known.
std::optional<int> FirstZoomOfChart(std::optional<int64_t> scale, std::optional<int> band);

// The first zoom a feature with this SCAMIN is drawn at: the first whose scale reaches it. Every
// zoom (0) without one, or with one that is not positive.
int FirstZoomOfScamin(std::optional<int64_t> scamin);

}  // namespace qorvel
