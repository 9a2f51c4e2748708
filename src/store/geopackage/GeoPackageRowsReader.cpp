#include "store/geopackage/GeoPackageRowsReader.h"

#include "store/geopackage/GeoPackageBlob.h"

namespace qorvel {

GeoPackageRowsReader::GeoPackageRowsReader(const std::string& path) : SqliteRowsReader(path, "GeoPackage", nullptr) {}

std::string GeoPackageRowsReader::GeometryExpression() const { return "\"Geometry\""; }

WkbReading GeoPackageRowsReader::DecodeGeometry(const unsigned char* bytes, size_t size) const {
    return ReadGeoPackageGeometry(bytes, size);
}

}  // namespace qorvel
