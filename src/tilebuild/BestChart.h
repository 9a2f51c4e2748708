// The best chart at every zoom, resolved before any tile is cut: each chart's share of the world
// at a zoom, the part of its coverage where it is the one drawn.
#pragma once

#include "geometry/Geometry.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qorvel {

// What decides a chart's share: its number, the first zoom it is drawn at (ZoomsOfChart), its
// compilation scale (a smaller denominator is more detailed), its coverage in degrees, and the last
// zoom it is cut into tiles at: deeper, the map enlarges its tiles of that zoom.
struct ChartCover {
    int32_t chartId = 0;
    int firstZoom = 0;
    int64_t scale = 0;
    Geometry coverage;
    int lastZoom = std::numeric_limits<int>::max();
};

struct ChartShare {
    int32_t chartId = 0;
    // Polygons in degrees; never empty.
    Geometry area;
};

struct ZoomShares {
    std::vector<ChartShare> shares;
    // One line per chart whose coverage could not be used (not made valid), naming it and why.
    std::vector<std::string> leftOut;
};

// The shares at the zoom. The charts drawn there (first zoom at or before it) take their coverage
// most detailed first, each less what the more detailed ones took, so that a less detailed chart is
// cut away wherever a more detailed one covers. Where none of them covers, the charts not yet drawn
// fill in, the earliest drawn (least detailed) first: a set of harbour cells still has an
// overview. From its last zoom on, a chart's share no longer changes, since the map shows its tiles
// of that zoom at every deeper one: it is its coverage less that of every more detailed chart,
// whether drawn yet or not, and such a chart not drawn yet fills in what it gives up. No two shares
// overlap, and together they cover every place some chart covers. A
// coverage that is not valid is made valid first. Ties are broken by chart number, so the shares
// never depend on the order the charts come in.
ZoomShares SharesAtZoom(const std::vector<ChartCover>& charts, int zoom);

// The same for every zoom of a build: each coverage made valid once. A chart's share is cut from the
// shares of the charts it meets, so that the work at a zoom grows with the charts, not their square.
// The charts must outlive it.
class ChartCovers {
public:
    explicit ChartCovers(const std::vector<ChartCover>& charts);
    ~ChartCovers();
    ChartCovers(const ChartCovers&) = delete;
    ChartCovers& operator=(const ChartCovers&) = delete;

    // The shares at the zoom; its leftOut names only what failed at that zoom. With `wanted`, only the
    // shares of the charts it names, and of those theirs are cut from, each the same as among all.
    ZoomShares SharesAt(int zoom, const std::function<bool(int32_t chartId)>& wanted = nullptr) const;
    // One line per chart whose coverage could not be used (not made valid), naming it and why.
    const std::vector<std::string>& LeftOut() const { return leftOut_; }

private:
    struct Prepared;
    // Most detailed first; only coverages that could be made valid and are not empty.
    std::vector<std::unique_ptr<Prepared>> byDetail_;
    std::vector<std::string> leftOut_;
};

}  // namespace qorvel
