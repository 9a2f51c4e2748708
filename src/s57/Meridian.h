// Cells that cross the 180th meridian, kept in one piece: their western longitudes are
// moved a full turn east, so that every geometry of the cell stays continuous.
#pragma once

#include "s57/Vectors.h"

#include <cstdint>
#include <map>

namespace qorvel {

// The longitudes of a cell, split at the prime meridian, in degrees.
class LongitudeRange {
public:
    // Non-finite longitudes are not counted: they lie nowhere.
    void Add(double lon);
    // True when the longitudes span more than half the globe and would span less than half
    // once those west of Greenwich (below 0) are moved 360 degrees east: the cell lies across
    // 180 degrees, not around the world.
    bool CrossesAntimeridian() const;

private:
    double westMin_ = 0.0, westMax_ = 0.0;  // longitudes below 0
    double eastMin_ = 0.0, eastMax_ = 0.0;  // longitudes of 0 and above
    bool anyWest_ = false, anyEast_ = false;
};

// For a cell whose scaled longitudes cross 180 degrees, adds 360 to every longitude below 0
// in its edges, connected nodes, isolated nodes and soundings; any other cell is left as it
// is. A node at exactly (0, 0) is a node without a position and is neither counted nor moved.
// Returns whether the cell was moved.
bool KeepContinuousAcrossAntimeridian(std::map<int32_t, EdgeVector>& edges,
                                      std::map<int32_t, ConnectedNodeVector>& connectedNodes,
                                      std::map<int32_t, IsolatedNodeVector>& isolatedNodes);

}  // namespace qorvel
