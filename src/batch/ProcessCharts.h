// The batch driver: one database, each cell file in turn, each chart in one transaction.
#pragma once

#include "batch/BatchOptions.h"
#include "batch/BatchResult.h"
#include "common/Report.h"
#include "store/ChartStore.h"

#include <string>
#include <vector>

namespace qorvel {

// Converts every chart file into the database at dbPath (a SpatiaLite file, or PostGIS when it is a
// postgresql:// or postgres:// connection URI); reports on standard output and
// never throws.
BatchResult processCharts(const std::string& dbPath, const std::vector<std::string>& chartFiles,
                          const std::string& resourceFolder, const BatchOptions& options = {});

// The same batch into a given, freshly constructed database (tests substitute their own), every
// line said on the given channel; the database is to report on the same channel.
BatchResult processChartsWith(ChartStore& database, ReportChannel& channel, const std::string& dbPath,
                              const std::vector<std::string>& chartFiles, const std::string& resourceFolder,
                              const BatchOptions& options = {});

// Cuts the depth and land areas of every chart file along the Web-Mercator tiles of the chart
// level into AREA_DEPARE_TILED_10 and AREA_LNDARE_TILED_10, creating those tables where missing.
// Reports like processCharts and never throws.
BatchResult writeTiledAreas(const std::string& dbPath, const std::vector<std::string>& chartFiles,
                            const std::string& resourceFolder, const BatchOptions& options = {});

// The same tiled batch into a given, freshly constructed database, every line said on the channel.
BatchResult writeTiledAreasWith(ChartStore& database, ReportChannel& channel, const std::string& dbPath,
                                const std::vector<std::string>& chartFiles, const std::string& resourceFolder,
                                const BatchOptions& options = {});

}  // namespace qorvel
