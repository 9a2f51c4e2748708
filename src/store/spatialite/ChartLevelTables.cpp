// Creating the output tables of a level, with their geometry columns and key indexes.
#include "store/spatialite/SpatialiteDatabase.h"
#include "store/spatialite/Statement.h"
#include "store/spatialite/Transaction.h"
#include "tables/TableCatalogue.h"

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

namespace {

enum class KeyIndex { kAbsent, kPlain, kUnique };

KeyIndex KeyIndexOf(sqlite3* db, const std::string& tableName, const std::string& indexName) {
    Statement list = PrepareChecked(db, "SELECT \"unique\" FROM pragma_index_list('" + tableName + "') WHERE name = '" +
                                            indexName + "'", tableName);
    if (!list.StepChecked(tableName)) return KeyIndex::kAbsent;
    return list.ColumnInt(0) != 0 ? KeyIndex::kUnique : KeyIndex::kPlain;
}

}  // namespace

void SpatialiteDatabase::EnsureKeyIndex(const std::string& tableName, const std::string& keyColumns) {
    // A unique index on the key lets every row go in by a plain INSERT OR IGNORE: the index
    // itself turns away a row whose key is there, where a look-up before each row would cost a
    // second search. A table that has a plain key index (a database written without the unique
    // one) gets it made unique where its rows allow; a table that holds rows of the same key from
    // an earlier batch keeps its plain index, and its rows go in by looking for their key first,
    // which stores the same rows.
    const std::string indexName = tableName + "_KEY";
    const std::string index = "\"" + indexName + "\" ON \"" + tableName + "\" (" + keyColumns + ")";
    if (duplicateKeyTables_.count(tableName) == 0) {
        const KeyIndex existing = KeyIndexOf(db, tableName, indexName);
        if (existing == KeyIndex::kUnique) return;
        Savepoint making(db, tableName);
        if (existing == KeyIndex::kPlain) ExecuteChecked(db, "DROP INDEX \"" + indexName + "\"", tableName);
        const int result = sqlite3_exec(db, ("CREATE UNIQUE INDEX " + index).c_str(), nullptr, nullptr, nullptr);
        if (result == SQLITE_OK) {
            making.Release();
            return;
        }
        if ((result & 0xff) != SQLITE_CONSTRAINT) throw StoreError(tableName, ErrorMessage(db));
        // The savepoint goes without release: the plain index is back as it was.
        duplicateKeyTables_.insert(tableName);
        Say(*report, "[INFO] Table %s holds rows of the same key (%s) from an earlier batch: its rows go in after a "
                     "look for their key\n", tableName.c_str(), keyColumns.c_str());
    }
    ExecuteChecked(db, "CREATE INDEX IF NOT EXISTS " + index, tableName);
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
