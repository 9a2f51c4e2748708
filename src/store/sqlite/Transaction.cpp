#include "store/sqlite/Transaction.h"

#include "store/sqlite/Statement.h"
#include "tables/StoreError.h"

namespace qorvel {

namespace {

// SQLite rolls a transaction back by itself after some failures (a full disk, a lock it could
// not get at commit); rolling back again would only fail.
bool InTransaction(sqlite3* db) { return db != nullptr && sqlite3_get_autocommit(db) == 0; }

// The savepoint name of every writer: they nest, never overlap.
constexpr char kSavepointName[] = "qorvel_writer";

}  // namespace

Transaction::Transaction(sqlite3* db, const std::string& what) : db_(db), what_(what) {
    ExecuteChecked(db_, "BEGIN IMMEDIATE", what_);
}

Transaction::~Transaction() { RollBack(); }

void Transaction::Commit() {
    if (!open_) throw StoreError(what_, "the transaction has already ended");
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string message = ErrorMessage(db_);
        RollBack();
        throw StoreError(what_, message);
    }
    open_ = false;
}

void Transaction::RollBack() {
    if (!open_) return;
    open_ = false;
    if (InTransaction(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Savepoint::Savepoint(sqlite3* db, std::string table) : db_(db), table_(std::move(table)) {
    ExecuteChecked(db_, std::string("SAVEPOINT ") + kSavepointName, table_);
}

Savepoint::~Savepoint() { RollBack(); }

void Savepoint::Release() {
    if (!open_) throw StoreError(table_, "the savepoint has already ended");
    if (sqlite3_exec(db_, (std::string("RELEASE ") + kSavepointName).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string message = ErrorMessage(db_);
        RollBack();
        throw StoreError(table_, message);
    }
    open_ = false;
}

void Savepoint::RollBack() {
    if (!open_) return;
    open_ = false;
    if (!InTransaction(db_)) return;
    const std::string name = kSavepointName;
    sqlite3_exec(db_, ("ROLLBACK TO " + name + "; RELEASE " + name).c_str(), nullptr, nullptr, nullptr);
}

}  // namespace qorvel
