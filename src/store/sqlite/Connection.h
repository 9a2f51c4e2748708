// The SQLite connection of a batch with SpatiaLite initialised on it; both handles are released
// together when the connection closes or its owner goes.
#pragma once

#include <sqlite3.h>

#include <string>

namespace qorvel {

class Connection {
public:
    Connection() = default;
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens (creating it when missing) the database at path, with SpatiaLite and a busy timeout
    // of that many milliseconds; returns SQLite's reason when it cannot, and then holds no connection.
    std::string Open(const std::string& path, int busyTimeoutMilliseconds);
    // Opens the database at path to read it only: a missing file is not created and nothing is
    // written. SpatiaLite's functions are there when asked for. SQLite's reason when it cannot.
    std::string OpenToRead(const std::string& path, bool withSpatialite, int busyTimeoutMilliseconds);
    void Close();

    sqlite3* get() const { return db_; }
    // Handed to SQLite's functions as the plain handle, as every statement of the store is.
    operator sqlite3*() const { return db_; }

private:
    std::string OpenWith(const std::string& path, int flags, bool withSpatialite, int busyTimeoutMilliseconds);

    sqlite3* db_ = nullptr;
    void* spatialiteCache_ = nullptr;
};

// How long a statement waits for a lock another connection holds: long enough for another
// process to write one whole chart, so that two batches into one database take turns.
constexpr int kBusyTimeoutMilliseconds = 60000;

}  // namespace qorvel
