// The SQL text of the described tables in SQLite: their CREATE statements as the stored
// definitions have them, their key lists and their insert-if-absent statements.
#pragma once

#include "tables/TableCatalogue.h"

#include <string>

namespace qorvel {

// "CREATE TABLE IF NOT EXISTS <name> (<columns>)", in the exact text the stored definitions have.
std::string CreateTableStatement(const TableDescription& table, const std::string& level);

// "ALTER TABLE <name> ADD COLUMN <column> <type>": the column added at the table's end.
std::string AddColumnStatement(const std::string& tableName, const ColumnDescription& column);

// The key columns as an index lists them: "CHARTID, RCID".
std::string KeyColumnList(const TableDescription& table);

// Inserts a row unless one of the chart and key is there: "INSERT INTO <name> (<written columns>,
// Geometry) SELECT ?, ... WHERE NOT EXISTS (SELECT 1 FROM <name> WHERE CHARTID = <chartUid> AND
// <key> = ? ...)". Placeholders follow the column list, then the key columns after CHARTID.
std::string InsertStatement(const TableDescription& table, const std::string& tableName,
                            const std::string& chartUidText);

}  // namespace qorvel
