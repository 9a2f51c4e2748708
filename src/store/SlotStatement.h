// One statement prepared into the handler's single slot, finalized when it goes out of scope.
#pragma once

#include <sqlite3.h>

#include <string>

namespace qorvel {

class SlotStatement {
public:
    // Prepares sql into slot; on failure prints failureFormat (one %s: SQLite's message),
    // when one is given, and leaves an empty slot, whose step yields no row.
    SlotStatement(sqlite3* db, sqlite3_stmt*& slot, const std::string& sql, const char* failureFormat = nullptr);
    ~SlotStatement();
    SlotStatement(const SlotStatement&) = delete;
    SlotStatement& operator=(const SlotStatement&) = delete;

    sqlite3_stmt* get() const { return slot_; }
    // Steps once; true when a row came back.
    bool StepRow();
    // Column 0 of the row as an integer.
    int64_t Column0() const { return sqlite3_column_int64(slot_, 0); }

private:
    sqlite3_stmt*& slot_;
};

// Runs sql once on a statement of its own: column 0 of the first row as text, empty when there is
// no row, no value or the statement fails.
std::string FirstText(sqlite3* db, const char* sql);

}  // namespace qorvel
