// The batch driver: one database, each cell file in turn, each chart in one transaction.
#pragma once

#include "common/Report.h"
#include "store/Database.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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
    std::vector<std::string> unchanged;   // of the written, those whose version the database held already
    std::vector<std::string> replaced;    // a newer version: the chart's old rows deleted, its rows written anew
    std::vector<std::string> older;       // older than the version the database holds: nothing written
    std::vector<std::string> cancelled;   // edition 0: the chart's rows deleted, nothing written
    std::vector<ChartNote> incomplete;    // kept with the rows written before an error in a writer
    std::vector<ChartNote> skipped;       // no chart: unreadable, or not a cell
    std::vector<ChartNote> failed;        // a statement failed: rolled back, nothing of it stays
    // The update files applied to the charts whose rows were written, replaced or deleted, by file
    // name, in order.
    std::vector<std::string> updatesApplied;
    std::string stopped;                  // why the batch converted nothing at all, else empty
    bool interrupted = false;             // the caller stopped the batch after a chart: later files untouched
};

// What the driver tells after each chart file it read.
struct ChartProgress {
    size_t index = 0;  // 1 for the first file read
    size_t total = 0;  // the files the batch reads
    std::string path;
    // "written", "replaced", "older", "cancelled", "incomplete", "skipped" or "failed": the list
    // of the batch's result that the file joined; "unchanged" for a written chart whose version
    // the database held already.
    std::string outcome;
    uint64_t rows = 0;  // rows handed to the database for it
    // With a log file: the lines said for it that are no "[DEBUG]" notes, without their ends.
    std::vector<std::string> notices;
};

// How a batch reads its chart files.
struct BatchOptions {
    // Each base cell takes the update files beside it (CELL.001, CELL.002, ...) before it is set
    // up, and an update file named among the chart files stands for its base cell: it is never
    // converted as a cell of its own. Off, every file is read alone, as it always was.
    bool applyUpdates = false;
    // Called after each chart file, once the chart is committed or rolled back; false stops the
    // batch there: the database is closed and the result says it was interrupted.
    std::function<bool(const ChartProgress&)> afterChart;
    // Where every line goes when not empty: appended to the file (created where missing),
    // and the ones a user must see come with each chart's progress; else the console.
    std::string logPath;
    // The schema that holds the tables when the database is a PostgreSQL connection URI.
    std::string schema = "public";
    // Above 1, the next chart file is read, set up and portrayed on a second thread while the
    // current chart is written (more threads are not used); the rows, the lines and the result
    // are those of a single thread. At most one prepared chart waits. 1: one thread, as always.
    int threads = 1;
};

// Converts every chart file into the database at dbPath (a SpatiaLite file, or PostGIS when it is a
// postgresql:// or postgres:// connection URI); reports on standard output and
// never throws.
BatchResult processCharts(const std::string& dbPath, const std::vector<std::string>& chartFiles,
                          const std::string& resourceFolder, const BatchOptions& options = {});

// The same batch into a given, freshly constructed database (tests substitute their own), every
// line said on the given channel; the database is to report on the same channel.
BatchResult processChartsWith(Database& database, ReportChannel& channel, const std::string& dbPath,
                              const std::vector<std::string>& chartFiles, const std::string& resourceFolder,
                              const BatchOptions& options = {});

// Cuts the depth and land areas of every chart file along the Web-Mercator tiles of the chart
// level into AREA_DEPARE_TILED_10 and AREA_LNDARE_TILED_10, creating those tables where missing.
// Reports like processCharts and never throws.
BatchResult writeTiledAreas(const std::string& dbPath, const std::vector<std::string>& chartFiles,
                            const std::string& resourceFolder, const BatchOptions& options = {});

// The same tiled batch into a given, freshly constructed database, every line said on the channel.
BatchResult writeTiledAreasWith(Database& database, ReportChannel& channel, const std::string& dbPath,
                                const std::vector<std::string>& chartFiles, const std::string& resourceFolder,
                                const BatchOptions& options = {});

// The chart files a batch reads: with updates applied, an update file (CELL.001, ...) stands for
// its base cell CELL.000 beside it, which is read once, where it first comes; otherwise the files
// as given.
std::vector<std::string> ChartFilesToRead(const std::vector<std::string>& chartFiles, const BatchOptions& options);

}  // namespace qorvel
