// The batch driver: one database, each cell file in turn, each chart in one transaction.
#pragma once

#include "common/Report.h"
#include "store/Database.h"

#include <string>
#include <vector>

namespace qorvel {

// A chart file and why it is where it is in the batch's result.
struct ChartNote {
    std::string path;
    std::string reason;
};

// What a batch did with its chart files, each file in exactly one list (unless the batch stopped).
struct BatchResult {
    std::vector<std::string> written;     // in the database whole (new, or the registered version again)
    std::vector<std::string> replaced;    // a newer version: the chart's old rows deleted, its rows written anew
    std::vector<std::string> older;       // older than the version the database holds: nothing written
    std::vector<std::string> cancelled;   // edition 0: the chart's rows deleted, nothing written
    std::vector<ChartNote> incomplete;    // kept with the rows written before an error in a writer
    std::vector<ChartNote> skipped;       // no chart: unreadable, or not a cell
    std::vector<ChartNote> failed;        // a statement failed: rolled back, nothing of it stays
    std::string stopped;                  // why the batch converted nothing at all, else empty
};

// Converts every chart file into the database at dbPath; reports on standard output and
// never throws.
BatchResult processCharts(const std::string& dbPath, const std::vector<std::string>& chartFiles,
                          const std::string& resourceFolder);

// The same batch into a given, freshly constructed database (tests substitute their own), every
// line said on the given channel; the database is to report on the same channel.
BatchResult processChartsWith(Database& database, ReportChannel& channel, const std::string& dbPath,
                              const std::vector<std::string>& chartFiles, const std::string& resourceFolder);

// Cuts the depth and land areas of every chart file along the Web-Mercator tiles of the chart
// level into AREA_DEPARE_TILED_10 and AREA_LNDARE_TILED_10, creating those tables where missing.
// Reports like processCharts and never throws.
BatchResult writeTiledAreas(const std::string& dbPath, const std::vector<std::string>& chartFiles,
                            const std::string& resourceFolder);

// The same tiled batch into a given, freshly constructed database, every line said on the channel.
BatchResult writeTiledAreasWith(Database& database, ReportChannel& channel, const std::string& dbPath,
                                const std::vector<std::string>& chartFiles, const std::string& resourceFolder);

}  // namespace qorvel
