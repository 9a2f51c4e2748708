#include "store/DBHandler_Spatialite.h"

#include <spatialite.h>

#include <cstdio>

namespace qorvel {

void DBHandler_Spatialite::OpenDatabase(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // The batch goes on: every later statement fails and reports on its own.
        std::printf("[ERROR] Cannot open database %s: %s\n", path.c_str(),
                    db != nullptr ? sqlite3_errmsg(db) : "out of memory");
    }
    splCache = spatialite_alloc_connection();
    spatialite_init_ex(db, splCache, 0);

    std::printf("SQLite version: %s\n", sqlite3_libversion());
    std::printf("SpatiaLite version: %s\n", spatialite_version());

    int metadataState = 0;
    sqlite3_prepare_v2(db, "SELECT CheckSpatialMetaData()", -1, &stmt, nullptr);
    if (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) metadataState = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    stmt = nullptr;

    if (metadataState > 0) return;
    if (sqlite3_exec(db, "SELECT InitSpatialMetadata(1)", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::printf("InitSpatialMetadata SQL error: %s\n", sqlite3_errmsg(db));
    }
}

void DBHandler_Spatialite::ProcessAreaCustomize() {
    ProcessAreaDEPARE();
    ProcessAreaLNDARE();
    ProcessAreaDRGARE();
    ProcessAreaOBSTRN();
}

void DBHandler_Spatialite::CloseDatabase() {
    journal.RestoreRollbackJournal(db);
    sqlite3_close(db);
    db = nullptr;
    spatialite_cleanup_ex(splCache);
    splCache = nullptr;
}

}  // namespace qorvel
