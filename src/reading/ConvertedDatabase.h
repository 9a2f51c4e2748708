// A converted database opened to be read back, whichever backend stores it: the path or URI
// decides, as it decides where a batch writes.
#pragma once

#include "store/ChartRowsReader.h"

#include <memory>
#include <string>

namespace qorvel {

// The reader of the database the path names: PostGIS for a PostgreSQL connection URI (postgresql://
// or postgres://) with its tables in the schema, a GeoPackage for a path ending in .gpkg, else a
// SpatiaLite file. Opening never creates or changes a database. Throws UnreadableDatabase, naming
// the database (a URI without its password), when it cannot be opened or holds no chart registry.
std::unique_ptr<ChartRowsReader> OpenConvertedDatabase(const std::string& path, const std::string& schema = "public");

}  // namespace qorvel
