// Geometries in the GeoPackage binary format: a small header ("GP", version, flags, SRS id and
// the envelope) before the geometry's ISO well-known binary.
#pragma once

#include "geometry/Geometry.h"
#include "geometry/WkbReader.h"

#include <cstddef>
#include <optional>
#include <string>

namespace qorvel {

// The blob of a geometry, with its envelope in x and y; empty when it is not Storable (a NULL).
std::string GeoPackageBlob(const Geometry& geometry);

// What a blob's header says, as the spatial index's triggers ask: whether it holds an empty
// geometry, and its extent. The extent is the header's envelope, or for a point stored without
// one, the point itself.
struct GeoPackageExtent {
    bool empty = false;
    std::optional<Envelope> envelope;
};

// Reads the header of any bytes: nothing for bytes that are no GeoPackage geometry (too short, a
// wrong mark, an envelope kind the format does not know); never reads past size.
std::optional<GeoPackageExtent> ReadGeoPackageExtent(const unsigned char* bytes, size_t size);

// The geometry of a blob: the well-known binary after the header, whose length its flags give, with
// the header's SRS id as its SRID. No geometry, and why, for bytes that are no GeoPackage geometry;
// never reads past size.
WkbReading ReadGeoPackageGeometry(const unsigned char* bytes, size_t size);

}  // namespace qorvel
