// One prepared statement, finalized when its owner goes.
#pragma once

#include "tables/StoreError.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace qorvel {

// SQLite's message for the connection's last failure; never empty, also without a connection.
std::string ErrorMessage(sqlite3* db);

class Statement {
public:
    Statement() = default;
    // Prepares sql on db; Prepared() tells whether that worked (the reason is then ErrorMessage(db)).
    Statement(sqlite3* db, const std::string& sql);
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(Statement&& other) noexcept : statement_(other.statement_) { other.statement_ = nullptr; }
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Prepared() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }

    void BindText(int index, const std::string& value);
    void BindInt(int index, int64_t value);
    void BindNull(int index);
    // Steps once: true when a row came back; false when the statement is done or failed, or was
    // never prepared.
    bool StepRow();
    // Steps once, reporting a failure as a StoreError naming the table: true when a row came back.
    bool StepChecked(const std::string& table);
    int64_t ColumnInt(int column) const { return sqlite3_column_int64(statement_, column); }
    // The column's value as text; empty for NULL.
    std::string ColumnText(int column) const;
    // Whether the column's value is stored as an integer.
    bool ColumnIsInteger(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_INTEGER; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// Prepares sql, or throws a StoreError naming the table with SQLite's message.
Statement PrepareChecked(sqlite3* db, const std::string& sql, const std::string& table);

// Runs sql (one or more statements without results to read), or throws a StoreError naming the table.
void ExecuteChecked(sqlite3* db, const std::string& sql, const std::string& table);

// Runs sql once: column 0 of the first row as text; empty when there is no row, no value or the
// statement fails.
std::string FirstText(sqlite3* db, const char* sql);

}  // namespace qorvel
