// Area features as geometry: rings assembled from their edges, then copied into a geometry as
// polygons, an outline or a centroid.
#pragma once

#include "s57/Feature.h"
#include "s57/Vectors.h"

#include "geometry/Geometry.h"

#include <ogr_geometry.h>

#include <map>

namespace qorvel {

using EdgeMap = std::map<int32_t, EdgeVector>;

// The area's rings in the order they are completed: the first is the exterior ring, every
// later one a hole. With closeLastRing, a ring still open after the last edge is closed by
// repeating its first point; otherwise it is dropped.
OGRPolygon AssembleAreaPolygon(const EdgeMap& edges, const AreaFeature& area, bool closeLastRing = true);

// Adds one polygon with its holes; nothing when no ring could be assembled.
void AreaToPolygons(const EdgeMap& edges, const AreaFeature& area, Geometry& geometry);
// Adds the exterior ring as one linestring; nothing when no ring could be assembled.
void AreaToLines(const EdgeMap& edges, const AreaFeature& area, Geometry& geometry);
// Adds the centroid of the closed rings as one point; nothing when there is none. A centroid
// that falls outside the area's extent (rings crossing themselves) is taken from the area made
// valid, or there is none.
void AreaToCentroid(const EdgeMap& edges, const AreaFeature& area, Geometry& geometry);

}  // namespace qorvel
