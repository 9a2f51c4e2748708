#include "store/BatchJournal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qorvel {

namespace {

// Runs a pragma and returns the text of its answer (a journal mode reads lower case), or empty.
std::string PragmaText(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        if (text != nullptr) mode = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(statement);
    return mode;
}

}  // namespace

void BatchJournal::UseWriteAheadLog(sqlite3* db) {
    if (tried_ || db == nullptr) return;
    tried_ = true;
    // In-memory and temporary databases have no file to flush.
    const char* file = sqlite3_db_filename(db, "main");
    if (file == nullptr || file[0] == '\0' || sqlite3_get_autocommit(db) == 0) return;
    if (PragmaText(db, "PRAGMA journal_mode") != "delete") return;
    // SQLite may be built to sync less in WAL mode; every commit stays as durable as before.
    const std::string synchronous = PragmaText(db, "PRAGMA synchronous");
    switched_ = PragmaText(db, "PRAGMA journal_mode = WAL") == "wal";
    if (switched_ && !synchronous.empty()) {
        const std::string keep = "PRAGMA synchronous = " + std::to_string(std::atoi(synchronous.c_str()));
        sqlite3_exec(db, keep.c_str(), nullptr, nullptr, nullptr);
    }
}

void BatchJournal::RestoreRollbackJournal(sqlite3* db) {
    if (!switched_ || db == nullptr) return;
    switched_ = false;
    if (PragmaText(db, "PRAGMA journal_mode = DELETE") != "delete") {
        std::printf("[ERROR] Database stays in WAL journal mode: %s\n", sqlite3_errmsg(db));
    }
}

}  // namespace qorvel
