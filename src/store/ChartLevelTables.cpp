// Creating the output tables of a level, with their geometry columns and key indexes.
#include "store/SpatialiteDatabase.h"
#include "store/Statement.h"
#include "store/TableCatalogue.h"

#include <cstdio>

namespace qorvel {

void SpatialiteDatabase::EnsureTables(TableKind kind, int32_t level) {
    const std::string levelText = std::to_string(level);
    if (kind == TableKind::kLevel) {
        if (levelTablesMade_.count(level) != 0) return;
        // One savepoint for the whole set-up: a failure half-way leaves no table without its
        // columns or indexes.
        Savepoint setUp(db, "the level tables");
        Say(*report, "init chart level tables: %s\n", levelText.c_str());
        for (const TableDescription* table : TablesOf(kind)) EnsureTable(*table, levelText);
        setUp.Release();
        levelTablesMade_.insert(level);
        return;
    }
    // The registry is made where a chart registers.
    if (kind == TableKind::kRegistry) return;
    Savepoint setUp(db, "the tiled tables");
    for (const TableDescription* table : TablesOf(kind)) EnsureTable(*table, levelText);
    setUp.Release();
}

void SpatialiteDatabase::EnsureTable(const TableDescription& table, const std::string& level) {
    const std::string name = table.Name(level);
    ExecuteChecked(db, CreateTableStatement(table, level), name);
    EnsureGeometryColumn(name, table.geometryType, table.dimensions);
    EnsureKeyIndex(name, KeyColumnList(table));
}

void SpatialiteDatabase::EnsureKeyIndex(const std::string& tableName, const std::string& keyColumns) {
    // Every insert first looks for a row of the same chart and key; without this index that
    // look scans the whole table, and a batch into a growing database slows down quadratically.
    // Databases made before the index existed get it on their next batch; no row changes.
    const std::string create =
        "CREATE INDEX IF NOT EXISTS \"" + tableName + "_KEY\" ON \"" + tableName + "\" (" + keyColumns + ")";
    ExecuteChecked(db, create, tableName);
}

namespace {

// Runs a SpatiaLite set-up function, which reports failure by its value 0 rather than an error.
void RunSpatialiteSetUp(sqlite3* db, const std::string& sql, const std::string& table) {
    Statement call = PrepareChecked(db, sql, table);
    if (!call.StepChecked(table) || call.ColumnInt(0) == 0) throw StoreError(table, "refused: " + sql);
}

// Whether the count query finds a row; a count that can't be read fails like a missing row would.
bool Counts(sqlite3* db, const std::string& sql, const std::string& table) {
    Statement count = PrepareChecked(db, sql, table);
    return count.StepChecked(table) && count.ColumnInt(0) != 0;
}

}  // namespace

void SpatialiteDatabase::EnsureGeometryColumn(const std::string& tableName, const std::string& geometryType,
                                                int dimensions) {
    // Table names are the catalogue's fixed names, never outside input.
    const bool hasColumn =
        Counts(db, "select count(*) from sqlite_master where name = '" + tableName + "' and sql LIKE '%Geometry%'",
               tableName);
    if (!hasColumn) {
        RunSpatialiteSetUp(db, "SELECT AddGeometryColumn('" + tableName + "', 'Geometry', 4326, '" + geometryType +
                                   "', " + std::to_string(dimensions) + ")", tableName);
    }
    const bool hasIndex =
        Counts(db, "select count(*) from sqlite_master where name = 'idx_" + tableName + "_Geometry'", tableName);
    if (!hasIndex) RunSpatialiteSetUp(db, "SELECT CreateSpatialIndex('" + tableName + "', 'Geometry')", tableName);
}

}  // namespace qorvel
