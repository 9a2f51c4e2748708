#include "store/TableWriter.h"

#include "store/TableCatalogue.h"

namespace qorvel {

std::string LevelTableName(const DBHandler_Spatialite& handler, const std::string& prefix) {
    return prefix + std::to_string(handler.chart->level);
}

namespace {

// The failure an earlier writer noted is the chart's first; it is thrown before anything else.
const std::string& NoFailureNoted(DBHandler_Spatialite& handler, const std::string& table) {
    handler.ThrowNotedFailure();
    return table;
}

}  // namespace

TableWriter::TableWriter(DBHandler_Spatialite& handler, const std::string& tablePrefix)
    : handler_(handler),
      table_(LevelTableName(handler, tablePrefix)),
      savepoint_(handler.db, NoFailureNoted(handler, table_)),
      spatialIndex_(handler.db, table_, handler.insertTriggers) {
    // Before preparing, so that the statement is compiled without the per-row triggers.
    spatialIndex_.Defer();
    statement_ = Statement(handler_.db, InsertStatement(DescribedTable(tablePrefix), table_, handler_.chartUidText));
    if (!statement_.Prepared()) Fail();
}

TableWriter::~TableWriter() {
    statement_ = Statement();
    // Always: the triggers are the connection's, and the next writer needs them back.
    spatialIndex_.Finish();
    if (failed_) return;
    if (!spatialIndex_.Failure().empty()) {
        // Kept, these rows would stand without their index entries.
        handler_.NoteFailure(StoreError(table_, "spatial index: " + spatialIndex_.Failure()));
        return;
    }
    try {
        savepoint_.Release();
    } catch (const StoreError& error) {
        handler_.NoteFailure(error);
    }
}

void TableWriter::Fail() {
    failed_ = true;
    throw StoreError(table_, ErrorMessage(handler_.db));
}

void TableWriter::NewRow() {
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
}

void TableWriter::BindInt(int index, int64_t value) { sqlite3_bind_int64(statement_.get(), index, value); }

void TableWriter::BindDouble(int index, double value) { sqlite3_bind_double(statement_.get(), index, value); }

void TableWriter::BindText(int index, const std::string& value) {
    sqlite3_bind_text(statement_.get(), index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

void TableWriter::BindGeometry(int index, const GeometryBlob& blob) {
    // A blob the geometry constraint might refuse goes through the triggers, as every row did
    // before: the statement prepares itself anew with them.
    if (spatialIndex_.Deferred() && !spatialIndex_.Admits(blob)) spatialIndex_.Finish();
    if (!blob.empty()) sqlite3_bind_blob(statement_.get(), index, blob.data(), blob.size(), SQLITE_STATIC);
}

void TableWriter::Step() {
    const int result = sqlite3_step(statement_.get());
    if (result != SQLITE_ROW && result != SQLITE_DONE) Fail();
    if (result == SQLITE_DONE && sqlite3_changes(handler_.db) > 0) spatialIndex_.RowInserted();
}

}  // namespace qorvel
