/*
 * Turns compilation scales, usage bands and SCAMIN values into zooms, all through
 * ZoomReachingScale, which looks for the first zoom with a small enough denominator.
 */
#include "tiles/ChartZooms.h"

#include <algorithm>
#include <cmath>

namespace qorvel {

namespace {

// The equator's length in metres over 256 pixels, over a 0.28 mm pixel.
constexpr double kScaleOfZoomZero = 40075016.68557849 / 256.0 / 0.00028;

// Two zooms: a chart read at up to four times its scale.
constexpr int kZoomsBeforeScale = 2;

}  // namespace

double ScaleOfZoom(int zoom) { return kScaleOfZoomZero / std::ldexp(1.0, zoom); }

std::optional<int> ZoomReachingScale(int64_t scale) {
    if (scale <= 0) return std::nullopt;
    for (int zoom = 0; zoom <= kDeepestZoom; ++zoom) {
        // For 45,000, zoom 13 (about 68,247) is too coarse and zoom 14 (about 34,124) is the
        // answer.
        if (ScaleOfZoom(zoom) <= static_cast<double>(scale)) return zoom;
    }
    return kDeepestZoom;
}

std::optional<int64_t> ScaleOfBand(int band) {
    static constexpr int64_t kScales[] = {3000000, 700000, 180000, 45000, 12000, 4000};
    if (band < 1 || band > 6) return std::nullopt;
    return kScales[band - 1];
}

std::optional<int> FirstZoomOfChart(std::optional<int64_t> scale, std::optional<int> band) {
    std::optional<int> reached = scale ? ZoomReachingScale(*scale) : std::nullopt;
    // A scale that is zero or negative also falls back to the band: band 4 gives 45,000, so zoom
    // 14, less two is 12.
    if (!reached && band) {
        const std::optional<int64_t> usual = ScaleOfBand(*band);
        if (usual) reached = ZoomReachingScale(*usual);
    }
    if (!reached) return std::nullopt;
    return std::max(0, *reached - kZoomsBeforeScale);
}

int FirstZoomOfScamin(std::optional<int64_t> scamin) {
    if (!scamin || *scamin <= 0) return 0;
    // No margin is taken off here: a SCAMIN of 50,000 gives zoom 14.
    return ZoomReachingScale(*scamin).value_or(0);
}

}  // namespace qorvel
