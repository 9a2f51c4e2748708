#include "store/DeferredSpatialIndex.h"

namespace qorvel {

namespace {

// The stored text of a trigger, or empty when the table has no such trigger.
std::string TriggerSql(sqlite3* db, const std::string& name) {
    sqlite3_stmt* statement = nullptr;
    std::string sql;
    if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?", -1, &statement,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
            sql = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
    }
    sqlite3_finalize(statement);
    return sql;
}

int64_t LastRowId(sqlite3* db, const std::string& table) {
    sqlite3_stmt* statement = nullptr;
    int64_t last = 0;
    const std::string sql = "SELECT max(ROWID) FROM \"" + table + "\"";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        last = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return last;
}

}  // namespace

void DeferredSpatialIndex::Defer() {
    // Only inside a transaction: outside one, the triggers would stay dropped between statements.
    if (deferred_ || finished_ || db_ == nullptr || sqlite3_get_autocommit(db_) != 0) return;
    deferred_ = true;
    lastRowBefore_ = LastRowId(db_, table_);
    for (const char* kind : {"gii_", "tmi_"}) {
        const std::string name = kind + table_ + "_Geometry";
        const std::string sql = TriggerSql(db_, name);
        if (sql.empty()) continue;
        const std::string drop = "DROP TRIGGER \"" + name + "\"";
        if (sqlite3_exec(db_, drop.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) continue;
        held_.push_back({name, sql});
        (kind[0] == 'g' ? indexHeld_ : timeHeld_) = true;
    }
}

DeferredSpatialIndex::~DeferredSpatialIndex() { Finish(); }

void DeferredSpatialIndex::Finish() {
    if (finished_) return;
    finished_ = true;
    if (held_.empty()) return;
    if (LastRowId(db_, table_) > lastRowBefore_) {
        const std::string after = std::to_string(lastRowBefore_);
        if (indexHeld_) {
            // The R-tree stores single-precision bounds, rounding minimums down and maximums up:
            // the same entries that the trigger's RTreeAlign makes, in one statement.
            const std::string fill = "INSERT INTO \"idx_" + table_ + "_Geometry\" (pkid, xmin, xmax, ymin, ymax) "
                                     "SELECT ROWID, MbrMinX(Geometry), MbrMaxX(Geometry), MbrMinY(Geometry), "
                                     "MbrMaxY(Geometry) FROM \"" + table_ + "\" WHERE ROWID > " + after +
                                     " AND Geometry IS NOT NULL";
            sqlite3_exec(db_, fill.c_str(), nullptr, nullptr, nullptr);
        }
        if (timeHeld_) {
            const std::string touch =
                "UPDATE geometry_columns_time SET last_insert = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE "
                "Lower(f_table_name) = Lower('" + table_ + "') AND Lower(f_geometry_column) = Lower('Geometry')";
            sqlite3_exec(db_, touch.c_str(), nullptr, nullptr, nullptr);
        }
    }
    for (const HeldTrigger& trigger : held_) sqlite3_exec(db_, trigger.sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace qorvel
