// What a batch tells of its chart files: after each one its progress, at the end its result.
#pragma once

#include "batch/ChartOutcome.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorvel {

// A chart file and why it is where it is in the batch's result.
struct ChartNote {
    std::string path;
    std::string reason;
};

// A file an exchange set's catalogue lists, or a cell it does not, and what the batch found: one of
// the kExchangeFile... texts.
struct ExchangeSetFile {
    std::string path;
    std::string status;
};

inline constexpr const char* kExchangeFileChecked = "CRC checked";
inline constexpr const char* kExchangeFileDamaged = "CRC mismatch";
inline constexpr const char* kExchangeFileMissing = "missing";
inline constexpr const char* kExchangeFileNotListed = "not listed";
inline constexpr const char* kExchangeFileRefused = "refused";
inline constexpr const char* kExchangeCatalogueUnreadable = "catalogue unreadable";

// What the batch found of the exchange sets its cells came from; all zero without catalogues.
struct ExchangeSetCounts {
    size_t catalogues = 0;  // catalogues read
    size_t listed = 0;      // entries of those catalogues
    size_t checked = 0;     // files whose CRC was computed before loading, mismatches among them
    size_t mismatches = 0;
    size_t missing = 0;
    size_t notListed = 0;   // cells and update files found in a set whose catalogue does not list them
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
    std::vector<ChartNote> failed;        // a statement failed (rolled back), or a file is damaged: nothing of it stays
    // The update files applied to the charts whose rows were written, replaced or deleted, by file
    // name, in order.
    std::vector<std::string> updatesApplied;
    // The exchange sets: counts, and each file named by a catalogue check in the order met.
    ExchangeSetCounts exchangeSets;
    std::vector<ExchangeSetFile> exchangeSetFiles;
    std::string stopped;                  // why the batch converted nothing at all, else empty
    bool interrupted = false;             // the caller stopped the batch after a chart: later files untouched
};

// Files the chart file in the list of its outcome (an unchanged chart among the written too);
// the reason goes with it in the lists that keep one (incomplete, skipped, failed). Returns the
// outcome.
ChartOutcome AddToResult(BatchResult& result, ChartOutcome outcome, const std::string& path,
                         const std::string& reason = std::string());

// Adds the file to the exchange-set entries and counts it by its status.
void AddExchangeSetFile(BatchResult& result, const std::string& path, const std::string& status);

// What the driver tells after each chart file it read.
struct ChartProgress {
    size_t index = 0;  // 1 for the first file read
    size_t total = 0;  // the files the batch reads
    std::string path;
    ChartOutcome outcome = ChartOutcome::kSkipped;
    uint64_t rows = 0;  // rows handed to the database for it
    // With a log file: the lines said for it that are no "[DEBUG]" notes, without their ends.
    std::vector<std::string> notices;
};

// The progress of the batch's i-th file before it is read.
ChartProgress FileProgress(const std::vector<std::string>& chartFiles, size_t i);

}  // namespace qorvel
