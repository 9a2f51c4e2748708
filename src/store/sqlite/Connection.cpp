#include "store/sqlite/Connection.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qorvel {

namespace {

// A database's write-ahead log that holds pages: a batch at work, or one that was interrupted. Its
// pages must be read with the database, through SQLite's shared memory file beside it.
bool LogHoldsPages(const std::string& path) {
    std::error_code error;
    const std::filesystem::path log(path + "-wal");
    return std::filesystem::is_regular_file(log, error) && std::filesystem::file_size(log, error) > 0 && !error;
}

bool FolderIsReadOnly(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    return access(folder.c_str(), W_OK) != 0;
}

// The file format's write version (offset 18 of the header) is 2 for a database in WAL mode.
bool InWalMode(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char header[20] = {};
    return file.read(header, sizeof header) && header[18] == 2;
}

// The path as a URI SQLite reads: the bytes that would end or escape the path percent-encoded, and an
// absolute path after an empty authority, so that one starting with two slashes is no host's name.
std::string FileUri(const std::string& path) {
    std::string uri = !path.empty() && path.front() == '/' ? "file://" : "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri;
}

}  // namespace

std::string Connection::Open(const std::string& path, int busyTimeoutMilliseconds, ExtensionLoader load) {
    return OpenWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, busyTimeoutMilliseconds, load);
}

std::string Connection::OpenToRead(const std::string& path, int busyTimeoutMilliseconds, ExtensionLoader load) {
    // Without a log to read, the database is opened immutable where SQLite could otherwise not read it
    // (a read-only folder, where it cannot make the shared memory file) or would make -wal and -shm
    // files beside a database in WAL mode and leave them.
    const bool immutable = !LogHoldsPages(path) && (FolderIsReadOnly(path) || InWalMode(path));
    if (!immutable) return OpenWith(path, SQLITE_OPEN_READONLY, busyTimeoutMilliseconds, load);
    return OpenWith(FileUri(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, busyTimeoutMilliseconds,
                    load);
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
