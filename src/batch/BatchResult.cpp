#include "batch/BatchOptions.h"
#include "batch/BatchResult.h"

namespace qorvel {

ChartOutcome AddToResult(BatchResult& result, ChartOutcome outcome, const std::string& path,
                         const std::string& reason) {
    switch (outcome) {
        case ChartOutcome::kWritten: result.written.push_back(path); break;
        case ChartOutcome::kUnchanged:
            result.written.push_back(path);
            result.unchanged.push_back(path);
            break;
        case ChartOutcome::kReplaced: result.replaced.push_back(path); break;
        case ChartOutcome::kOlder: result.older.push_back(path); break;
        case ChartOutcome::kCancelled: result.cancelled.push_back(path); break;
        case ChartOutcome::kIncomplete: result.incomplete.push_back({path, reason}); break;
        case ChartOutcome::kSkipped: result.skipped.push_back({path, reason}); break;
        case ChartOutcome::kFailed: result.failed.push_back({path, reason}); break;
    }
    return outcome;
}

ChartProgress FileProgress(const std::vector<std::string>& chartFiles, size_t i) {
    ChartProgress progress;
    progress.index = i + 1;
    progress.total = chartFiles.size();
    progress.path = chartFiles[i];
    return progress;
}

bool GoOnAfter(const ChartProgress& progress, const BatchOptions& options, BatchResult& result) {
    if (!options.afterChart || options.afterChart(progress)) return true;
    result.interrupted = true;
    return false;
}

void AddExchangeSetFile(BatchResult& result, const std::string& path, const std::string& status) {
    result.exchangeSetFiles.push_back({path, status});
    ExchangeSetCounts& counts = result.exchangeSets;
    if (status == kExchangeFileChecked) ++counts.checked;
    if (status == kExchangeFileDamaged) {
        ++counts.checked;
        ++counts.mismatches;
    }
    if (status == kExchangeFileMissing) ++counts.missing;
    if (status == kExchangeFileNotListed) ++counts.notListed;
}

}  // namespace qorvel
