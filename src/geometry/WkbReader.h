// Geometries read back from the well-known binary a database holds: ISO (z as the type + 1000) or
// PostGIS's extended form (flags for z and the SRID, the SRID after the outer type), in either byte
// order. The bytes come from a database a user names, so nothing is trusted: every read is checked
// against the end, every count against the bytes left before anything is allocated, and the nesting
// of collections is bounded. A malformed input gives no geometry and a reason, never an exception.
#pragma once

#include "geometry/Geometry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qorvel {

// How deep collections may hold collections; a geometry nested deeper is refused.
constexpr int kMaxWkbNesting = 32;

struct WkbReading {
    // Empty when the bytes are no geometry this reader takes; then failure says why.
    std::optional<Geometry> geometry;
    std::string failure;
};

// The geometry of the bytes, which must hold it exactly (nothing after it). Points, lines, polygons,
// their multis and collections of them, with z or without (not with measures). What the value keeps:
// z; the SRID of an extended WKB (an ISO one has none and keeps the value's WGS 84); a multi type or
// the collection as declared, so that a multi of one part stays that multi. Parts of multis and
// collections within a collection join it in the value's order: points, then lines, then polygons.
// An empty point (NaN coordinates) adds nothing; a geometry without parts reads as an Empty one.
WkbReading ReadWkb(const unsigned char* bytes, size_t size);
WkbReading ReadWkb(std::string_view bytes);

// The same from hexadecimal digits (either case), as PostGIS gives a geometry as text.
WkbReading ReadHexWkb(std::string_view hex);

}  // namespace qorvel
