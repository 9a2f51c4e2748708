// The batch on one thread: each chart file read, set up, portrayed and written before the next.
#pragma once

#include "batch/BatchOptions.h"
#include "batch/BatchResult.h"
#include "batch/ChartWriting.h"
#include "batch/ExchangeSets.h"
#include "catalogue/Catalogue.h"
#include "common/Report.h"
#include "store/ChartStore.h"

#include <string>
#include <vector>

namespace qorvel {

// Converts the chart files in order into the open database, filing each in the result and
// telling the caller after each; stops early when the caller says so.
void ConvertOneAtATime(ReportChannel& channel, ChartStore& database, const std::vector<std::string>& chartFiles,
                       const CodeNames& catalogue, const ExchangeSets& sets, const BatchOptions& options,
                       const ChartWriting& writing, BatchResult& result);

}  // namespace qorvel
