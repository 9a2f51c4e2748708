// The SQLite connection of a batch, with what its flavour loads into it (SpatiaLite's functions);
// both are released together, the extension after the connection, when it closes or its owner goes.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

namespace qorvel {

// What a flavour loads into a connection: let go of once the connection is closed.
class ConnectionExtension {
public:
    virtual ~ConnectionExtension() = default;
};

// Loads an extension into a just opened connection.
using ExtensionLoader = std::unique_ptr<ConnectionExtension> (*)(sqlite3* db);

class Connection {
public:
    Connection() = default;
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens (creating it when missing) the database at path, with the extension loaded when one is
    // given and a busy timeout of that many milliseconds; returns SQLite's reason when it cannot,
    // and then holds no connection.
    std::string Open(const std::string& path, int busyTimeoutMilliseconds, ExtensionLoader load = nullptr);
    // The same to read the database only: a missing file is not created and nothing is written, not even
    // the -wal and -shm files of a database in WAL mode (opened immutable, unless its log holds pages).
    std::string OpenToRead(const std::string& path, int busyTimeoutMilliseconds, ExtensionLoader load = nullptr);
    void Close();

    sqlite3* get() const { return db_; }
    // Handed to SQLite's functions as the plain handle, as every statement of the store is.
    operator sqlite3*() const { return db_; }

private:
    std::string OpenWith(const std::string& path, int flags, int busyTimeoutMilliseconds, ExtensionLoader load);

    sqlite3* db_ = nullptr;
    std::unique_ptr<ConnectionExtension> extension_;
};

// How long a statement waits for a lock another connection holds: long enough for another
// process to write one whole chart, so that two batches into one database take turns.
constexpr int kBusyTimeoutMilliseconds = 60000;

}  // namespace qorvel
