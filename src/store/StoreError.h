// A statement of the store that failed: the table it was for and SQLite's message. When one
// reaches the batch driver, the chart being written is rolled back whole.
#pragma once

#include "common/Error.h"

#include <sqlite3.h>

#include <string>

namespace qorvel {

class StoreError : public Error {
public:
    StoreError(std::string table, std::string message)
        : Error(table + ": " + message), table_(std::move(table)), message_(std::move(message)) {}

    const std::string& Table() const { return table_; }
    const std::string& Message() const { return message_; }

private:
    std::string table_;
    std::string message_;
};

// SQLite's message for the connection's last failure; never empty, also without a connection.
std::string ErrorMessage(sqlite3* db);

}  // namespace qorvel
