// What became of one chart file of a batch.
#pragma once

namespace qorvel {

// Each chart file of a batch ends in exactly one outcome; the batch's result keeps a list for each
// but `unchanged`, whose charts are among the written.
enum class ChartOutcome {
    kWritten,     // in the database whole, new or the registered version again
    kUnchanged,   // written, and the database held its version already
    kReplaced,    // a newer version: the chart's old rows deleted, its rows written anew
    kOlder,       // older than the version the database holds: nothing written
    kCancelled,   // edition 0: the chart's rows deleted, nothing written
    kIncomplete,  // kept with the rows written before an error in a writer
    kSkipped,     // no chart: unreadable, or not a cell
    kFailed,      // a statement failed: rolled back, nothing of it stays
};

// The outcome's name as callers read it: "written", "unchanged", "replaced", "older",
// "cancelled", "incomplete", "skipped" or "failed".
const char* ChartOutcomeName(ChartOutcome outcome);

// Whether the chart's rows in the database changed: only then do its update files count as applied.
bool RowsChanged(ChartOutcome outcome);

}  // namespace qorvel
