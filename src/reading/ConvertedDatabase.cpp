/*
 * Picks the reader from the form of the path alone, without opening anything first: PostgreSQL
 * URIs, then GeoPackage paths.
 */
#include "reading/ConvertedDatabase.h"

#include "store/geopackage/GeoPackageDatabase.h"
#include "store/geopackage/GeoPackageRowsReader.h"
#include "store/postgis/PgHandles.h"
#include "store/postgis/PostgisRowsReader.h"
#include "store/spatialite/SpatialiteRowsReader.h"

namespace qorvel {

std::unique_ptr<ChartRowsReader> OpenConvertedDatabase(const std::string& path, const std::string& schema) {
    if (IsPostgresUri(path)) return std::make_unique<PostgisRowsReader>(path, schema);
    if (IsGeoPackagePath(path)) return std::make_unique<GeoPackageRowsReader>(path);
    // Takes whatever neither test matched, whatever its extension; schema matters only to PostGIS.
    return std::make_unique<SpatialiteRowsReader>(path);
}

}  // namespace qorvel
