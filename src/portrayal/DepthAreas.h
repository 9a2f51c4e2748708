// The chart's areas of the skin of the earth as the mariner's safety settings read them: the depth
// of the water about a point, and what lies on either side of each edge of a depth area.
#pragma once

#include "s57/Chart.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace qorvel {

// What lies on one side of an edge: water of a known least depth (a depth or dredged area), or
// what a ship must keep off (land, an unsurveyed area, a floating structure, water of no
// readable depth).
struct EdgeSide {
    int32_t areaRcid = 0;
    std::optional<double> depth;  // DRVAL1; none where no ship may go
};

// One edge of an area's boundary, in the direction the area runs along it.
struct OrientedEdge {
    int32_t rcid = 0;
    bool reversed = false;
};

// A run of edges of a depth area on which the safety contour may lie: joined end to end, with
// the same shallower water, or none, on one side and water at least `deep` deep on the other.
struct DepthEdge {
    int32_t firstRcid = 0;  // its first edge's record id, which no other run of the chart starts with
    std::vector<OrientedEdge> edges;
    std::optional<double> shallow;  // none: land, unsurveyed, or the edge of the data
    double deep = 0.0;
};

class DepthAreas {
public:
    DepthAreas() = default;
    // Reads the chart's skin-of-the-earth areas, not deleted; the chart's set-up must have framed
    // its edges with their nodes.
    explicit DepthAreas(const Chart& chart);

    // The least depth (DRVAL1) of the depth or dredged areas of `chart` (the one read) that hold
    // the point, the shallowest where more than one does; none outside them all.
    std::optional<double> DepthAt(const Chart& chart, double x, double y) const;

    // The edges of the depth or dredged area on which it is the deeper side, each once: an edge
    // between two depth areas belongs to the deeper, one shared by two areas of one depth can never
    // carry the safety contour, and an edge that the data's limit truncates (USAG 3) continues in
    // the next chart and is no limit of the water. Edges that follow each other along the area's
    // boundary (of `chart`) with the same water beside them are one run, so that a line split at
    // every node where some other boundary meets it is kept whole.
    std::vector<DepthEdge> DeeperEdgesOf(const Chart& chart, const AreaFeature& area) const;

private:
    struct Area {
        int32_t rcid = 0;
        double depth = 0.0;
        double west = 0.0, south = 0.0, east = 0.0, north = 0.0;
        std::vector<int32_t> edges;
    };
    std::vector<Area> water_;
    std::map<int32_t, size_t> waterByRcid_;
    std::map<int32_t, std::vector<EdgeSide>> sides_;
};

}  // namespace qorvel
