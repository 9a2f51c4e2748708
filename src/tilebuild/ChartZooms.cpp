/*
 * Turns map scales into zooms and back, with no state kept between calls. DisplayScale and
 * ZoomOfScale are inverses built on the same constants and latitude factor. The zooms of charts,
 * over-scale and SCAMIN all go through ZoomOfScale, so a change to the constants moves them
 * together.
 */
#include "tilebuild/ChartZooms.h"

#include "mvt/WebMercator.h"

#include <algorithm>
#include <cmath>

namespace qorvel {

namespace {

constexpr double kEquatorMetres = 40075016.68557849;
constexpr double kTilePixels = 512.0;
constexpr double kPixelMetres = 0.00028;
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// Two zooms: a chart read at up to four times its scale.
constexpr double kZoomsBeforeScale = 2.0;

// The clamp keeps the cosine above zero, so ZoomOfScale stays finite even at the poles.
double Stretch(double latitude) {
    const double clamped = std::clamp(latitude, -kMercatorLatitudeLimit, kMercatorLatitudeLimit);
    return std::cos(clamped * kDegrees);
}

}  // namespace

double DisplayScale(double zoom, double latitude) {
    return kEquatorMetres * Stretch(latitude) / (kTilePixels * std::exp2(zoom) * kPixelMetres);
}

std::optional<double> ZoomOfScale(double scale, double latitude) {
    // Written as a negation so that NaN is refused too.
    if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    return std::log2(kEquatorMetres * Stretch(latitude) / (kTilePixels * kPixelMetres * scale));
}

int TileZoomOf(double zoom) {
    // NaN ends here as well; the cap below comes before the cast, so a huge zoom cannot overflow
    // the int.
    if (!(zoom > 0)) return 0;
    return static_cast<int>(std::min(std::floor(zoom), double{kDeepestZoom}));
}

std::optional<int64_t> ScaleOfBand(int band) {
    static constexpr int64_t kScales[] = {3000000, 700000, 180000, 45000, 12000, 4000};
    if (band < 1 || band > 6) return std::nullopt;
    return kScales[band - 1];
}

std::optional<ChartZoomRange> ZoomsOfChart(std::optional<int64_t> scale, std::optional<int> band, double latitude) {
    std::optional<double> reached =
        scale ? ZoomOfScale(static_cast<double>(*scale), latitude) : std::nullopt;
    // A scale of zero or less gave nothing above, so the band stands in for it as for a missing
    // one.
    if (!reached && band) {
        const std::optional<int64_t> usual = ScaleOfBand(*band);
        if (usual) reached = ZoomOfScale(static_cast<double>(*usual), latitude);
    }
    if (!reached) return std::nullopt;
    ChartZoomRange zooms;
    // At the equator 1:12,000 is reached at zoom 14.51: first is the whole part of 12.51, so 12,
    // and last is 14 + 1 = 15.
    zooms.first = TileZoomOf(*reached - kZoomsBeforeScale);
    zooms.last = std::max(zooms.first, std::min(TileZoomOf(*reached) + 1, kDeepestZoom));
    return zooms;
}

std::optional<double> OverScaleZoom(int64_t scale, double latitude) {
    if (scale <= 0) return std::nullopt;
    return ZoomOfScale(static_cast<double>(scale) / 2.0, latitude);
}

std::optional<double> ZoomOfScamin(std::optional<int64_t> scamin, double latitude) {
    if (!scamin || *scamin <= 0) return std::nullopt;
    return ZoomOfScale(static_cast<double>(*scamin), latitude);
}

}  // namespace qorvel
