// SpatiaLite's SQL functions on a connection, for the SpatiaLite flavour and for anyone who reads
// its geometries with SQL.
#pragma once

#include "store/sqlite/Connection.h"

namespace qorvel {

// Initialises SpatiaLite on the connection; its cache is released after the connection closes.
std::unique_ptr<ConnectionExtension> LoadSpatialite(sqlite3* db);

}  // namespace qorvel
