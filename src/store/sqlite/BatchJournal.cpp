#include "store/sqlite/BatchJournal.h"

#include "store/sqlite/Statement.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qorvel {

void BatchJournal::UseWriteAheadLog(sqlite3* db, ReportChannel& report) {
    if (tried_ || db == nullptr) return;
    tried_ = true;
    // In-memory and temporary databases have no file to flush.
    const char* file = sqlite3_db_filename(db, "main");
    if (file == nullptr || file[0] == '\0' || sqlite3_get_autocommit(db) == 0) return;
    if (FirstText(db, "PRAGMA journal_mode") != "delete") return;
    // SQLite may be built to sync less in WAL mode; the synchronous setting read here is set again
    // after the switch, so that every commit is as durable as with the rollback journal.
    const std::string synchronous = FirstText(db, "PRAGMA synchronous");
    switched_ = FirstText(db, "PRAGMA journal_mode = WAL") == "wal";
    if (switched_ && !synchronous.empty()) {
        const std::string keep = "PRAGMA synchronous = " + std::to_string(std::atoi(synchronous.c_str()));
        if (sqlite3_exec(db, keep.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            Say(report, "[ERROR] Database keeps its WAL synchronous setting: %s\n", sqlite3_errmsg(db));
        }
    }
}

void BatchJournal::RestoreRollbackJournal(sqlite3* db, ReportChannel& report) {
    if (!switched_ || db == nullptr) return;
    switched_ = false;
    if (FirstText(db, "PRAGMA journal_mode = DELETE") != "delete") {
        Say(report, "[ERROR] Database stays in WAL journal mode: %s\n", sqlite3_errmsg(db));
    }
}

}  // namespace qorvel
