// A table's spatial index filled in one pass at the end of a writer instead of row by row.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qorvel {

// Inside an open transaction, Defer holds back the per-row triggers of a geometry column that
// keep its R-tree and its last-insert time up to date, and Finish adds the index entries of every
// row inserted meanwhile (the same single-precision bounds as the trigger's), sets the time once
// and restores the triggers from their stored text. All of it belongs to the caller's
// transaction: a crash before COMMIT leaves the table, its index and its triggers as they were.
// Dropping and restoring triggers costs a few schema changes, so callers defer only once a
// writer has shown that it writes many rows.
class DeferredSpatialIndex {
public:
    DeferredSpatialIndex(sqlite3* db, std::string table) : db_(db), table_(std::move(table)) {}
    ~DeferredSpatialIndex();
    DeferredSpatialIndex(const DeferredSpatialIndex&) = delete;
    DeferredSpatialIndex& operator=(const DeferredSpatialIndex&) = delete;

    // Holds back the triggers from here on; does nothing outside a transaction or a second time.
    void Defer();
    // Adds the index entries of the rows inserted since Defer and restores the triggers; runs once.
    void Finish();

private:
    struct HeldTrigger {
        std::string name;
        std::string sql;
    };

    sqlite3* db_;
    std::string table_;
    int64_t lastRowBefore_ = 0;
    bool indexHeld_ = false;
    bool timeHeld_ = false;
    std::vector<HeldTrigger> held_;
    bool deferred_ = false;
    bool finished_ = false;
};

}  // namespace qorvel
