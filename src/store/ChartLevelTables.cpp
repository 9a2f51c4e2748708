#include "store/ChartLevelTables.h"

#include "store/DBHandler_Spatialite.h"
#include "store/SlotStatement.h"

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
    // One transaction for the whole set-up: each statement alone would be a transaction of its
    // own, and a crash half-way would leave some tables without their columns or indexes.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const char* level : kLevels) {
        std::printf("init chart level tables: %s\n", level);
        for (const LevelTable& table : LevelTables()) {
            const std::string name = table.prefix + std::string(level);
            sqlite3_exec(db, CreateTableStatement(table, level).c_str(), nullptr, nullptr, nullptr);
            EnsureGeometryColumn(name, table.geometryType);
            EnsureKeyIndex(name, "CHARTID, RCID");
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    tablesCreated = true;
}

void DBHandler_Spatialite::EnsureKeyIndex(const std::string& tableName, const std::string& keyColumns) {
    // Every insert first looks for a row of the same chart and key; without this index that
    // look scans the whole table, and a batch into a growing database slows down quadratically.
    // Databases made before the index existed get it on their next batch; no row changes.
    const std::string create =
        "CREATE INDEX IF NOT EXISTS \"" + tableName + "_KEY\" ON \"" + tableName + "\" (" + keyColumns + ")";
    sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
}

void DBHandler_Spatialite::EnsureGeometryColumn(const std::string& tableName, const std::string& geometryType) {
    // Table names are this handler's own fixed names, never outside input.
    bool hasColumn = true;
    {
        SlotStatement check(db, stmt,
                            "select count(*) from sqlite_master where name = '" + tableName +
                                "' and sql LIKE '%Geometry%'",
                            "sql_check_geom_column SQL error: %s\n");
        hasColumn = !(check.StepRow() && check.Column0() == 0);
    }
    if (!hasColumn) {
        const char* dimensions = tableName.find("POINT_SOUNDG") != std::string::npos ? "', 3)" : "', 2)";
        const std::string add =
            "SELECT AddGeometryColumn('" + tableName + "', 'Geometry', 4326, '" + geometryType + dimensions;
        sqlite3_exec(db, add.c_str(), nullptr, nullptr, nullptr);
    }
    bool hasIndex = true;
    {
        SlotStatement check(db, stmt, "select count(*) from sqlite_master where name = 'idx_" + tableName + "_Geometry'",
                            "sql_check_spatialindex SQL error: %s\n");
        hasIndex = !(check.StepRow() && check.Column0() == 0);
    }
    if (!hasIndex) {
        const std::string create = "SELECT CreateSpatialIndex('" + tableName + "', 'Geometry')";
        sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
    }
}

}  // namespace qorvel
