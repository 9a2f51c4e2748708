// What a PostGIS schema holds after a conversion, read through libpq: per registered chart, its
// rows in each table the summary shows. convert reads it so, and needs nothing beyond the core.
#pragma once

#include "store/ChartRowsReader.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qorvel {

// One registered chart and its rows in each summary table the schema holds, by the table's
// described name at level 10 (AREA_DEPARE_10), in the summary's column order.
struct ChartRowCount {
    int64_t uid = 0;
    std::string name;
    int64_t scale = 0;
    std::vector<std::pair<std::string, int64_t>> rows;
};

// The registered charts of the schema, by chart number, with their rows in each summary table
// that exists there (a missing table is left out, not counted as empty), all read in one
// snapshot. Throws UnreadableDatabase when the schema name is no plain identifier, the server
// cannot be reached, the schema holds no chart registry, or a statement fails.
std::vector<ChartRowCount> PostgisChartRows(const std::string& uri, const std::string& schema);

}  // namespace qorvel
