#include "store/spatialite/SpatialiteDatabase.h"

#include "store/spatialite/Statement.h"
#include "store/spatialite/TableWriter.h"
#include "store/spatialite/Transaction.h"

#include <spatialite.h>

namespace qorvel {

SpatialiteDatabase::~SpatialiteDatabase() { EndChartWork(); }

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

std::unique_ptr<ChartTransaction> SpatialiteDatabase::BeginTransaction() {
    // The journal mode cannot change inside a transaction.
    journal.UseWriteAheadLog(db, *report);
    return std::make_unique<OwnedTransaction<Transaction>>(db, "the chart's transaction");
}

void SpatialiteDatabase::ForgetChartState() {
    levelTablesMade_.clear();
    registryIndexChecked_ = false;
    versionColumnsChecked_ = false;
}

std::unique_ptr<TableFill> SpatialiteDatabase::FillTable(const TableDescription& table, int32_t level, bool) {
    // The insert-if-absent statement is as cheap as a plain insert behind the unique key index.
    return std::make_unique<TableWriter>(*this, table, table.Name(std::to_string(level)));
}

void SpatialiteDatabase::CloseDatabase() {
    journal.RestoreRollbackJournal(db, *report);
    db.Close();
}

}  // namespace qorvel
