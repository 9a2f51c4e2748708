#include "store/TableWriter.h"

#include <cstdio>

namespace qorvel {

namespace {

// About where holding the triggers back (some schema changes) starts to cost less than the per-row
// trigger work it saves.
constexpr int64_t kRowsBeforeDeferringIndex = 64;

}  // namespace

std::string LevelTableName(const DBHandler_Spatialite& handler, const std::string& prefix) {
    return prefix + std::to_string(handler.chart->level);
}

TableWriter::TableWriter(DBHandler_Spatialite& handler, const std::string& tablePrefix, const char* columnPiece,
                         const char* keyTail)
    : handler_(handler), spatialIndex_(handler.db, LevelTableName(handler, tablePrefix)) {
    const std::string table = LevelTableName(handler, tablePrefix);
    sqlite3_exec(handler_.db, "BEGIN", nullptr, nullptr, nullptr);
    const std::string sql =
        "INSERT INTO " + table + columnPiece + table + " WHERE CHARTID = " + handler_.chartUidText + keyTail;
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
    sqlite3_exec(handler_.db, "COMMIT", nullptr, nullptr, nullptr);
}

void TableWriter::ExpectRows(int64_t rows) {
    if (rows >= kRowsBeforeDeferringIndex) spatialIndex_.Defer();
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
    if (!blob.empty()) sqlite3_bind_blob(handler_.stmt, index, blob.data(), blob.size(), SQLITE_STATIC);
}

void TableWriter::Step() {
    const int result = sqlite3_step(handler_.stmt);
    if (result != SQLITE_ROW && result != SQLITE_DONE) std::printf("sqlite3_step() error: %s\n", sqlite3_errmsg(handler_.db));
    // A writer of many rows fills its spatial index in one pass at the end (the insert statement
    // prepares itself anew after the triggers change); a short one keeps the per-row triggers.
    // This catches the writers that offered more rows than they expected.
    if (result == SQLITE_DONE && sqlite3_changes(handler_.db) > 0 && ++rowsInserted_ == kRowsBeforeDeferringIndex) {
        spatialIndex_.Defer();
    }
}

}  // namespace qorvel
