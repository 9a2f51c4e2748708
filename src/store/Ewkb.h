// A geometry collection as PostGIS reads it in COPY's text: extended well-known binary (with the
// SRID), written in hexadecimal.
#pragma once

#include "store/Geometry.h"

#include <string>

namespace qorvel {

// Appends the collection's hex EWKB to `out`; false, with nothing appended, when the geometry is
// not Storable (it is then NULL). The type is the one its SpatiaLite blob takes: one element of
// a kind stands alone (POINT, LINESTRING, POLYGON) unless the collection declares itself a multi
// or a collection; several of one kind are a multi; mixed kinds a GEOMETRYCOLLECTION.
bool AppendHexEwkb(std::string& out, const gaiaGeomColl* geometry);

}  // namespace qorvel
