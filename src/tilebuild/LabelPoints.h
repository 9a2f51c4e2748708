// Where the name of an area is printed: one point inside it, so that the name is placed once per
// area and not once per tile its pieces reach.
#pragma once

#include "geometry/Geometry.h"

#include <optional>

namespace qorvel {

struct LabelPoint {
    double x;
    double y;
    double area;  // of the polygons, in the geometry's own units
};

// A point inside the polygons (the largest one, where there are several), found by GEOS; none for a
// geometry without a polygon of any area or one GEOS cannot read.
std::optional<LabelPoint> LabelPointOf(const Geometry& polygons);

}  // namespace qorvel
