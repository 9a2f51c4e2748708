#include "batch/ProcessCharts.h"

#include "batch/CellFiles.h"
#include "batch/ChartWriting.h"
#include "batch/OneThreadBatch.h"
#include "batch/OutputDatabase.h"
#include "batch/PreparingPipeline.h"
#include "catalogue/Catalogue.h"

#include <sys/stat.h>

#include <exception>
#include <memory>

namespace qorvel {

namespace {

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Opens the database and checks the catalogue, then loads each readable cell and writes its
// tables, under the per-file and whole-run guards; closes the database after the last file. A
// database that cannot be opened stops the batch before any chart, its one line said.
BatchResult RunBatch(ChartStore& database, ReportChannel& channel, const std::string& dbPath,
                     const std::vector<std::string>& givenFiles, const std::string& resourceFolder,
                     const BatchOptions& options, const ChartWriting& writing) {
    BatchResult result;
    const std::vector<std::string> chartFiles = ChartFilesToRead(givenFiles, options);
    try {
        result.stopped = database.Open(dbPath);
        if (!result.stopped.empty()) {
            database.Close();
            return result;
        }
        if (!IsDirectory(resourceFolder)) {
            Say(channel, "[ERROR] resourceFolder does not exist: %s\n", resourceFolder.c_str());
            result.stopped = "resource folder does not exist: " + resourceFolder;
            database.Close();  // nothing to convert, but the connection must not outlive the call
            return result;
        }
        // Read once for the whole batch; every chart gets its own copy.
        const CheckedCatalogue catalogue = LoadCheckedCatalogue(resourceFolder);
        if (!catalogue.problem.empty()) {
            Say(channel, "[ERROR] Catalogue file %s\n", catalogue.problem.c_str());
            result.stopped = "catalogue file " + catalogue.problem;
            database.Close();
            return result;
        }
        // Each catalogue read once, before the first chart, so that its missing files are named once.
        const ExchangeSets sets(channel, chartFiles, result);
        if (options.threads > 1) {
            ConvertWhilePreparingNext(channel, database, chartFiles, catalogue.names, sets, options, writing, result);
        } else {
            ConvertOneAtATime(channel, database, chartFiles, catalogue.names, sets, options, writing, result);
        }
        Say(channel, "[DEBUG] Closing database...\n");
        database.Close();
    } catch (const std::exception& error) {
        Say(channel, "[EXCEPTION] std::exception caught in processCharts: %s\n", error.what());
        result.stopped = error.what();
    } catch (...) {
        Say(channel, "[EXCEPTION] Unknown exception caught in processCharts\n");
        result.stopped = "unknown exception";
    }
    return result;
}

// Runs a batch into the database the path names (none when its schema is refused), its lines on
// the console, or with a log path into that file, each chart's notices then handed on with its
// progress.
template <class Batch>
BatchResult RunReported(const std::string& dbPath, const BatchOptions& options, Batch batch) {
    ConsoleReport console;
    std::unique_ptr<LogFileReport> log;
    if (!options.logPath.empty()) {
        try {
            log = std::make_unique<LogFileReport>(options.logPath);
        } catch (const std::exception& error) {
            Say(console, "[ERROR] %s\n", error.what());
            BatchResult result;
            result.stopped = error.what();
            return result;
        }
    }
    ReportChannel& channel = log ? static_cast<ReportChannel&>(*log) : console;
    BatchResult refused;
    refused.stopped = PrepareDatabaseLine(channel, dbPath, options);
    if (!refused.stopped.empty()) return refused;
    const std::unique_ptr<ChartStore> database = OutputDatabase(channel, dbPath, options);
    if (!log) return batch(*database, channel, options);
    BatchOptions logged = options;
    logged.afterChart = [&](const ChartProgress& progress) {
        ChartProgress withNotices = progress;
        withNotices.notices = log->TakeNotices();
        return !options.afterChart || options.afterChart(withNotices);
    };
    return batch(*database, channel, logged);
}

}  // namespace

BatchResult processChartsWith(ChartStore& database, ReportChannel& channel, const std::string& dbPath,
                              const std::vector<std::string>& chartFiles, const std::string& resourceFolder,
                              const BatchOptions& options) {
    return RunBatch(database, channel, dbPath, chartFiles, resourceFolder, options,
                    ChartWriting{TableKind::kLevel, "[DEBUG] Preparing chart tables...\n", LevelWriters()});
}

BatchResult processCharts(const std::string& dbPath, const std::vector<std::string>& chartFiles,
                          const std::string& resourceFolder, const BatchOptions& options) {
    return RunReported(dbPath, options, [&](ChartStore& database, ReportChannel& channel, const BatchOptions& run) {
        return processChartsWith(database, channel, dbPath, chartFiles, resourceFolder, run);
    });
}

BatchResult writeTiledAreasWith(ChartStore& database, ReportChannel& channel, const std::string& dbPath,
                                const std::vector<std::string>& chartFiles, const std::string& resourceFolder,
                                const BatchOptions& options) {
    return RunBatch(database, channel, dbPath, chartFiles, resourceFolder, options,
                    ChartWriting{TableKind::kTiled, "[DEBUG] Preparing tiled tables...\n", TiledWriters()});
}

BatchResult writeTiledAreas(const std::string& dbPath, const std::vector<std::string>& chartFiles,
                            const std::string& resourceFolder, const BatchOptions& options) {
    return RunReported(dbPath, options, [&](ChartStore& database, ReportChannel& channel, const BatchOptions& run) {
        return writeTiledAreasWith(database, channel, dbPath, chartFiles, resourceFolder, run);
    });
}

}  // namespace qorvel
