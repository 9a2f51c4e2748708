#include "store/SlotStatement.h"

#include <cstdio>

namespace qorvel {

SlotStatement::SlotStatement(sqlite3* db, sqlite3_stmt*& slot, const std::string& sql, const char* failureFormat)
    : slot_(slot) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &slot_, nullptr) != SQLITE_OK) {
        if (failureFormat != nullptr) std::printf(failureFormat, sqlite3_errmsg(db));
        sqlite3_finalize(slot_);
        slot_ = nullptr;
    }
}

SlotStatement::~SlotStatement() {
    sqlite3_finalize(slot_);
    slot_ = nullptr;
}

bool SlotStatement::StepRow() { return slot_ != nullptr && sqlite3_step(slot_) == SQLITE_ROW; }

std::string FirstText(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* value = sqlite3_column_text(statement, 0);
        if (value != nullptr) text = reinterpret_cast<const char*>(value);
    }
    sqlite3_finalize(statement);
    return text;
}

}  // namespace qorvel
