// Feature records: one charted object with its class, attributes and pointers.
#pragma once

#include "iso8211/Iso8211.h"
#include "s57/RecordCodes.h"
#include "s57/Vectors.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorvel {

class Feature {
public:
    virtual ~Feature() = 0;

    std::string objectName;
    std::vector<int32_t> spatialIds;
    int32_t rcnm = 0, rcid = 0, prim = 0, grup = 0, objl = 0, rver = 0, ruin = 0;
    int32_t agen = 0, fidn = 0, fids = 0;
    std::vector<AttributeValue> attributes;
    std::vector<AttributeValue> nationalAttributes;
    std::vector<FeaturePointer> featurePointers;
    std::vector<SpatialPointer> spatialPointers;
    int32_t fsui = 0, fsix = 0, nspt = 0;
    int32_t ffui = 0, ffix = 0, nfpt = 0;

    // The object class code OBJL, or -1.
    int Load(const Iso8211Record& record, ReportChannel& report);
    // Sets what a feature takes from its fields: objectName from its last OBJNAM attribute, and
    // spatialIds from its spatial pointers. Loading and every update that changes those fields call it.
    void DeriveFromFields();

protected:
    Feature() = default;
    Feature(const Feature&) = default;
    Feature& operator=(const Feature&) = default;
    Feature(Feature&&) = default;
    Feature& operator=(Feature&&) = default;
};

class PointFeature : public Feature {
public:
    PointFeature() = default;
    PointFeature(const PointFeature&) = default;
    PointFeature& operator=(const PointFeature&) = default;
    PointFeature(PointFeature&&) = default;
    PointFeature& operator=(PointFeature&&) = default;
    ~PointFeature() override;

    double x = 0.0, y = 0.0;  // longitude and latitude in degrees
    double depth = 0.0;       // metres, for soundings
    bool hasDepth = false;
    // Set when the chart's set-up found the node of the first spatial pointer; a point
    // without it has no position at all, not (0, 0).
    bool hasPosition = false;

    // Fills the position from the first spatial pointer's node; 0 when found, -1 when not.
    // Leaves hasPosition to the caller.
    int ResolvePosition(const std::map<int32_t, IsolatedNodeVector>& isolatedNodes,
                        const std::map<int32_t, ConnectedNodeVector>& connectedNodes);
};

class LineFeature : public Feature {
public:
    LineFeature() = default;
    LineFeature(const LineFeature&) = default;
    LineFeature& operator=(const LineFeature&) = default;
    LineFeature(LineFeature&&) = default;
    LineFeature& operator=(LineFeature&&) = default;
    ~LineFeature() override;

    // A copy of the points of the k-th pointed edge, in the edge's stored direction;
    // empty when there is no such edge.
    std::vector<Point2> GetEdgePoints(size_t k, const std::map<int32_t, EdgeVector>& edges) const;
};

class AreaFeature : public Feature {
public:
    AreaFeature() = default;
    AreaFeature(const AreaFeature&) = default;
    AreaFeature& operator=(const AreaFeature&) = default;
    AreaFeature(AreaFeature&&) = default;
    AreaFeature& operator=(AreaFeature&&) = default;
    ~AreaFeature() override;
};

}  // namespace qorvel
