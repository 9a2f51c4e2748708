// A table's spatial index filled in one pass at the end of a writer instead of row by row.
#pragma once

#include "store/spatialite/InsertTriggers.h"
#include "store/sqlite/TableWriter.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace qorvel {

// Inside an open transaction, Defer switches the connection's triggers off, so that SpatiaLite's
// per-row triggers of a geometry table (R-tree entry, last-insert time, geometry constraint) do
// not run for each row; Finish switches them back on, adds the index entries of every row
// inserted meanwhile (the same single-precision bounds as the trigger's) and sets the time once.
// Nothing is stored by the switch itself: a crash before COMMIT leaves the table and its index as
// they were, and the schema is never touched. A table with any trigger other than SpatiaLite's
// own for inserts keeps its triggers, and a blob that the constraint trigger might refuse brings
// the triggers back before its row (Admits), so the rows and their errors stay what they were.
class DeferredSpatialIndex final : public SpatialIndexKeeper {
public:
    DeferredSpatialIndex(sqlite3* db, std::string table, InsertTriggerCache& triggerCache)
        : db_(db), table_(std::move(table)), triggerCache_(triggerCache) {}
    ~DeferredSpatialIndex() override;
    DeferredSpatialIndex(const DeferredSpatialIndex&) = delete;
    DeferredSpatialIndex& operator=(const DeferredSpatialIndex&) = delete;

    // Holds back the triggers from here on; does nothing outside a transaction or a second time.
    void Defer() override;
    bool Deferred() const { return deferred_ && !finished_; }
    // Whether the constraint trigger would surely accept the blob (NULL included): the column's
    // exact geometry type and SRID in a well-formed header.
    bool Admits(const std::string& blob) const;
    // A blob the geometry constraint might refuse goes through the triggers: the statement
    // prepares itself anew with them.
    void BeforeRow(const std::string& blob) override {
        if (Deferred() && !Admits(blob)) Finish();
    }
    // To be called after each row that the statement inserted.
    void RowInserted() override;
    // Triggers back on; the index entries and time of the rows inserted since Defer. Runs once.
    void Finish() override;
    // Why Finish could not stand in for the triggers (empty when it could). The rows it failed
    // for must not be committed: the per-row triggers would have refused them.
    const std::string& Failure() const override { return failure_; }

private:
    void Run(const std::string& sql);

    sqlite3* db_;
    std::string table_;
    InsertTriggerCache& triggerCache_;
    InsertTriggers triggers_;
    AlignedBound boundForm_ = AlignedBound::kUnknown;
    int triggersWereOn_ = 1;
    int64_t firstRowInserted_ = 0;
    bool anyRowInserted_ = false;
    bool deferred_ = false;
    bool finished_ = false;
    std::string failure_;
};

}  // namespace qorvel
