#include "store/TableWriter.h"

#include <cstdio>

namespace qorvel {

std::string LevelTableName(const DBHandler_Spatialite& handler, const std::string& prefix) {
    return prefix + std::to_string(handler.chart->level);
}

TableWriter::TableWriter(DBHandler_Spatialite& handler, const std::string& tablePrefix, const char* columnPiece,
                         const char* keyTail)
    : handler_(handler),
      table_(LevelTableName(handler, tablePrefix)),
      spatialIndex_(handler.db, table_, handler.insertTriggers) {
    sqlite3_exec(handler_.db, "BEGIN", nullptr, nullptr, nullptr);
    // Before preparing, so that the statement is compiled without the per-row triggers.
    spatialIndex_.Defer();
    const std::string sql =
        "INSERT INTO " + table_ + columnPiece + table_ + " WHERE CHARTID = " + handler_.chartUidText + keyTail;
    if (sqlite3_prepare_v2(handler_.db, sql.c_str(), static_cast<int>(sql.size()), &handler_.stmt, nullptr) !=
        SQLITE_OK) {
        std::printf("INSERT SQL error: %s\n", sqlite3_errmsg(handler_.db));
        sqlite3_finalize(handler_.stmt);
        handler_.stmt = nullptr;
    }
}

TableWriter::~TableWriter() {
    sqlite3_finalize(handler_.stmt);
    handler_.stmt = nullptr;
    spatialIndex_.Finish();
    if (!spatialIndex_.Failure().empty()) {
        // Committed, these rows would stand without their index entries.
        std::printf("Spatial index SQL error, rows of %s not kept: %s\n", table_.c_str(),
                    spatialIndex_.Failure().c_str());
        sqlite3_exec(handler_.db, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    sqlite3_exec(handler_.db, "COMMIT", nullptr, nullptr, nullptr);
}

void TableWriter::NewRow() {
    sqlite3_reset(handler_.stmt);
    sqlite3_clear_bindings(handler_.stmt);
}

void TableWriter::BindInt(int index, int64_t value) { sqlite3_bind_int64(handler_.stmt, index, value); }

void TableWriter::BindDouble(int index, double value) { sqlite3_bind_double(handler_.stmt, index, value); }

void TableWriter::BindText(int index, const std::string& value) {
    sqlite3_bind_text(handler_.stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

void TableWriter::BindGeometry(int index, const GeometryBlob& blob) {
    // A blob the geometry constraint might refuse goes through the triggers, as every row did
    // before: the statement prepares itself anew with them.
    if (spatialIndex_.Deferred() && !spatialIndex_.Admits(blob)) spatialIndex_.Finish();
    if (!blob.empty()) sqlite3_bind_blob(handler_.stmt, index, blob.data(), blob.size(), SQLITE_STATIC);
}

void TableWriter::Step() {
    const int result = sqlite3_step(handler_.stmt);
    if (result != SQLITE_ROW && result != SQLITE_DONE) std::printf("sqlite3_step() error: %s\n", sqlite3_errmsg(handler_.db));
    if (result == SQLITE_DONE && sqlite3_changes(handler_.db) > 0) spatialIndex_.RowInserted();
}

}  // namespace qorvel
