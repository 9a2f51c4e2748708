#include "python/LibraryVersions.h"

#include <gdal.h>
#include <gdal_version.h>
#include <libpq-fe.h>
#include <pg_config.h>
// SpatiaLite's headers use SQLite's types.
#include <sqlite3.h>
#include <spatialite.h>
#include <spatialite/gaiaconfig.h>

namespace qorvel {

namespace {

// libpq's version number as PostgreSQL writes it: 150018 is 15.18, and before release 10, 90624 is 9.6.24.
std::string PostgresVersionText(int number) {
    if (number >= 100000) return std::to_string(number / 10000) + "." + std::to_string(number % 10000);
    return std::to_string(number / 10000) + "." + std::to_string(number / 100 % 100) + "." +
           std::to_string(number % 100);
}

}  // namespace

std::vector<LibraryVersion> LibraryVersions() {
    return {
        {"GDAL", GDAL_RELEASE_NAME, GDALVersionInfo("RELEASE_NAME")},
        {"SQLite", SQLITE_VERSION, sqlite3_libversion()},
        {"SpatiaLite", SPATIALITE_VERSION, spatialite_version()},
        {"PostgreSQL client (libpq)", PostgresVersionText(PG_VERSION_NUM), PostgresVersionText(PQlibVersion())},
    };
}

}  // namespace qorvel
