// The SQL functions a GeoPackage's spatial index triggers call (ST_IsEmpty, ST_MinX, ST_MaxX,
// ST_MinY, ST_MaxY): SQLite has none of them, and every connection that writes to an indexed
// table must bring its own.
#pragma once

#include <sqlite3.h>

#include <string>

namespace qorvel {

// Registers the five functions on the connection; the reason when SQLite refuses, else empty.
std::string RegisterGeoPackageFunctions(sqlite3* db);

}  // namespace qorvel
