// Update files (CELL.001, CELL.002, ...) applied in order to a loaded base cell, before its set-up.
#pragma once

#include "common/Report.h"
#include "s57/Chart.h"

#include <string>
#include <vector>

namespace qorvel {

// The update files found beside a base cell: CELL.001 onwards, in order, up to the first
// missing number. `missing` names that file when a later one exists (a gap in the sequence);
// it is empty when the sequence simply ends.
struct UpdateFiles {
    std::vector<std::string> paths;
    std::string missing;
};
UpdateFiles ListUpdateFiles(const std::string& basePath);

struct UpdateResult {
    std::vector<std::string> applied;  // file names, in the order applied
    std::string stopReason;            // empty when every file given was applied
    bool cancelled = false;            // an update of edition 0 withdrew the cell
};

// Applies the update files in order to a chart loaded by S57Load and not yet set up. A file
// applies whole or not at all: the first file that cannot be applied is discarded with every
// later one, the chart stays as the last good file left it, and one line names the file, the
// record and the reason. A feature record inserted without FOID is left out as a base cell
// leaves it out, with one line, and the rest of its file applies. The chart's DSID takes edition,
// update number and dates from the last file applied. An update whose DSID field says edition 0
// cancels the cell, whatever else it holds: nothing after it is applied.
UpdateResult ApplyUpdates(Chart& chart, const std::vector<std::string>& paths, ReportChannel& report);

// Lists the update files beside basePath and applies them; a gap in the sequence stops there,
// with a line naming the missing file.
UpdateResult ApplyUpdatesBeside(Chart& chart, const std::string& basePath, ReportChannel& report);

}  // namespace qorvel
