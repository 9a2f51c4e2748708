// Which edition of a cell, and which of its updates, a chart holds, as its data set
// identification gives them; what else the registry keeps of the chart; and what registering
// that version asks of the database.
#pragma once

#include "tables/TableCatalogue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qorvel {

class Chart;
struct DSID;

struct ChartVersion {
    // Empty when the text is not a whole number of at most nine digits: such a version is
    // unknown, and a chart of unknown version never replaces or is refused (insert-if-absent).
    std::optional<int32_t> edtn;
    std::optional<int32_t> updn;
    std::string isdt;
    std::string uadt;

    bool Known() const { return edtn.has_value() && updn.has_value(); }
    // Edition 0 is the producer's cancellation of the cell.
    bool Cancelled() const { return edtn.has_value() && *edtn == 0; }
};

// The version of the data set identification, numbers read from its texts.
ChartVersion VersionOf(const DSID& dsid);

// A whole number of one to nine digits, nothing around it; empty otherwise.
std::optional<int32_t> WholeNumber(const std::string& text);

// What the registry keeps of a chart beside its name, set when the chart is registered and again
// when a newer version replaces it.
struct ChartFacts {
    // The compilation scale denominator (DSPM CSCL).
    int32_t scale = 0;
    int32_t level = 0;
    // The usage band (DSID INTU): 1 overview, 2 general, 3 coastal, 4 approach, 5 harbour,
    // 6 berthing; empty when the cell gives none of these.
    std::optional<int32_t> band;
    ChartVersion version;
};

// The usage band an INTU value names; empty for any value but 1 to 6 (0 where a cell leaves it out).
std::optional<int32_t> UsageBand(int32_t intu);

// The registered facts of a loaded chart: its scale and band, its level, its version.
ChartFacts FactsOf(const Chart& chart);

// What registering a chart found, and so what the driver is to do with its rows.
enum class ChartAction {
    kWrite,      // a chart new to the database: write its rows
    kReplace,    // newer than the registered one, or that one's version unknown: its rows were
                 // deleted, write them anew
    kUnchanged,  // the registered version again (or a version unknown): insert-if-absent, adds nothing
    kOlder,      // older than the registered one: nothing is written
    kCancelled,  // edition 0: its rows were deleted, nothing is written
};

struct ChartRegistration {
    int32_t chartUid = -1;
    ChartAction action = ChartAction::kWrite;
    // The version the registry held before this chart came; unknown for a new chart.
    ChartVersion held;
};

// The action for a chart of this version whose name the registry holds with `held`.
ChartAction ActionFor(const ChartVersion& held, const ChartVersion& arriving);

// The same for a batch of the kind: the registered version is the level tables', so a tiled batch
// writes the tile pieces of an unchanged chart that holds none yet (holdsTilePieces, asked only then).
template <class HoldsTilePieces>
ChartAction ActionForBatch(const ChartVersion& held, const ChartVersion& arriving, TableKind batchKind,
                           HoldsTilePieces holdsTilePieces) {
    const ChartAction action = ActionFor(held, arriving);
    if (action == ChartAction::kUnchanged && batchKind == TableKind::kTiled && !holdsTilePieces()) {
        return ChartAction::kWrite;
    }
    return action;
}

// "edition E update U", with "?" for a number not known.
std::string VersionText(const ChartVersion& version);

}  // namespace qorvel
