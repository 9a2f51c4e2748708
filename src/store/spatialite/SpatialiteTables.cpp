// A SpatiaLite table: made as the stored definitions have it, then, when it has one, its geometry
// column and spatial index by SpatiaLite's own functions, the columns a table made before them lacks,
// and its key index.
#include "store/spatialite/SpatialiteDatabase.h"
#include "store/sqlite/SqliteSchema.h"
#include "store/sqlite/Statement.h"
#include "store/sqlite/Transaction.h"
#include "tables/TableCatalogue.h"

#include <cstdio>

namespace qorvel {

void SpatialiteDatabase::EnsureTable(const TableDescription& table, const std::string& level) {
    const std::string name = table.Name(level);
    ExecuteChecked(db, CreateTableStatement(table, level), name);
    if (table.HasGeometry()) EnsureGeometryColumn(name, table.geometryType, table.dimensions);
    EnsureDescribedColumns(table, name);
    EnsureKeyIndex(name, KeyColumnList(table));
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
