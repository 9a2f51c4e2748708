#include "store/sqlite/Statement.h"

#include "tables/StoreError.h"

namespace qorvel {

std::string ErrorMessage(sqlite3* db) {
    if (db == nullptr) return "no database connection";
    const char* message = sqlite3_errmsg(db);
    return message != nullptr && message[0] != '\0' ? message : "unknown error";
}

Statement::Statement(sqlite3* db, const std::string& sql) {
    if (db == nullptr) return;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = other.statement_;
        other.statement_ = nullptr;
    }
    return *this;
}

void Statement::BindText(int index, const std::string& value) {
    sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

std::string Statement::ColumnText(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
}

void Statement::BindInt(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }

void Statement::BindNull(int index) { sqlite3_bind_null(statement_, index); }

bool Statement::StepRow() { return statement_ != nullptr && sqlite3_step(statement_) == SQLITE_ROW; }

bool Statement::StepChecked(const std::string& table) {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    throw StoreError(table, ErrorMessage(sqlite3_db_handle(statement_)));
}

Statement PrepareChecked(sqlite3* db, const std::string& sql, const std::string& table) {
    Statement statement(db, sql);
    if (!statement.Prepared()) throw StoreError(table, ErrorMessage(db));
    return statement;
}

void ExecuteChecked(sqlite3* db, const std::string& sql, const std::string& table) {
    if (db == nullptr || sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw StoreError(table, ErrorMessage(db));
    }
}

std::string FirstText(sqlite3* db, const char* sql) {
    Statement statement(db, sql);
    std::string text;
    if (statement.StepRow()) {
        const unsigned char* value = sqlite3_column_text(statement.get(), 0);
        if (value != nullptr) text = reinterpret_cast<const char*>(value);
    }
    return text;
}

}  // namespace qorvel
