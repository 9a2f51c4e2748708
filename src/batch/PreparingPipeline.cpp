#include "batch/PreparingPipeline.h"

#include "batch/CellFiles.h"
#include "batch/ChartBuffer.h"
#include "batch/ChartLoading.h"
#include "batch/TaskThread.h"

#include <atomic>
#include <exception>
#include <future>
#include <memory>

namespace qorvel {

namespace {

// A chart file as the preparing thread leaves it for the writing one: read, set up and
// portrayed, its rows kept and its lines kept in phases (the load, then one per writer).
struct PreparedChart {
    // First, so that it outlives the chart and the buffer, which say their lines on it.
    std::unique_ptr<PhasedRecording> lines = std::make_unique<PhasedRecording>();
    std::string unreadable;  // why the file is not read, else empty
    CellFilesCheck check;    // its files against the exchange set's catalogue; damaged: not read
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
PreparedChart PrepareChart(const ChartProgress& file, const CodeNames& catalogue, const ExchangeSets& sets,
                           const BatchOptions& options, const std::vector<WriterDescription>& writers,
                           const std::atomic<bool>& stopping) {
    PreparedChart prepared;
    ReportChannel& channel = *prepared.lines;
    prepared.unreadable = UnreadableChartFile(channel, file.path);
    if (!prepared.unreadable.empty()) return prepared;
    prepared.check = CheckCellFiles(channel, sets, file.path, options.applyUpdates);
    if (!prepared.check.damaged.empty()) return prepared;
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
void WritePreparedTables(ReportChannel& channel, ChartStore& database, PreparedChart& prepared,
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

// Says the prepared chart's load lines, then writes it as one thread would have: returns the
// outcome the file is filed under and adds the rows handed to the database to `rows`.
ChartOutcome ConvertPreparedChart(ReportChannel& channel, ChartStore& database, const std::string& path,
                                  PreparedChart& prepared, const ChartWriting& writing, BatchResult& result,
                                  uint64_t& rows) {
    ReplayLines(prepared.lines->LinesOf(0), 0, prepared.lines->LinesOf(0).size(), channel);
    // Whatever the chart says from here on is said in its place.
    prepared.lines->PassTo(channel);
    if (!prepared.unreadable.empty()) return AddToResult(result, ChartOutcome::kSkipped, path, prepared.unreadable);
    AddToResult(result, prepared.check);
    if (!prepared.check.damaged.empty()) {
        return AddToResult(result, ChartOutcome::kFailed, path, prepared.check.damaged);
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

}  // namespace

// Two preparing threads take turns: the memory of the rows being written and freed here belongs
// to the one at rest, so that freeing it never waits for the allocator of the one at work.
void ConvertWhilePreparingNext(ReportChannel& channel, ChartStore& database, const std::vector<std::string>& chartFiles,
                               const CodeNames& catalogue, const ExchangeSets& sets, const BatchOptions& options,
                               const ChartWriting& writing, BatchResult& result) {
    if (chartFiles.empty()) return;
    std::atomic<bool> stopping{false};
    TaskThread preparing[2];
    const auto prepare = [&](size_t i) {
        return preparing[i % 2].Start([&catalogue, &sets, &options, &writing, &stopping,
                                         file = FileProgress(chartFiles, i)] {
            return PrepareChart(file, catalogue, sets, options, writing.writers, stopping);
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

}  // namespace qorvel
