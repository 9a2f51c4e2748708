#include "store/BatchJournal.h"

#include <cstdio>
#include <string>

namespace qorvel {

namespace {

// Runs a journal_mode pragma and returns the mode it reports, lower case, or empty on failure.
std::string JournalMode(sqlite3* db, const char* sql) {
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
    if (JournalMode(db, "PRAGMA journal_mode") != "delete") return;
    switched_ = JournalMode(db, "PRAGMA journal_mode = WAL") == "wal";
}

void BatchJournal::RestoreRollbackJournal(sqlite3* db) {
    if (!switched_ || db == nullptr) return;
    switched_ = false;
    if (JournalMode(db, "PRAGMA journal_mode = DELETE") != "delete") {
        std::printf("[ERROR] Database stays in WAL journal mode: %s\n", sqlite3_errmsg(db));
    }
}

}  // namespace qorvel
