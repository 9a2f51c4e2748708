#include "batch/ChartOutcome.h"

namespace qorvel {

const char* ChartOutcomeName(ChartOutcome outcome) {
    switch (outcome) {
        case ChartOutcome::kWritten: return "written";
        case ChartOutcome::kUnchanged: return "unchanged";
        case ChartOutcome::kReplaced: return "replaced";
        case ChartOutcome::kOlder: return "older";
        case ChartOutcome::kCancelled: return "cancelled";
        case ChartOutcome::kIncomplete: return "incomplete";
        case ChartOutcome::kSkipped: return "skipped";
        case ChartOutcome::kFailed: return "failed";
    }
    return "failed";
}

bool RowsChanged(ChartOutcome outcome) {
    return outcome == ChartOutcome::kWritten || outcome == ChartOutcome::kReplaced ||
           outcome == ChartOutcome::kCancelled;
}

}  // namespace qorvel
