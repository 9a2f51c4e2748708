#include "store/spatialite/SpatialiteRowsReader.h"

#include "store/spatialite/SpatialiteExtension.h"

namespace qorvel {

SpatialiteRowsReader::SpatialiteRowsReader(const std::string& path)
    : SqliteRowsReader(path, "SpatiaLite database", LoadSpatialite) {}

// ISO well-known binary, z as the type + 1000; NULL for a value that is no SpatiaLite geometry.
std::string SpatialiteRowsReader::GeometryExpression() const { return "AsBinary(\"Geometry\")"; }

WkbReading SpatialiteRowsReader::DecodeGeometry(const unsigned char* bytes, size_t size) const {
    return ReadWkb(bytes, size);
}

}  // namespace qorvel
