/*
 * Finds the stretches of each share's border that face a more detailed chart. For each wanted
 * share, ScaleBoundaries gathers the finer shares whose extents come near, and BorderWalk goes
 * round its rings, cuts each segment at the corners of those shares, and probes both sides of each
 * piece's middle. Neighbouring pieces that pass are joined into lines. The ShareBeyond objects are
 * shared by the whole run, so a share's polygons are prepared at most once however many borders
 * are tested against it, as long as the preparing succeeds.
 */
#include "tilebuild/ScaleBoundary.h"

#include <ogr_api.h>
#include <ogr_geometry.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace qorvel {

namespace {

// A corner of a share beyond that lies within this of a border (degrees) splits the border there.
constexpr double kOnBorder = kBeyondBorderDegrees / 10.0;

// Extents that only touch count as meeting, and so do those with a gap of up to `by` in each
// direction.
bool Meets(const Envelope& a, const Envelope& b, double by) {
    return a.minX <= b.maxX + by && b.minX <= a.maxX + by && a.minY <= b.maxY + by && b.minY <= a.maxY + by;
}

bool Holds(const Envelope& box, double x, double y) {
    return x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY;
}

std::unique_ptr<OGRMultiPolygon> OgrPolygonsOf(const Geometry& area) {
    auto all = std::make_unique<OGRMultiPolygon>();
    const size_t dimensions = area.Dimensions();
    for (const Polygon& rings : area.Polygons()) {
        auto polygon = std::make_unique<OGRPolygon>();
        for (const Coordinates& ring : rings) {
            auto copy = std::make_unique<OGRLinearRing>();
            for (size_t i = 0; i + 1 < ring.size(); i += dimensions) copy->addPoint(ring[i], ring[i + 1]);
            // The polygon takes ownership of the ring, hence the release; the same holds for the
            // polygon below.
            polygon->addRingDirectly(copy.release());
        }
        all->addGeometryDirectly(polygon.release());
    }
    return all;
}

// A share as one looked past another's border: its extent, and its polygons prepared the first time a
// point is looked for in them.
class ShareBeyond {
public:
    explicit ShareBeyond(const ChartShare& share) : share_(&share), box_(share.area.Bounds()) {}

    const Envelope& Box() const { return box_; }
    const Geometry& Area() const { return share_->area; }

    bool Holds(double x, double y) {
        // The cheap test against the extent comes first, so a share whose extent holds none of the
        // points is never converted or prepared.
        if (!qorvel::Holds(box_, x, y)) return false;
        if (prepared_ == nullptr) {
            polygons_ = OgrPolygonsOf(share_->area);
            prepared_.reset(OGRCreatePreparedGeometry(OGRGeometry::ToHandle(polygons_.get())));
            if (prepared_ == nullptr) return false;
        }
        OGRPoint point(x, y);
        // "Contains" is false for a point exactly on the border, which is why callers probe a
        // little to the side of a border and not on it.
        return OGRPreparedGeometryContains(prepared_.get(), OGRGeometry::ToHandle(&point)) != 0;
    }

private:
    // Not owned: the shares given to ScaleBoundaries must outlive this object.
    const ChartShare* share_;
    Envelope box_;
    std::unique_ptr<OGRMultiPolygon> polygons_;
    OGRPreparedGeometryUniquePtr prepared_;
};

using Corner = std::pair<double, double>;

// The corners of the shares beyond that lie about the box, by longitude.
std::vector<Corner> CornersAbout(const std::vector<ShareBeyond*>& beyond, const Envelope& box) {
    std::vector<Corner> corners;
    for (const ShareBeyond* share : beyond) {
        const size_t dimensions = share->Area().Dimensions();
        for (const Polygon& rings : share->Area().Polygons()) {
            for (const Coordinates& ring : rings) {
                for (size_t i = 0; i + 1 < ring.size(); i += dimensions) {
                    // The corner is tested as a box of no size, widened by the same tolerance that
                    // CutsAlong allows.
                    if (Meets(Envelope{ring[i], ring[i + 1], ring[i], ring[i + 1]}, box, kOnBorder)) {
                        corners.emplace_back(ring[i], ring[i + 1]);
                    }
                }
            }
        }
    }
    // Pairs sort by longitude first, then latitude; the binary search in CutsAlong depends on this
    // order.
    std::sort(corners.begin(), corners.end());
    return corners;
}

// The lines of one share's border that have a more detailed share just beyond them.
class BorderWalk {
public:
    BorderWalk(std::vector<ShareBeyond*> beyond, std::vector<Corner> corners)
        : beyond_(std::move(beyond)), corners_(std::move(corners)) {}

    // Adds the ring's lines to `into`. The ring must be closed, its last vertex repeating the
    // first, since no segment is made from the last vertex back to the first.
    void Ring(const Coordinates& ring, size_t dimensions, Geometry& into) {
        std::vector<Coordinates> lines;
        Coordinates current;
        bool startsAtFirstVertex = false;
        const size_t vertices = ring.size() / dimensions;
        for (size_t k = 0; k + 1 < vertices; ++k) {
            const double ax = ring[k * dimensions], ay = ring[k * dimensions + 1];
            const double bx = ring[(k + 1) * dimensions], by = ring[(k + 1) * dimensions + 1];
            const std::vector<double> cuts = CutsAlong(ax, ay, bx, by);
            for (size_t c = 0; c + 1 < cuts.size(); ++c) {
                const double from = cuts[c], to = cuts[c + 1];
                // Two shares with a corner at the same place give the same cut twice, as in 0,
                // 0.5, 0.5, 1; the empty piece between them is passed over without ending the
                // current line.
                if (!(to > from)) continue;
                const double fromX = ax + (bx - ax) * from, fromY = ay + (by - ay) * from;
                // The last piece ends on the vertex itself rather than on a computed point, so
                // rounding cannot part it from the next segment's start.
                const double toX = c + 2 == cuts.size() ? bx : ax + (bx - ax) * to;
                const double toY = c + 2 == cuts.size() ? by : ay + (by - ay) * to;
                if (FinerBeyond(fromX, fromY, toX, toY)) {
                    if (current.empty()) {
                        if (k == 0 && c == 0) startsAtFirstVertex = true;
                        current = {fromX, fromY};
                    }
                    current.insert(current.end(), {toX, toY});
                } else if (!current.empty()) {
                    // A piece with nothing finer beyond it ends the line being gathered.
                    lines.push_back(std::move(current));
                    current.clear();
                }
            }
        }
        const bool endsAtLastVertex = !current.empty();
        if (!current.empty()) lines.push_back(std::move(current));
        // A line across the ring's first vertex is one line, not its two ends.
        if (lines.size() >= 2 && startsAtFirstVertex && endsAtLastVertex) {
            Coordinates& last = lines.back();
            // In a square with corners 0 to 3, lines along the edges 0-1 and 3-0 become 3, 0, 1;
            // skipping two numbers drops the second copy of corner 0. A ring that passes all the
            // way round is already a single line and does not come here.
            last.insert(last.end(), lines.front().begin() + 2, lines.front().end());
            lines.front() = std::move(last);
            lines.pop_back();
        }
        for (Coordinates& line : lines) into.AddLine(0) = std::move(line);
    }

private:
    // The fractions along the segment where it is cut: its ends, and where a corner beyond lies on it.
    std::vector<double> CutsAlong(double ax, double ay, double bx, double by) const {
        std::vector<double> cuts{0.0};
        const double dx = bx - ax, dy = by - ay;
        const double length2 = dx * dx + dy * dy;
        // The lowest possible latitude makes the search start before every corner at that
        // longitude.
        const auto first = std::lower_bound(corners_.begin(), corners_.end(),
                                            Corner{std::min(ax, bx) - kOnBorder, -HUGE_VAL});
        const double lastX = std::max(ax, bx) + kOnBorder;
        const double minY = std::min(ay, by) - kOnBorder, maxY = std::max(ay, by) + kOnBorder;
        for (auto corner = first; corner != corners_.end() && corner->first <= lastX; ++corner) {
            if (corner->second < minY || corner->second > maxY || length2 <= 0) continue;
            // The corner's projection onto the segment, as a fraction of its length: from (0, 0)
            // to (4, 0), a corner at (1, 0) gives 4 / 16 = 0.25. Without that cut, a finer share
            // facing only the stretch from 0 to 1 would be missed, as the middle of the whole
            // segment is at 2.
            const double t = ((corner->first - ax) * dx + (corner->second - ay) * dy) / length2;
            // The ends are cuts already.
            if (t <= 0 || t >= 1) continue;
            const double off = std::hypot(ax + dx * t - corner->first, ay + dy * t - corner->second);
            if (off <= kOnBorder) cuts.push_back(t);
        }
        cuts.push_back(1.0);
        // The corners come by longitude, which is the wrong order for a segment running west.
        std::sort(cuts.begin(), cuts.end());
        return cuts;
    }

    // Whether a share of a more detailed chart lies just beyond the piece's middle, on either side (the
    // share's own side holds no other share).
    bool FinerBeyond(double fromX, double fromY, double toX, double toY) {
        const double dx = toX - fromX, dy = toY - fromY;
        const double length = std::hypot(dx, dy);
        // A piece without length has no direction to step aside from.
        if (!(length > 0)) return false;
        const double middleX = (fromX + toX) / 2, middleY = (fromY + toY) / 2;
        // The unit normal scaled to the probing distance: a piece running due east is probed
        // straight north and south of its middle.
        const double normalX = -dy / length * kBeyondBorderDegrees, normalY = dx / length * kBeyondBorderDegrees;
        for (ShareBeyond* share : beyond_) {
            if (share->Holds(middleX + normalX, middleY + normalY)) return true;
            if (share->Holds(middleX - normalX, middleY - normalY)) return true;
        }
        return false;
    }

    // Only shares of finer charts, so a hit on any of them is enough; the objects belong to
    // ScaleBoundaries.
    std::vector<ShareBeyond*> beyond_;
    std::vector<Corner> corners_;
};

}  // namespace

// `scales` must have an entry for every share, as both are read by the same index.
std::vector<Geometry> ScaleBoundaries(const std::vector<ChartShare>& shares, const std::vector<int64_t>& scales,
                                      const std::function<bool(size_t share)>& wanted) {
    std::vector<ShareBeyond> all;
    all.reserve(shares.size());
    for (const ChartShare& share : shares) all.emplace_back(share);
    std::vector<Geometry> boundaries;
    boundaries.reserve(shares.size());
    for (size_t i = 0; i < shares.size(); ++i) {
        // Made for unwanted shares too, so that the result keeps one entry per share and the
        // indexes agree.
        Geometry lines = Geometry::Flat();
        lines.Declare(GeometryType::kMultiLineString);
        if (!wanted || wanted(i)) {
            const Envelope& box = all[i].Box();
            std::vector<ShareBeyond*> finer;
            for (size_t j = 0; j < shares.size(); ++j) {
                // Strictly smaller: between 1:12,000 and 1:45,000 the line goes to the 1:45,000
                // share, and between two charts of equal scale there is none.
                if (j != i && scales[j] < scales[i] && Meets(all[j].Box(), box, kBeyondBorderDegrees)) {
                    // These pointers stay valid because `all` was filled before and does not grow
                    // any more.
                    finer.push_back(&all[j]);
                }
            }
            if (!finer.empty()) {
                BorderWalk walk(finer, CornersAbout(finer, box));
                const size_t dimensions = shares[i].area.Dimensions();
                for (const Polygon& rings : shares[i].area.Polygons()) {
                    // Inner rings are walked as well, which gives a line round a finer chart lying
                    // in a hole of this share.
                    for (const Coordinates& ring : rings) walk.Ring(ring, dimensions, lines);
                }
            }
        }
        boundaries.push_back(std::move(lines));
    }
    return boundaries;
}

}  // namespace qorvel
