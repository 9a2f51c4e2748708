#include "store/sqlite/Connection.h"


namespace qorvel {

std::string Connection::Open(const std::string& path, int busyTimeoutMilliseconds, ExtensionLoader load) {
    return OpenWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, busyTimeoutMilliseconds, load);
}

std::string Connection::OpenToRead(const std::string& path, int busyTimeoutMilliseconds, ExtensionLoader load) {
    return OpenWith(path, SQLITE_OPEN_READONLY, busyTimeoutMilliseconds, load);
}

std::string Connection::OpenWith(const std::string& path, int flags, int busyTimeoutMilliseconds,
                                 ExtensionLoader load) {
    Close();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::string problem = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return problem;
    }
    db_ = db;
    if (load != nullptr) extension_ = load(db_);
    // After the extension, which may give the connection a busy timeout of its own.
    sqlite3_busy_timeout(db_, busyTimeoutMilliseconds);
    return std::string();
}

void Connection::Close() {
    if (db_ != nullptr) {
        // Statements some SQLite module keeps of its own are finalized with the connection.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    extension_.reset();
}

}  // namespace qorvel
