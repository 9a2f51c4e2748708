#include "store/ChartLevelTables.h"

#include "store/DBHandler_Spatialite.h"
#include "store/Statement.h"

#include <cstdio>

namespace qorvel {

namespace {

// The levels whose tables are created; writers name the same tables from the chart's level.
const char* const kLevels[] = {"10"};

}  // namespace

const std::vector<LevelTable>& LevelTables() {
    // Some pieces end in a blank: the stored table definitions have always carried it.
    static const std::vector<LevelTable> tables = {
        {"AREA_COMMON_A_", {" OBJNAM TEXT,", " NOBJNM TEXT, ", " FillType INTEGER)"}, "POLYGON"},
        {"AREA_COMMON_L_", {" OBJNAM TEXT,", " NOBJNM TEXT,", " LineType INTEGER)"}, "LINESTRING"},
        {"AREA_COMMON_M_",
         {" OBJNAM TEXT,", " NOBJNM TEXT,", " MarkerName1 TEXT, ", " MarkerName2 TEXT, ", " ORIENT DOUBLE)"},
         "POINT"},
        {"LINE_COMMON_ML_", {" OBJNAM TEXT,", " NOBJNM TEXT,", " CATEGORY INTEGER)"}, "MULTILINESTRING"},
        {"POINT_COMMON_ICON_",
         {" OBJNAM TEXT,", " NOBJNM TEXT,", " CATEGORY INTEGER,", " CATEGORY_S INTEGER,", " VAL1 DOUBLE,",
          " VAL2 DOUBLE)"},
         "POINT"},
        {"POINT_SOUNDG_", {" OBJNAM TEXT,", " NOBJNM TEXT)"}, "POINTZ"},
        {"AREA_DEPARE_", {" DRVAL1 DOUBLE,", " DRVAL2 DOUBLE)"}, "POLYGON"},
        {"AREA_LNDARE_", {" OBJNAM TEXT,", " NOBJNM TEXT)"}, "POLYGON"},
        {"AREA_DRGARE_", {" DRVAL1 DOUBLE,", " DRVAL2 DOUBLE)"}, "POLYGON"},
        {"AREA_OBSTRN_", {" OBJNAM TEXT,", " NOBJNM TEXT,", " FILLTYPE INTEGER)"}, "POLYGON"},
    };
    return tables;
}

std::string CreateTableStatement(const LevelTable& table, const std::string& level) {
    std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + table.prefix + level +
                      " (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT," + " CHARTID INTEGER, RCID INTEGER," +
                      " OBJL INTEGER,";
    for (const char* piece : table.columnPieces) sql += piece;
    return sql;
}

void DBHandler_Spatialite::InitChartLevelTables() {
    if (tablesCreated) return;
    // One savepoint for the whole set-up: a failure half-way leaves no table without its
    // columns or indexes.
    Savepoint setUp(db, "the level tables");
    for (const char* level : kLevels) {
        Say(*report, "init chart level tables: %s\n", level);
        for (const LevelTable& table : LevelTables()) {
            const std::string name = table.prefix + std::string(level);
            ExecuteChecked(db, CreateTableStatement(table, level), name);
            EnsureGeometryColumn(name, table.geometryType);
            EnsureKeyIndex(name, "CHARTID, RCID");
        }
    }
    setUp.Release();
    tablesCreated = true;
}

void DBHandler_Spatialite::EnsureKeyIndex(const std::string& tableName, const std::string& keyColumns) {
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

void DBHandler_Spatialite::EnsureGeometryColumn(const std::string& tableName, const std::string& geometryType) {
    // Table names are this handler's own fixed names, never outside input.
    const bool hasColumn =
        Counts(db, "select count(*) from sqlite_master where name = '" + tableName + "' and sql LIKE '%Geometry%'",
               tableName);
    if (!hasColumn) {
        const char* dimensions = tableName.find("POINT_SOUNDG") != std::string::npos ? "', 3)" : "', 2)";
        RunSpatialiteSetUp(db, "SELECT AddGeometryColumn('" + tableName + "', 'Geometry', 4326, '" + geometryType +
                                   dimensions, tableName);
    }
    const bool hasIndex =
        Counts(db, "select count(*) from sqlite_master where name = 'idx_" + tableName + "_Geometry'", tableName);
    if (!hasIndex) RunSpatialiteSetUp(db, "SELECT CreateSpatialIndex('" + tableName + "', 'Geometry')", tableName);
}

}  // namespace qorvel
