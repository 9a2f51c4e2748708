#include "tilebuild/SoundingThinning.h"

#include "mvt/MvtGeometry.h"
#include "mvt/TileError.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qorvel {

namespace {

// The cells' side one zoom below the chart's scale, and the largest, as fractions of the extent.
//
// One zoom below the chart's scale its soundings stand up to twice as close on the screen as the
// chart shows them; each zoom further doubles that again. A cell of a pixel of a 256-pixel tile
// merges only labels that would fall on one another there, and the cell doubles as the crowding
// does. Beyond 16 pixels, about a label of two or three digits, the cell stops growing: a chart drawn
// far below its scale (filling in where no more detailed chart covers) keeps at most 16 by 16
// soundings per tile, its labels seldom overlapping and its tiles small. Every size is the extent
// over a power of two, so each cell of a zoom is made of whole cells of the next deeper zoom, whose
// tiles split it in two each way: the shoalest sounding of a cell is also the shoalest of the
// smaller cell that holds it, so a sounding kept at one zoom is kept at every deeper zoom, and
// soundings do not jump about as the map is zoomed in.
constexpr double kFinestFraction = 256.0;
constexpr double kCoarsestFraction = 16.0;

struct Candidate {
    int64_t row, column;
    double depth;  // NaN for none known: then any sounding with a depth is preferred
    double x, y;
    size_t index;
};

// Whether a is kept over b in one cell: the shoaler, then the northernmost, then the westernmost.
bool Preferred(const Candidate& a, const Candidate& b) {
    const bool aKnown = !std::isnan(a.depth);
    const bool bKnown = !std::isnan(b.depth);
    if (aKnown != bKnown) return aKnown;
    if (aKnown && a.depth != b.depth) return a.depth < b.depth;
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
}

}  // namespace

double SoundingCellSize(int zoom, int nativeZoom, uint32_t extent) {
    if (zoom >= nativeZoom) return 0.0;
    const int below = nativeZoom - zoom;
    const double fraction = std::max(kCoarsestFraction, kFinestFraction / std::ldexp(1.0, std::min(below - 1, 8)));
    return static_cast<double>(extent) / fraction;
}

Geometry ThinSoundings(const Geometry& soundings, double cellSize) {
    if (!soundings.Lines().empty() || !soundings.Polygons().empty()) {
        throw TileError("soundings to thin hold lines or polygons; a sounding is a point");
    }
    const size_t dimensions = soundings.Dimensions();
    const Coordinates& points = soundings.Points();
    Geometry kept = soundings.HasZ() ? Geometry::WithDepth() : Geometry::Flat();
    if (soundings.Declared()) kept.Declare(*soundings.Declared());
    const auto keep = [&](size_t i) {
        if (dimensions == 3) {
            kept.AddPoint(points[i], points[i + 1], points[i + 2]);
        } else {
            kept.AddPoint(points[i], points[i + 1]);
        }
    };
    if (!(cellSize > 0.0)) {
        for (size_t i = 0; i + dimensions <= points.size(); i += dimensions) keep(i);
        return kept;
    }

    std::vector<Candidate> candidates;
    candidates.reserve(soundings.PointCount());
    for (size_t i = 0; i + dimensions <= points.size(); i += dimensions) {
        const double x = points[i];
        const double y = points[i + 1];
        if (!(std::fabs(x) <= kMaxTileCoordinate) || !(std::fabs(y) <= kMaxTileCoordinate)) {
            throw TileError("a sounding to thin lies at (" + std::to_string(x) + ", " + std::to_string(y) +
                            "), not within " +
                            std::to_string(static_cast<int64_t>(kMaxTileCoordinate)) + " tile units of the tile");
        }
        const double depth = dimensions == 3 ? points[i + 2] : 0.0;
        candidates.push_back({static_cast<int64_t>(std::floor(y / cellSize)),
                              static_cast<int64_t>(std::floor(x / cellSize)), depth, x, y, i});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.row != b.row) return a.row < b.row;
        if (a.column != b.column) return a.column < b.column;
        return Preferred(a, b);
    });
    for (size_t k = 0; k < candidates.size(); ++k) {
        const bool firstOfCell =
            k == 0 || candidates[k].row != candidates[k - 1].row || candidates[k].column != candidates[k - 1].column;
        if (firstOfCell) keep(candidates[k].index);
    }
    return kept;
}

}  // namespace qorvel
