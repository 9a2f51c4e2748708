// The batch on two threads: the next chart file read, set up and portrayed on a preparing thread
// while the current one is written, with the rows, lines and result of one thread.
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

// The next chart is read, set up and portrayed on a second thread while this one writes the
// current chart; at most one prepared chart waits. The database and the channel stay on this
// thread, which says each prepared chart's lines and inserts its rows as ConvertOneAtATime would.
void ConvertWhilePreparingNext(ReportChannel& channel, ChartStore& database, const std::vector<std::string>& chartFiles,
                               const CodeNames& catalogue, const ExchangeSets& sets, const BatchOptions& options,
                               const ChartWriting& writing, BatchResult& result);

}  // namespace qorvel
