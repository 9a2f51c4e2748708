// Which database a batch writes into: the path or URI it was given decides the backend.
#pragma once

#include "batch/BatchOptions.h"
#include "common/Report.h"
#include "store/ChartStore.h"

#include <memory>
#include <string>

namespace qorvel {

// Says the batch's database; a connection URI by its host and database alone, never its password.
// A schema that is no plain identifier stops the batch: returns why, else an empty text.
std::string PrepareDatabaseLine(ReportChannel& channel, const std::string& dbPath, const BatchOptions& options);

// The database the path names: PostGIS for a PostgreSQL connection URI (postgresql:// or
// postgres://), a GeoPackage for a path ending in .gpkg, else a SpatiaLite file. Its lines go to the
// channel.
std::unique_ptr<ChartStore> OutputDatabase(ReportChannel& channel, const std::string& dbPath,
                                         const BatchOptions& options);

}  // namespace qorvel
