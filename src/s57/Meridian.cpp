/*
 * Decides whether a cell lies across 180 degrees and, if so, shifts its negative longitudes by a
 * full turn. EachLongitude walks the same coordinates twice for this: first to collect them in a
 * LongitudeRange, then to change them in place. The decision needs the complete range, so nothing
 * may be moved during the first pass.
 */
#include "s57/Meridian.h"

#include <algorithm>
#include <cmath>

namespace qorvel {

namespace {

constexpr double kHalfTurn = 180.0;
constexpr double kFullTurn = 360.0;

// What an SG3D-only node, or a node never given a position, holds in place of one.
bool WithoutPosition(double x, double y) { return x == 0.0 && y == 0.0; }

// Calls visit with a reference to every longitude of the cell that marks a place.
template <class Visit>
void EachLongitude(std::map<int32_t, EdgeVector>& edges, std::map<int32_t, ConnectedNodeVector>& connectedNodes,
                   std::map<int32_t, IsolatedNodeVector>& isolatedNodes, Visit visit) {
    for (auto& entry : edges) {
        for (Point2& point : entry.second.points) visit(point.x);
    }
    for (auto& entry : connectedNodes) {
        if (!WithoutPosition(entry.second.x, entry.second.y)) visit(entry.second.x);
    }
    for (auto& entry : isolatedNodes) {
        IsolatedNodeVector& node = entry.second;
        if (!WithoutPosition(node.x, node.y)) visit(node.x);
        for (Sounding& sounding : node.soundings) visit(sounding.x);
    }
}

}  // namespace

void LongitudeRange::Add(double lon) {
    if (!std::isfinite(lon)) return;
    if (lon < 0.0) {
        // The first value sets both ends; the initial 0.0 must not take part, or it would stretch
        // the range.
        westMin_ = anyWest_ ? std::min(westMin_, lon) : lon;
        westMax_ = anyWest_ ? std::max(westMax_, lon) : lon;
        anyWest_ = true;
    } else {
        eastMin_ = anyEast_ ? std::min(eastMin_, lon) : lon;
        eastMax_ = anyEast_ ? std::max(eastMax_, lon) : lon;
        anyEast_ = true;
    }
}

bool LongitudeRange::CrossesAntimeridian() const {
    if (!anyWest_ || !anyEast_) return false;
    const double span = eastMax_ - westMin_;
    // For -179 and 179 the span is 358, but moved it is 181 - 179 = 2, so the cell crosses. For
    // -170, -10, 10 and 170 it is 340 both ways, so it does not.
    const double movedSpan =
        std::max(eastMax_, westMax_ + kFullTurn) - std::min(eastMin_, westMin_ + kFullTurn);
    return span > kHalfTurn && movedSpan < kHalfTurn;
}

bool KeepContinuousAcrossAntimeridian(std::map<int32_t, EdgeVector>& edges,
                                      std::map<int32_t, ConnectedNodeVector>& connectedNodes,
                                      std::map<int32_t, IsolatedNodeVector>& isolatedNodes) {
    LongitudeRange range;
    EachLongitude(edges, connectedNodes, isolatedNodes, [&](double& lon) { range.Add(lon); });
    if (!range.CrossesAntimeridian()) return false;
    EachLongitude(edges, connectedNodes, isolatedNodes, [](double& lon) {
        // Turns -179.5 into 180.5. Afterwards no visited longitude is negative, so a second call
        // changes nothing.
        if (lon < 0.0) lon += kFullTurn;
    });
    return true;
}

}  // namespace qorvel
