// The chart files a batch reads: which files, and whether each can be read as a cell.
#pragma once

#include "batch/BatchOptions.h"
#include "common/Report.h"

#include <string>
#include <vector>

namespace qorvel {

// The reason a batch gives for an encrypted cell it skips.
inline constexpr const char* kEncryptedCellReason =
    "is encrypted (S-63): decrypt it with the data provider's tools first";

// Says why the path is not processed and returns that reason, or an empty text when the path
// names a readable regular file that is no encrypted cell (whose updates are then not read
// either). Asked of stat before any open: opening a FIFO waits for a writer.
std::string UnreadableChartFile(ReportChannel& channel, const std::string& path);

// The chart files a batch reads: with updates applied, an update file (CELL.001, ...) stands for
// its base cell CELL.000 beside it, which is read once, where it first comes; otherwise the files
// as given.
std::vector<std::string> ChartFilesToRead(const std::vector<std::string>& chartFiles, const BatchOptions& options);

}  // namespace qorvel
