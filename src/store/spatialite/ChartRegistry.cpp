// The registry of converted charts: one CHART_FILE_NAME row per cell file name, with the version
// of the cell whose rows the tables hold.
#include "store/spatialite/SpatialiteDatabase.h"
#include "store/spatialite/Statement.h"
#include "store/spatialite/Transaction.h"
#include "tables/TableCatalogue.h"

#include <cstdio>

namespace qorvel {

namespace {

constexpr char kRegistry[] = "CHART_FILE_NAME";

void BindVersionNumber(Statement& statement, int index, const std::optional<int32_t>& number) {
    if (number) {
        statement.BindInt(index, *number);
    } else {
        statement.BindNull(index);
    }
}

std::optional<int32_t> NullableNumber(Statement& statement, int column) {
    // NULL in a row written without a version; anything but a whole number is as unknown.
    if (!statement.ColumnIsInteger(column)) return std::nullopt;
    const int64_t value = statement.ColumnInt(column);
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

bool TableExists(sqlite3* db, const std::string& name) {
    Statement find = PrepareChecked(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?", name);
    find.BindText(1, name);
    return find.StepChecked(name) && find.ColumnInt(0) != 0;
}

}  // namespace

RegistryEntry SpatialiteDatabase::RegisterName(const std::string& fileName, int32_t scale, int32_t level,
                                               const ChartVersion& version) {
    // Here rather than at opening: a batch that stops before its first chart changes nothing.
    journal.UseWriteAheadLog(db, *report);
    ExecuteChecked(db, CreateTableStatement(DescribedTable(kRegistry), ""), kRegistry);
    EnsureVersionColumns();
    EnsureUniqueChartNames();

    Statement insert = PrepareChecked(db,
                                      "INSERT INTO CHART_FILE_NAME (CHART_NAME, CHART_SCALE, CHART_LEVEL, EDTN, UPDN, "
                                      "ISDT, UADT) SELECT ?, ?, ?, ?, ?, ?, ? "
                                      "WHERE NOT EXISTS (SELECT 1 FROM CHART_FILE_NAME WHERE CHART_NAME = ?)",
                                      kRegistry);
    insert.BindText(1, fileName);
    insert.BindInt(2, scale);
    insert.BindInt(3, level);
    BindVersionNumber(insert, 4, version.edtn);
    BindVersionNumber(insert, 5, version.updn);
    insert.BindText(6, version.isdt);
    insert.BindText(7, version.uadt);
    insert.BindText(8, fileName);
    insert.StepChecked(kRegistry);

    RegistryEntry entry;
    entry.justInserted = sqlite3_changes(db) > 0;
    // The first row of the name: a database without the unique name index may hold several.
    Statement uid = PrepareChecked(db,
                                   "SELECT CHART_UID, EDTN, UPDN, ISDT, UADT FROM CHART_FILE_NAME WHERE CHART_NAME = ? "
                                   "ORDER BY CHART_UID LIMIT 1",
                                   kRegistry);
    uid.BindText(1, fileName);
    if (!uid.StepChecked(kRegistry)) throw StoreError(kRegistry, "the chart " + fileName + " is not registered");
    entry.chartUid = uid.ColumnInt(0);
    if (!entry.justInserted) {
        entry.held = {NullableNumber(uid, 1), NullableNumber(uid, 2), uid.ColumnText(3), uid.ColumnText(4)};
    }
    return entry;
}

void SpatialiteDatabase::KeepVersion(int32_t chartUid, int32_t scale, const ChartVersion& version) {
    Statement update = PrepareChecked(db,
                                      "UPDATE CHART_FILE_NAME SET CHART_SCALE = ?, EDTN = ?, UPDN = ?, ISDT = ?, "
                                      "UADT = ? WHERE CHART_UID = ?",
                                      kRegistry);
    update.BindInt(1, scale);
    BindVersionNumber(update, 2, version.edtn);
    BindVersionNumber(update, 3, version.updn);
    update.BindText(4, version.isdt);
    update.BindText(5, version.uadt);
    update.BindInt(6, chartUid);
    update.StepChecked(kRegistry);
}

void SpatialiteDatabase::DeleteRowsOf(const TableDescription& table, int32_t level, int32_t chartUid) {
    const std::string name = table.Name(std::to_string(level));
    if (!TableExists(db, name)) return;
    // The table name is the catalogue's; the chart number an integer.
    ExecuteChecked(db, "DELETE FROM \"" + name + "\" WHERE CHARTID = " + std::to_string(chartUid), name);
}

bool SpatialiteDatabase::HoldsRowsOf(const TableDescription& table, int32_t level, int32_t chartUid) {
    const std::string name = table.Name(std::to_string(level));
    if (!TableExists(db, name)) return false;
    // The table name is the catalogue's; the chart number an integer.
    const std::string sql = "SELECT 1 FROM \"" + name + "\" WHERE CHARTID = " + std::to_string(chartUid) + " LIMIT 1";
    Statement find = PrepareChecked(db, sql, name);
    return find.StepChecked(name);
}

void SpatialiteDatabase::EnsureVersionColumns() {
    if (versionColumnsChecked_) return;
    versionColumnsChecked_ = true;
    // A registry without the version columns gets them; its rows hold NULL there.
    std::set<std::string> present;
    {
        Statement columns = PrepareChecked(db, "PRAGMA table_info(CHART_FILE_NAME)", kRegistry);
        while (columns.StepChecked(kRegistry)) present.insert(columns.ColumnText(1));
    }
    for (const ColumnDescription& column : DescribedTable(kRegistry).columns) {
        if (present.count(column.name) != 0) continue;
        ExecuteChecked(db, std::string("ALTER TABLE CHART_FILE_NAME ADD COLUMN ") + column.name + " " + column.sqlType,
                       kRegistry);
    }
}
void SpatialiteDatabase::EnsureUniqueChartNames() {
    if (registryIndexChecked_) return;
    registryIndexChecked_ = true;
    // In a savepoint of its own: a registry that already holds a name twice cannot get the index,
    // and the chart goes on without it.
    Savepoint attempt(db, kRegistry);
    if (sqlite3_exec(db, "CREATE UNIQUE INDEX IF NOT EXISTS CHART_FILE_NAME_NAME ON CHART_FILE_NAME (CHART_NAME)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        Say(*report, "[WARNING] CHART_FILE_NAME keeps its names without a unique index: %s\n",
            ErrorMessage(db).c_str());
        return;
    }
    attempt.Release();
}

bool SpatialiteDatabase::RecordExists(const std::string& tableName, int32_t rcid) {
    // The table name is one of the writers' fixed names; the two numbers are integers.
    const std::string sql = "SELECT count(*) FROM " + tableName + " WHERE CHARTID = " + ChartUidText() +
                            " AND RCID = " + std::to_string(rcid);
    Statement count(db, sql);
    if (!count.Prepared()) Say(*report, "temp_check_str SQL error: %s\n", ErrorMessage(db).c_str());
    return count.StepRow() && count.ColumnInt(0) > 0;
}

}  // namespace qorvel
