// A statement of the store that failed: the table it was for and the database's message. When one
// reaches the batch driver, the chart being written is rolled back whole.
#pragma once

#include "common/Error.h"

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

}  // namespace qorvel
