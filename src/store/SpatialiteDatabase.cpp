#include "store/SpatialiteDatabase.h"

#include "store/Statement.h"

#include <spatialite.h>

namespace qorvel {

SpatialiteDatabase::~SpatialiteDatabase() {
    table_.reset();
    EndChartTransaction();
}

namespace {

// SQLite opens any file and reads it only when asked: the schema read tells a file that is no
// database. Any other failure here (a lock held too long) is left to the statements that meet it.
std::string NotADatabase(sqlite3* db) {
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_NOTADB) {
        return std::string();
    }
    return ErrorMessage(db);
}

}  // namespace

std::string SpatialiteDatabase::Open(const std::string& path) {
    // Another database, or this one changed by others since: its registry is looked at anew.
    versionColumnsChecked_ = false;
    registryIndexChecked_ = false;
    duplicateKeyTables_.clear();
    std::string problem = db.Open(path, lockWaitMilliseconds_);
    if (problem.empty()) problem = NotADatabase(db);
    if (!problem.empty()) {
        db.Close();
        Say(*report, "[ERROR] Cannot open database %s: %s\n", path.c_str(), problem.c_str());
        return "cannot open the database " + path + ": " + problem;
    }

    Say(*report, "SQLite version: %s\n", sqlite3_libversion());
    Say(*report, "SpatiaLite version: %s\n", spatialite_version());
    Statement check(db, "SELECT CheckSpatialMetaData()");
    if (check.StepRow() && check.ColumnInt(0) > 0) return std::string();
    check = Statement();
    if (sqlite3_exec(db, "SELECT InitSpatialMetadata(1)", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // A database that cannot be written (a read-only file) still opens: each chart then says its failure.
        Say(*report, "InitSpatialMetadata SQL error: %s\n", ErrorMessage(db).c_str());
    }
    return std::string();
}

void SpatialiteDatabase::BeginChart() {
    table_.reset();
    EndChartTransaction();
    // The journal mode cannot change inside a transaction.
    journal.UseWriteAheadLog(db, *report);
    chart_.Begin(db, "the chart's transaction");
}

bool SpatialiteDatabase::CommitChart() {
    // A table still begun here ended by an exception its own guard has not seen yet.
    table_.reset();
    try {
        return chart_.Commit();
    } catch (const StoreError&) {
        EndChartTransaction();
        throw;
    }
}

void SpatialiteDatabase::RollBackChart() {
    table_.reset();
    EndChartTransaction();
}

void SpatialiteDatabase::EndChartTransaction() {
    if (!chart_.End()) return;
    // The tables and the registry index may have been made in the transaction just undone.
    levelTablesMade_.clear();
    registryIndexChecked_ = false;
    versionColumnsChecked_ = false;
}

void SpatialiteDatabase::BeginTable(const TableDescription& table, int32_t level) {
    table_.reset();
    table_.emplace(*this, table, table.Name(std::to_string(level)));
}

void SpatialiteDatabase::InsertRow(Row row) {
    if (!table_) throw StoreError("", "a row came with no table begun");
    table_->Insert(std::move(row));
}

void SpatialiteDatabase::FinishTable() noexcept {
    if (table_) table_->Keep();
    table_.reset();
}

void SpatialiteDatabase::AbandonTable() noexcept { table_.reset(); }

void SpatialiteDatabase::Close() {
    table_.reset();
    EndChartTransaction();
    journal.RestoreRollbackJournal(db, *report);
    db.Close();
}

}  // namespace qorvel
