#include "store/sqlite/SqliteSchema.h"

#include <cstring>
#include <stdexcept>

namespace qorvel {

namespace {

// The columns before which the stored definitions carry two blanks after the comma; databases in
// use hold that text, and every table is made with it so that all of them read alike.
bool AfterWideComma(const TableDescription& table, const ColumnDescription& column) {
    static const char* const kWide[][2] = {{"CHART_FILE_NAME", "CHART_LEVEL"},
                                           {"AREA_COMMON_A_", "FillType"},
                                           {"AREA_COMMON_M_", "MarkerName2"},
                                           {"AREA_COMMON_M_", "ORIENT"}};
    for (const auto& wide : kWide) {
        if (std::strcmp(table.prefix, wide[0]) == 0 && std::strcmp(column.name, wide[1]) == 0) return true;
    }
    return false;
}

// Items joined by ", ", each made by `piece`.
template <class Items, class Piece>
std::string Joined(const Items& items, Piece piece) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += ", ";
        text += piece(item);
    }
    return text;
}

}  // namespace

std::string CreateTableStatement(const TableDescription& table, const std::string& level) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + table.Name(level) + " (";
    bool first = true;
    for (const ColumnDescription& column : table.columns) {
        if (!first) sql += AfterWideComma(table, column) ? ",  " : ", ";
        first = false;
        sql += column.name;
        sql += ' ';
        sql += column.sqlType;
        if (column.role == ColumnRole::kRowId) sql += " NOT NULL PRIMARY KEY AUTOINCREMENT";
    }
    return sql + ")";
}

std::string AddColumnStatement(const std::string& tableName, const ColumnDescription& column) {
    return "ALTER TABLE " + tableName + " ADD COLUMN " + column.name + " " + column.sqlType;
}

std::string KeyColumnList(const TableDescription& table) {
    return Joined(table.keyColumns, [](const char* name) { return std::string(name); });
}

std::string InsertStatement(const TableDescription& table, const std::string& tableName,
                            const std::string& chartUidText) {
    if (table.kind == TableKind::kRegistry || table.keyColumns.empty() ||
        std::string(table.keyColumns.front()) != "CHARTID") {
        throw std::invalid_argument(std::string("the table ") + table.prefix + " is not keyed by chart");
    }
    std::vector<const char*> written;
    for (const ColumnDescription& column : table.columns) {
        if (column.Written()) written.push_back(column.name);
    }
    if (table.HasGeometry()) written.push_back("Geometry");
    std::string sql = "INSERT INTO " + tableName + " (" +
                      Joined(written, [](const char* name) { return std::string(name); }) + ") SELECT " +
                      Joined(written, [](const char*) { return std::string("?"); }) +
                      " WHERE NOT EXISTS (SELECT 1 FROM " + tableName + " WHERE CHARTID = " + chartUidText;
    // The chart is spliced in above; the other key columns take the row's values, bound after its columns.
    for (size_t i = 1; i < table.keyColumns.size(); ++i) sql += std::string(" AND ") + table.keyColumns[i] + " = ?";
    return sql + ")";
}

}  // namespace qorvel
