#include "batch/ProcessCharts.h"

#include "catalogue/Catalogue.h"
#include "batch/ChartBuffer.h"
#include "batch/TaskThread.h"
#include "s57/Updates.h"
#include "store/ChartWriters.h"
#include "store/PostgisDatabase.h"
#include "store/SpatialiteDatabase.h"
#include "store/StoreError.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>

namespace qorvel {

namespace {

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The kind of entry the path names when it exists but is not a regular file ("a directory",
// "a FIFO", ...), else nullptr. Asked of stat, never by opening: opening a FIFO waits for a writer.
const char* SpecialFileKind(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return nullptr;
    if (S_ISDIR(info.st_mode)) return "a directory";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    return "not a regular file";
}

bool IsReadable(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// Says why the path is not processed and returns that reason, or an empty text when the path
// names a readable regular file.
std::string UnreadableChartFile(ReportChannel& channel, const std::string& path) {
    if (const char* kind = SpecialFileKind(path)) {
        Say(channel, "[ERROR] Chart file is %s, not a cell: %s\n", kind, path.c_str());
        return std::string("is ") + kind + ", not a cell";
    }
    if (!IsReadable(path)) {
        Say(channel, "[ERROR] Chart file does not exist: %s\n", path.c_str());
        return "does not exist or cannot be read";
    }
    return std::string();
}

// Applies the update files beside the cell, saying which were applied, and adds their names to
// `applied`. A cancelling update leaves the chart at edition 0, which the registry takes as the
// cell's withdrawal.
void ApplyUpdatesTo(ReportChannel& channel, Chart& chart, const std::string& path, std::vector<std::string>& applied) {
    const UpdateResult updates = ApplyUpdatesBeside(chart, path, channel);
    if (updates.applied.empty()) return;
    std::string names;
    for (const std::string& name : updates.applied) names += (names.empty() ? "" : ", ") + name;
    Say(channel, "[DEBUG] Updates applied: %s\n", names.c_str());
    applied.insert(applied.end(), updates.applied.begin(), updates.applied.end());
    if (updates.cancelled) chart.dsid.edtn = "0";
}

// Reads the cell into the chart with the batch's catalogue, then its updates where the batch
// applies them; false, with its line said, when the file held no data set identification: then
// it is no chart and nothing of it is written. The names of the update files applied are added to
// `updatesApplied`.
bool LoadChart(ReportChannel& channel, Chart& chart, const std::string& path, const CodeNames& catalogue,
               const BatchOptions& options, std::vector<std::string>& updatesApplied) {
    Say(channel, "[DEBUG] LoadCodeNameSystem...\n");
    chart.objectClassNames = catalogue.objectClasses;
    chart.attributeNames = catalogue.attributes;
    Say(channel, "[DEBUG] S57Load...\n");
    chart.S57Load(path);  // a partial load that has its DSID still goes through every step
    if (!chart.dsidLoaded) {
        Say(channel, "[ERROR] Chart file holds no data set identification (DSID), nothing written: %s\n", path.c_str());
        return false;
    }
    if (options.applyUpdates) ApplyUpdatesTo(channel, chart, path, updatesApplied);
    Say(channel, "[DEBUG] SetupFeatures...\n");
    chart.SetupFeatures();
    chart.level = 10;
    Say(channel, "[DEBUG] Chart level\n");
    return true;
}

// What became of a chart whose file was written without a failure.
enum class ChartOutcome { kWritten, kUnchanged, kReplaced, kOlder, kCancelled };

// What a batch writes of each chart: the tables of one kind, by their writers in order.
struct ChartWriting {
    TableKind kind;
    const char* tablesLine;  // said before the tables are made
    const std::vector<WriterDescription>& writers;
};

// Registers the chart in its begun transaction, makes the tables of the kind, then has
// writeTables write them, each after its writer's progress line. A chart older than the
// registered one writes nothing; a cancelled one only has its rows deleted. writeTables takes the
// chart's number and adds the rows handed to the database to `rows`, also on the way out of a
// failure.
template <class WriteTables>
ChartOutcome WriteChart(ReportChannel& channel, Database& database, const Chart& chart, const ChartWriting& writing,
                        uint64_t& rows, WriteTables writeTables) {
    Say(channel, "[DEBUG] Binding chart loader to DB...\n");
    database.BeginChart();
    const ChartVersion version = VersionOf(chart.dsid);
    const ChartRegistration registration =
        database.RegisterChart(chart.fileName, chart.dspm.cscl, chart.level, version, writing.kind);
    if (registration.action == ChartAction::kOlder) {
        database.RollBackChart();
        Say(channel, "[INFO] Chart %s skipped: it is %s, the database holds %s\n", chart.fileName.c_str(),
            VersionText(version).c_str(), VersionText(registration.held).c_str());
        return ChartOutcome::kOlder;
    }
    if (registration.action == ChartAction::kCancelled) {
        database.CommitChart();
        Say(channel, "[INFO] Chart %s is cancelled (edition 0): its rows are deleted\n", chart.fileName.c_str());
        return ChartOutcome::kCancelled;
    }
    if (registration.action == ChartAction::kReplace) {
        Say(channel, "[INFO] Chart %s replaces its rows: it is %s, the database held %s\n", chart.fileName.c_str(),
            VersionText(version).c_str(), VersionText(registration.held).c_str());
    }
    channel.Say(writing.tablesLine);
    database.EnsureTables(writing.kind, chart.level);
    writeTables(registration.chartUid, rows);
    database.CommitChart();
    switch (registration.action) {
        case ChartAction::kReplace: return ChartOutcome::kReplaced;
        case ChartAction::kUnchanged: return ChartOutcome::kUnchanged;
        default: return ChartOutcome::kWritten;
    }
}

// Runs the writers over the chart in their order, each after its progress line. The floating
// aids and whatever else the rules share are read from the chart once, for all of its writers.
void RunWriters(ReportChannel& channel, Database& database, const Chart& chart, const ChartWriting& writing,
                int32_t chartUid, uint64_t& rows) {
    const PortrayalContext context(chart);
    const ChartInput input{chart, chartUid, context, channel};
    for (const WriterDescription& writer : writing.writers) {
        if (writer.progressLine != nullptr) channel.Say(writer.progressLine);
        rows += RunWriter(database, writer, input);
    }
}

// The one line of a chart that failed: it is rolled back, and the batch goes on with the next.
void SayChartFailed(ReportChannel& channel, const Chart& chart, const std::string& path, const StoreError& error) {
    const std::string name = chart.fileName.empty() ? path : chart.fileName;
    Say(channel, "[ERROR] Chart %s not written, rolled back: %s: %s\n", name.c_str(), error.Table().c_str(),
        error.Message().c_str());
}

// After an error other than the store's: what the chart's writers wrote before it stays, as it
// always has, committed here. The chart is incomplete, or skipped when nothing of it was begun.
// Returns the list it joined.
const char* KeepWhatWasWritten(ReportChannel& channel, Database& database, const Chart& chart,
                               const std::string& path, const std::string& reason, BatchResult& result) {
    try {
        if (database.CommitChart()) {
            result.incomplete.push_back({path, reason});
            return "incomplete";
        }
        result.skipped.push_back({path, reason});
        return "skipped";
    } catch (const StoreError& error) {
        SayChartFailed(channel, chart, path, error);
        result.failed.push_back({path, error.what()});
        return "failed";
    }
}

// Files the list of the chart's outcome and returns that list's name.
const char* FileOutcome(ChartOutcome outcome, const std::string& path, BatchResult& result) {
    switch (outcome) {
        case ChartOutcome::kReplaced: result.replaced.push_back(path); return "replaced";
        case ChartOutcome::kOlder: result.older.push_back(path); return "older";
        case ChartOutcome::kCancelled: result.cancelled.push_back(path); return "cancelled";
        case ChartOutcome::kUnchanged:
            result.written.push_back(path);
            result.unchanged.push_back(path);
            return "unchanged";
        case ChartOutcome::kWritten: break;
    }
    result.written.push_back(path);
    return "written";
}

// Whether the chart's rows in the database changed: only then do its update files count as applied.
bool RowsChanged(ChartOutcome outcome) {
    return outcome == ChartOutcome::kWritten || outcome == ChartOutcome::kReplaced ||
           outcome == ChartOutcome::kCancelled;
}

// Loads the chart of a readable file (load: false when it held no chart; the update files it took
// then in `updates`) and writes it (write: its outcome), each failure caught and filed: returns the
// list of the result that the file joined.
template <class Load, class Write>
const char* LoadAndWriteChart(ReportChannel& channel, Database& database, const std::string& path, const Chart& chart,
                              const std::vector<std::string>& updates, BatchResult& result, Load load, Write write) {
    try {
        if (!load()) {
            result.skipped.push_back({path, "holds no data set identification (DSID)"});
            return "skipped";
        }
        const ChartOutcome outcome = write();
        if (RowsChanged(outcome)) {
            result.updatesApplied.insert(result.updatesApplied.end(), updates.begin(), updates.end());
        }
        return FileOutcome(outcome, path, result);
    } catch (const StoreError& error) {
        database.RollBackChart();
        SayChartFailed(channel, chart, path, error);
        result.failed.push_back({path, error.what()});
        return "failed";
    } catch (const std::exception& error) {
        Say(channel, "[EXCEPTION] std::exception caught: %s\n", error.what());
        return KeepWhatWasWritten(channel, database, chart, path, error.what(), result);
    } catch (...) {
        Say(channel, "[EXCEPTION] Unknown exception caught while processing file: %s\n", path.c_str());
        return KeepWhatWasWritten(channel, database, chart, path, "unknown exception", result);
    }
}

// Reads the file of the progress (its index, total and path set) and writes its chart, each
// failure caught and filed: returns the list of the result that the file joined and adds the rows
// handed to the database to `rows`.
const char* ConvertChartFile(ReportChannel& channel, Database& database, const ChartProgress& file,
                             const CodeNames& catalogue, const BatchOptions& options, const ChartWriting& writing,
                             BatchResult& result, uint64_t& rows) {
    const std::string& path = file.path;
    const std::string unreadable = UnreadableChartFile(channel, path);
    if (!unreadable.empty()) {
        result.skipped.push_back({path, unreadable});
        return "skipped";
    }
    Say(channel, "[DEBUG] Loading chart file (%zu/%zu): %s\n", file.index, file.total, path.c_str());
    const auto chart = std::make_unique<Chart>(channel);
    std::vector<std::string> updates;
    return LoadAndWriteChart(
        channel, database, path, *chart, updates, result,
        [&] { return LoadChart(channel, *chart, path, catalogue, options, updates); },
        [&] {
            return WriteChart(channel, database, *chart, writing, rows, [&](int32_t chartUid, uint64_t& written) {
                RunWriters(channel, database, *chart, writing, chartUid, written);
            });
        });
}

// A chart file as the preparing thread leaves it for the writing one: read, set up and
// portrayed, its rows kept and its lines kept in phases (the load, then one per writer).
struct PreparedChart {
    // First, so that it outlives the chart and the buffer, which say their lines on it.
    std::unique_ptr<PhasedRecording> lines = std::make_unique<PhasedRecording>();
    std::string unreadable;  // why the file is not read, else empty
    std::unique_ptr<Chart> chart;
    bool loaded = false;
    std::vector<std::string> updatesApplied;
    std::unique_ptr<RowBuffer> rows = std::make_unique<RowBuffer>(*lines);
    // The writers run, the last one the writer that threw when `error` is set.
    size_t writersRun = 0;
    // What the load or a writer threw, thrown again where it would have been.
    std::exception_ptr loadError;
    std::exception_ptr error;
};

// Reads, sets up and portrays the file's chart into a prepared chart, touching neither the
// database nor the batch's channel; once `stopping` is set, it ends early (the chart is then
// dropped unwritten).
PreparedChart PrepareChart(const ChartProgress& file, const CodeNames& catalogue, const BatchOptions& options,
                           const std::vector<WriterDescription>& writers, const std::atomic<bool>& stopping) {
    PreparedChart prepared;
    ReportChannel& channel = *prepared.lines;
    prepared.unreadable = UnreadableChartFile(channel, file.path);
    if (!prepared.unreadable.empty()) return prepared;
    Say(channel, "[DEBUG] Loading chart file (%zu/%zu): %s\n", file.index, file.total, file.path.c_str());
    prepared.chart = std::make_unique<Chart>(channel);
    try {
        prepared.loaded = LoadChart(channel, *prepared.chart, file.path, catalogue, options, prepared.updatesApplied);
    } catch (...) {
        prepared.loadError = std::current_exception();
    }
    if (!prepared.loaded || stopping) return prepared;
    try {
        const PortrayalContext context(*prepared.chart);
        // The chart's number is the registry's: the writing thread sets it in every row.
        const ChartInput input{*prepared.chart, 0, context, channel};
        for (const WriterDescription& writer : writers) {
            if (stopping) break;
            prepared.lines->BeginPhase();
            ++prepared.writersRun;
            RunWriter(*prepared.rows, writer, input);
        }
    } catch (...) {
        // As on a single thread, the rows before it stay and no later writer runs.
        prepared.error = std::current_exception();
    }
    return prepared;
}

// Writes the prepared chart's tables in their writers' order, each after its progress line and
// with its lines where they were said; then throws what the writers threw, where they threw it.
void WritePreparedTables(ReportChannel& channel, Database& database, PreparedChart& prepared,
                         const ChartWriting& writing, int32_t chartUid, uint64_t& rows) {
    std::vector<BufferedTable>& tables = prepared.rows->Tables();
    for (size_t k = 0; k < prepared.writersRun; ++k) {
        const WriterDescription& writer = writing.writers.at(k);
        if (writer.progressLine != nullptr) channel.Say(writer.progressLine);
        size_t inserted = 0;
        if (k < tables.size()) {
            inserted = WriteBufferedTable(database, channel, tables[k], prepared.lines->LinesOf(k + 1), chartUid);
        }
        if (prepared.error && k + 1 == prepared.writersRun) std::rethrow_exception(prepared.error);
        rows += inserted;
    }
    if (prepared.error) std::rethrow_exception(prepared.error);
}

// Says the prepared chart's load lines, then writes it as ConvertChartFile would have: returns
// the list of the result that the file joined and adds the rows handed to the database to `rows`.
const char* ConvertPreparedChart(ReportChannel& channel, Database& database, const std::string& path,
                                 PreparedChart& prepared, const ChartWriting& writing, BatchResult& result,
                                 uint64_t& rows) {
    ReplayLines(prepared.lines->LinesOf(0), 0, prepared.lines->LinesOf(0).size(), channel);
    // Whatever the chart says from here on is said in its place.
    prepared.lines->PassTo(channel);
    if (!prepared.unreadable.empty()) {
        result.skipped.push_back({path, prepared.unreadable});
        return "skipped";
    }
    return LoadAndWriteChart(
        channel, database, path, *prepared.chart, prepared.updatesApplied, result,
        [&] {
            if (prepared.loadError) std::rethrow_exception(prepared.loadError);
            return prepared.loaded;
        },
        [&] {
            const auto writeTables = [&](int32_t chartUid, uint64_t& written) {
                WritePreparedTables(channel, database, prepared, writing, chartUid, written);
            };
            return WriteChart(channel, database, *prepared.chart, writing, rows, writeTables);
        });
}

// The progress of the batch's i-th file before it is read.
ChartProgress FileProgress(const std::vector<std::string>& chartFiles, size_t i) {
    ChartProgress progress;
    progress.index = i + 1;
    progress.total = chartFiles.size();
    progress.path = chartFiles[i];
    return progress;
}

// Tells the caller of the chart; false, with the result marked interrupted, when it stops the batch.
bool GoOnAfter(const ChartProgress& progress, const BatchOptions& options, BatchResult& result) {
    if (!options.afterChart || options.afterChart(progress)) return true;
    result.interrupted = true;
    return false;
}

void ConvertOneAtATime(ReportChannel& channel, Database& database, const std::vector<std::string>& chartFiles,
                       const CodeNames& catalogue, const BatchOptions& options, const ChartWriting& writing,
                       BatchResult& result) {
    for (size_t i = 0; i < chartFiles.size(); ++i) {
        ChartProgress progress = FileProgress(chartFiles, i);
        progress.outcome =
            ConvertChartFile(channel, database, progress, catalogue, options, writing, result, progress.rows);
        if (!GoOnAfter(progress, options, result)) break;
    }
}

// Sets the flag when it goes, before the preparation it stops is waited for.
class StopOnExit {
public:
    explicit StopOnExit(std::atomic<bool>& flag) : flag_(flag) {}
    ~StopOnExit() { flag_ = true; }
    StopOnExit(const StopOnExit&) = delete;
    StopOnExit& operator=(const StopOnExit&) = delete;

private:
    std::atomic<bool>& flag_;
};

// The next chart is read, set up and portrayed on a second thread while this one writes the
// current chart; at most one prepared chart waits. The database and the channel stay on this
// thread, which says each prepared chart's lines and inserts its rows as ConvertOneAtATime would.
// Two preparing threads take turns: the memory of the rows being written and freed here belongs
// to the one at rest, so that freeing it never waits for the allocator of the one at work.
void ConvertWhilePreparingNext(ReportChannel& channel, Database& database, const std::vector<std::string>& chartFiles,
                               const CodeNames& catalogue, const BatchOptions& options, const ChartWriting& writing,
                               BatchResult& result) {
    if (chartFiles.empty()) return;
    std::atomic<bool> stopping{false};
    TaskThread preparing[2];
    const auto prepare = [&](size_t i) {
        return preparing[i % 2].Start([&catalogue, &options, &writing, &stopping, file = FileProgress(chartFiles, i)] {
            return PrepareChart(file, catalogue, options, writing.writers, stopping);
        });
    };
    std::future<PreparedChart> next = prepare(0);
    // Declared after the threads: a batch that ends early stops the preparation before they go.
    const StopOnExit stopOnExit(stopping);
    for (size_t i = 0; i < chartFiles.size(); ++i) {
        PreparedChart current = next.get();
        if (i + 1 < chartFiles.size()) next = prepare(i + 1);
        ChartProgress progress = FileProgress(chartFiles, i);
        progress.outcome =
            ConvertPreparedChart(channel, database, progress.path, current, writing, result, progress.rows);
        if (!GoOnAfter(progress, options, result)) break;
    }
}

// Opens the database and checks the catalogue, then loads each readable cell and writes its
// tables, under the per-file and whole-run guards; closes the database after the last file. A
// database that cannot be opened stops the batch before any chart, its one line said.
BatchResult RunBatch(Database& database, ReportChannel& channel, const std::string& dbPath,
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
        if (options.threads > 1) {
            ConvertWhilePreparingNext(channel, database, chartFiles, catalogue.names, options, writing, result);
        } else {
            ConvertOneAtATime(channel, database, chartFiles, catalogue.names, options, writing, result);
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

// The update number of an update file's name (CELL.001 gives 1), or 0 for a base cell and any
// other name.
int UpdateNumberOf(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || path.size() - dot != 4) return 0;
    int number = 0;
    for (size_t i = dot + 1; i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9') return 0;
        number = number * 10 + (path[i] - '0');
    }
    return number;
}

// The database the path names: PostGIS for a PostgreSQL connection URI, else a SpatiaLite file.
std::unique_ptr<Database> OutputDatabase(ReportChannel& channel, const std::string& dbPath,
                                         const BatchOptions& options) {
    if (IsPostgresUri(dbPath)) return std::make_unique<PostgisDatabase>(channel, PlainSchemaName(options.schema));
    return std::make_unique<SpatialiteDatabase>(channel);
}

// Says the batch's database; a connection URI by its host and database alone, never its password.
// A schema that is no plain identifier stops the batch; an empty text when it can go on.
std::string PrepareDatabaseLine(ReportChannel& channel, const std::string& dbPath, const BatchOptions& options) {
    if (!IsPostgresUri(dbPath)) {
        Say(channel, "[DEBUG] Preparing spatial database: %s\n", dbPath.c_str());
        return std::string();
    }
    Say(channel, "[DEBUG] Preparing spatial database: %s\n", PostgresLabel(dbPath).c_str());
    if (!PlainSchemaName(options.schema).empty()) return std::string();
    Say(channel, "[ERROR] Schema name is not a plain identifier (a letter or underscore, then letters, digits or "
                 "underscores, at most 63): %s\n", options.schema.c_str());
    return "schema name is not a plain identifier: " + options.schema;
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
    const std::unique_ptr<Database> database = OutputDatabase(channel, dbPath, options);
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

std::vector<std::string> ChartFilesToRead(const std::vector<std::string>& chartFiles, const BatchOptions& options) {
    if (!options.applyUpdates) return chartFiles;
    std::vector<std::string> files;
    for (const std::string& path : chartFiles) {
        const std::string base = UpdateNumberOf(path) > 0 ? path.substr(0, path.size() - 3) + "000" : path;
        if (std::find(files.begin(), files.end(), base) == files.end()) files.push_back(base);
    }
    return files;
}

BatchResult processChartsWith(Database& database, ReportChannel& channel, const std::string& dbPath,
                              const std::vector<std::string>& chartFiles, const std::string& resourceFolder,
                              const BatchOptions& options) {
    return RunBatch(database, channel, dbPath, chartFiles, resourceFolder, options,
                    ChartWriting{TableKind::kLevel, "[DEBUG] Preparing chart tables...\n", LevelWriters()});
}

BatchResult processCharts(const std::string& dbPath, const std::vector<std::string>& chartFiles,
                          const std::string& resourceFolder, const BatchOptions& options) {
    return RunReported(dbPath, options, [&](Database& database, ReportChannel& channel, const BatchOptions& run) {
        return processChartsWith(database, channel, dbPath, chartFiles, resourceFolder, run);
    });
}

BatchResult writeTiledAreasWith(Database& database, ReportChannel& channel, const std::string& dbPath,
                                const std::vector<std::string>& chartFiles, const std::string& resourceFolder,
                                const BatchOptions& options) {
    return RunBatch(database, channel, dbPath, chartFiles, resourceFolder, options,
                    ChartWriting{TableKind::kTiled, "[DEBUG] Preparing tiled tables...\n", TiledWriters()});
}

BatchResult writeTiledAreas(const std::string& dbPath, const std::vector<std::string>& chartFiles,
                            const std::string& resourceFolder, const BatchOptions& options) {
    return RunReported(dbPath, options, [&](Database& database, ReportChannel& channel, const BatchOptions& run) {
        return writeTiledAreasWith(database, channel, dbPath, chartFiles, resourceFolder, run);
    });
}

}  // namespace qorvel
