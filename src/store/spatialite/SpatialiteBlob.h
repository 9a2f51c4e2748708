// A geometry in SpatiaLite's own blob format, the form its geometry columns hold and its
// functions read.
#pragma once

#include "geometry/Geometry.h"

#include <string>

namespace qorvel {

// The blob's bytes: start mark, little-endian mark, SRID, the extent in x and y, the type (z as
// type + 1000), the parts (each part of a multi type or collection behind its own mark and type),
// end mark. Empty when the geometry is not Storable (a NULL).
std::string SpatialiteBlob(const Geometry& geometry);

}  // namespace qorvel
