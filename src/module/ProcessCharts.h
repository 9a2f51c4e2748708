// The batch driver: one database, each cell file in turn.
#pragma once

#include "store/DBH_Base.h"

#include <string>
#include <vector>

namespace qorvel {

// Converts every chart file into the database at dbPath; reports on standard output and
// never throws.
void processCharts(const std::string& dbPath, const std::vector<std::string>& chartFiles,
                   const std::string& resourceFolder);

// The same batch through a given, freshly constructed handler (tests substitute their own).
void processChartsWith(DBH_Base& handler, const std::string& dbPath, const std::vector<std::string>& chartFiles,
                       const std::string& resourceFolder);

// Cuts the depth and land areas of every chart file along the Web-Mercator tiles of the chart
// level into AREA_DEPARE_TILED_10 and AREA_LNDARE_TILED_10, creating those tables where missing.
// Reports like processCharts and never throws.
void writeTiledAreas(const std::string& dbPath, const std::vector<std::string>& chartFiles,
                     const std::string& resourceFolder);

}  // namespace qorvel
