// Well-known binary and text of a geometry, as the databases and files that store it read them.
#pragma once

#include "geometry/Geometry.h"

#include <string>

namespace qorvel {

enum class WkbFlavour {
    kIso,       // z marked by adding 1000 to the type, no reference system (GeoPackage, most readers)
    kExtended,  // z and the reference system marked by flags, the SRID after the outer type (PostGIS)
};

// Appends the geometry's little-endian well-known binary, as its StoredType. Appends nothing and
// returns false when the geometry is not Storable (a NULL).
bool AppendWkb(std::string& out, const Geometry& geometry, WkbFlavour flavour);

// The same as upper-case hexadecimal digits, the text form in which PostGIS takes a geometry.
bool AppendHexWkb(std::string& out, const Geometry& geometry, WkbFlavour flavour);

// "POLYGON((x y, ...))", "POINT Z(x y z)" and so on, as its StoredType, each number with at most
// six decimals and no trailing zeros; empty when the geometry is not Storable.
std::string WellKnownText(const Geometry& geometry);

}  // namespace qorvel
