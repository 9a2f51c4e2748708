// Loading one chart file: the cell read with the batch's catalogue, its updates applied, set up,
// and the text files its features name read from beside it.
#pragma once

#include "batch/BatchOptions.h"
#include "catalogue/Catalogue.h"
#include "common/Report.h"
#include "s57/Chart.h"

#include <string>
#include <vector>

namespace qorvel {

// Reads the cell into the chart with the batch's catalogue, then its updates where the batch
// applies them; false, with its line said, when the file held no data set identification: then
// it is no chart and nothing of it is written. The names of the update files applied are added to
// `updatesApplied`.
bool LoadChart(ReportChannel& channel, Chart& chart, const std::string& path, const CodeNames& catalogue,
               const BatchOptions& options, std::vector<std::string>& updatesApplied);

}  // namespace qorvel
