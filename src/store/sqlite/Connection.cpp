#include "store/sqlite/Connection.h"

#include <spatialite.h>

namespace qorvel {

std::string Connection::Open(const std::string& path, int busyTimeoutMilliseconds) {
    return OpenWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, true, busyTimeoutMilliseconds);
}

std::string Connection::OpenToRead(const std::string& path, bool withSpatialite, int busyTimeoutMilliseconds) {
    return OpenWith(path, SQLITE_OPEN_READONLY, withSpatialite, busyTimeoutMilliseconds);
}

std::string Connection::OpenWith(const std::string& path, int flags, bool withSpatialite,
                                 int busyTimeoutMilliseconds) {
    Close();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::string problem = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return problem;
    }
    db_ = db;
    if (withSpatialite) {
        spatialiteCache_ = spatialite_alloc_connection();
        spatialite_init_ex(db_, spatialiteCache_, 0);
    }
    // After SpatiaLite's set-up, which gives the connection a busy timeout of its own.
    sqlite3_busy_timeout(db_, busyTimeoutMilliseconds);
    return std::string();
}

void Connection::Close() {
    if (db_ != nullptr) {
        // Statements some SQLite module keeps of its own are finalized with the connection.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    if (spatialiteCache_ != nullptr) {
        spatialite_cleanup_ex(spatialiteCache_);
        spatialiteCache_ = nullptr;
    }
}

}  // namespace qorvel
