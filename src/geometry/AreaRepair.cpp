#include "geometry/AreaRepair.h"

#include "geometry/QuietGdalErrors.h"

#include <cpl_string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qorvel {

namespace {

// A polygon whose boundary meets itself this often is no area mis-drawn at a few places but a
// tangle; mending it costs GEOS time that grows with the square of the meetings.
constexpr size_t kMaxMeetingsToMend = 1000;
// Segment pairs the count may compare: a fixed allowance, and as many per segment as a real
// coastline has segments beside it in a band of longitude, many times over.
constexpr uint64_t kBasePairBudget = 10'000'000;
constexpr uint64_t kPairsPerSegment = 256;

struct Segment {
    double x0, y0, x1, y1;
    double minX, maxX, minY, maxY;
    size_t ring;      // which ring of the polygon
    size_t index;     // place among the ring's segments of non-zero length
    size_t ringSize;  // how many such segments the ring has
};

// Segments of every ring, in ring order; a segment of zero length meets nothing new.
std::vector<Segment> SegmentsOf(const OGRPolygon& polygon) {
    std::vector<Segment> segments;
    size_t ringNumber = 0;
    for (const OGRLinearRing* ring : polygon) {
        const size_t first = segments.size();
        for (int i = 0; i + 1 < ring->getNumPoints(); ++i) {
            const double x0 = ring->getX(i), y0 = ring->getY(i), x1 = ring->getX(i + 1), y1 = ring->getY(i + 1);
            if (x0 == x1 && y0 == y1) continue;
            segments.push_back(Segment{x0, y0, x1, y1, std::min(x0, x1), std::max(x0, x1), std::min(y0, y1),
                                       std::max(y0, y1), ringNumber, segments.size() - first, 0});
        }
        for (size_t k = first; k < segments.size(); ++k) segments[k].ringSize = segments.size() - first;
        ++ringNumber;
    }
    return segments;
}

// Neighbours in one closed ring share an end by construction: that is no meeting.
bool Neighbours(const Segment& a, const Segment& b) {
    if (a.ring != b.ring) return false;
    const size_t low = std::min(a.index, b.index);
    const size_t high = std::max(a.index, b.index);
    return high - low == 1 || (low == 0 && high + 1 == a.ringSize);
}

// The side of the line through (ax, ay) and (bx, by) on which (cx, cy) lies: 1, -1, or 0 on it.
int Side(double ax, double ay, double bx, double by, double cx, double cy) {
    const double cross = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    return cross > 0.0 ? 1 : (cross < 0.0 ? -1 : 0);
}

// Whether (cx, cy), on the line of segment s, lies within its extent.
bool WithinExtent(const Segment& s, double cx, double cy) {
    return cx >= s.minX && cx <= s.maxX && cy >= s.minY && cy <= s.maxY;
}

bool Meet(const Segment& a, const Segment& b) {
    if (a.maxY < b.minY || b.maxY < a.minY || a.maxX < b.minX || b.maxX < a.minX) return false;
    const int d1 = Side(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0);
    const int d2 = Side(a.x0, a.y0, a.x1, a.y1, b.x1, b.y1);
    const int d3 = Side(b.x0, b.y0, b.x1, b.y1, a.x0, a.y0);
    const int d4 = Side(b.x0, b.y0, b.x1, b.y1, a.x1, a.y1);
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    return (d1 == 0 && WithinExtent(a, b.x0, b.y0)) || (d2 == 0 && WithinExtent(a, b.x1, b.y1)) ||
           (d3 == 0 && WithinExtent(b, a.x0, a.y0)) || (d4 == 0 && WithinExtent(b, a.x1, a.y1));
}

// The polygons of a mended area: GEOS may also give the lines and points an area collapsed to.
std::unique_ptr<OGRGeometry> PolygonsOnly(std::unique_ptr<OGRGeometry> made) {
    const OGRwkbGeometryType type = wkbFlatten(made->getGeometryType());
    if (type == wkbPolygon || type == wkbMultiPolygon) return made;
    auto polygons = std::make_unique<OGRMultiPolygon>();
    if (type == wkbGeometryCollection) {
        for (const OGRGeometry* member : *made->toGeometryCollection()) {
            const OGRwkbGeometryType memberType = wkbFlatten(member->getGeometryType());
            if (memberType == wkbPolygon) {
                polygons->addGeometry(member);
            } else if (memberType == wkbMultiPolygon) {
                for (const OGRPolygon* part : *member->toMultiPolygon()) polygons->addGeometry(part);
            }
        }
    }
    return polygons;
}

ValidArea LeftOut(std::string reason) {
    ValidArea area;
    area.leftOut = std::move(reason);
    return area;
}

}  // namespace

BoundaryMeetings CountBoundaryMeetings(const OGRPolygon& polygon, size_t limit, uint64_t pairBudget) {
    const std::vector<Segment> segments = SegmentsOf(polygon);
    std::vector<size_t> order(segments.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return segments[a].minX < segments[b].minX; });

    BoundaryMeetings meetings;
    uint64_t pairs = 0;
    std::vector<size_t> active;  // segments begun west of the sweep and not yet ended
    for (const size_t next : order) {
        const Segment& s = segments[next];
        size_t kept = 0;
        for (const size_t other : active) {
            if (++pairs > pairBudget) {
                meetings.complete = false;
                return meetings;
            }
            const Segment& a = segments[other];
            if (a.maxX < s.minX) continue;  // ended before this one begins
            active[kept++] = other;
            if (Neighbours(a, s) || !Meet(a, s)) continue;
            if (++meetings.count > limit) {
                meetings.complete = false;
                return meetings;
            }
        }
        active.resize(kept);
        active.push_back(next);
    }
    return meetings;
}

ValidArea MakeAreaValid(const OGRPolygon& polygon) {
    // GEOS's findings about an invalid area (where it meets itself) are not the batch's lines:
    // what becomes of the area is said once, by the writer.
    const QuietGdalErrors quiet;
    ValidArea area;
    if (polygon.IsValid()) {
        area.geometry = &polygon;
        return area;
    }
    uint64_t points = 0;
    for (const OGRLinearRing* ring : polygon) points += static_cast<uint64_t>(ring->getNumPoints());
    const BoundaryMeetings meetings =
        CountBoundaryMeetings(polygon, kMaxMeetingsToMend, kBasePairBudget + kPairsPerSegment * points);
    if (!meetings.complete) {
        return LeftOut(meetings.count > kMaxMeetingsToMend
                           ? "its boundary meets itself more than " + std::to_string(kMaxMeetingsToMend) + " times"
                           : "its boundary has too many segments side by side to count where it meets itself");
    }
    // Shells joined and holes cut out, rather than the areas GEOS would trace along every crossing.
    CPLStringList options;
    options.AddString("METHOD=STRUCTURE");
    std::unique_ptr<OGRGeometry> made(polygon.MakeValid(options.List()));
    if (made == nullptr) return LeftOut("GEOS cannot make it valid");
    area.mended = PolygonsOnly(std::move(made));
    area.geometry = area.mended.get();
    return area;
}

}  // namespace qorvel
