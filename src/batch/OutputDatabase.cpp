#include "batch/OutputDatabase.h"

#include "store/geopackage/GeoPackageDatabase.h"
#include "store/postgis/PgHandles.h"
#include "store/postgis/PostgisDatabase.h"
#include "store/spatialite/SpatialiteDatabase.h"

namespace qorvel {

std::string PrepareDatabaseLine(ReportChannel& channel, const std::string& dbPath, const BatchOptions& options) {
    if (!IsPostgresUri(dbPath)) {
        Say(channel, "[DEBUG] Preparing spatial database: %s\n", dbPath.c_str());
        return std::string();
    }
    Say(channel, "[DEBUG] Preparing spatial database: %s\n", PostgresLabel(dbPath).c_str());
    if (!PlainSchemaName(options.schema).empty()) return std::string();
    Say(channel, "[ERROR] Schema name is not a plain identifier (a letter or underscore, then letters, digits or "
                 "underscores, at most 63): %s\n", options.schema.c_str());
    return "schema name is not a plain identifier: " + options.schema;
}

std::unique_ptr<ChartStore> OutputDatabase(ReportChannel& channel, const std::string& dbPath,
                                         const BatchOptions& options) {
    if (IsPostgresUri(dbPath)) return std::make_unique<PostgisDatabase>(channel, PlainSchemaName(options.schema));
    if (IsGeoPackagePath(dbPath)) return std::make_unique<GeoPackageDatabase>(channel);
    return std::make_unique<SpatialiteDatabase>(channel);
}

}  // namespace qorvel
