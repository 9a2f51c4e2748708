// Vector records of a cell: isolated nodes (110), connected nodes (120) and edges (130).
// Coordinates stay in the file's integer units until Chart::SetupFeatures scales them.
#pragma once

#include "iso8211/Iso8211.h"
#include "s57/RecordFields.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorvel {

struct IsolatedNodeVector {
    int32_t rcnm = 0, rcid = 0, rver = 0, ruin = 0;
    std::vector<AttributeValue> attributes;
    double x = 0.0, y = 0.0;
    std::vector<Sounding> soundings;

    // The record's RCID, or -1.
    int Load(const Iso8211Record& record, ReportChannel& report);
};

struct ConnectedNodeVector {
    int32_t rcnm = 0, rcid = 0, rver = 0, ruin = 0;
    std::vector<AttributeValue> attributes;
    double x = 0.0, y = 0.0;

    int Load(const Iso8211Record& record, ReportChannel& report);
};

struct EdgeVector {
    int32_t startNode = -1, endNode = -1;
    int32_t rcnm = 0, rcid = 0, rver = 0, ruin = 0;
    std::vector<VectorPointer> pointers;
    std::vector<AttributeValue> attributes;
    std::vector<Point2> points;

    int Load(const Iso8211Record& record, ReportChannel& report);
    // Frames the points with the start and end node positions; -1 (unchanged) when a node is missing.
    int CompleteEdge(const std::map<int32_t, ConnectedNodeVector>& connectedNodes);
};

}  // namespace qorvel
