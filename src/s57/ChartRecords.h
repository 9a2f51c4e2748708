// The feature and vector records of a chart, held as one value: an update file changes a copy
// of them and the chart takes the copy back only when the whole file has applied.
#pragma once

#include "s57/Feature.h"
#include "s57/Vectors.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qorvel {

struct ChartRecords {
    // Features with geometry by object class (OBJL), in the order loaded.
    std::map<int32_t, std::vector<LineFeature>> lineFeatures;
    std::map<int32_t, std::vector<PointFeature>> pointFeatures;
    std::map<int32_t, std::vector<AreaFeature>> areaFeatures;
    // Vector records by record id (RCID).
    std::map<int32_t, IsolatedNodeVector> isolatedNodes;
    std::map<int32_t, ConnectedNodeVector> connectedNodes;
    std::map<int32_t, EdgeVector> edges;
};

}  // namespace qorvel
