// The registry of converted charts: one CHART_FILE_NAME row per cell file name.
#include "store/SpatialiteDatabase.h"
#include "store/Statement.h"
#include "store/TableCatalogue.h"

#include <cstdio>

namespace qorvel {

namespace {

constexpr char kRegistry[] = "CHART_FILE_NAME";

}  // namespace

int32_t SpatialiteDatabase::RegisterChart(const std::string& fileName, int32_t scale, int32_t level) {
    chartUid_ = -1;
    chartUidText_ = std::to_string(chartUid_);
    // Here rather than at opening: a batch that stops before its first chart changes nothing.
    journal.UseWriteAheadLog(db, *report);
    ExecuteChecked(db, CreateTableStatement(DescribedTable(kRegistry), ""), kRegistry);
    EnsureUniqueChartNames();

    // Insert-if-absent in one statement, inside the chart's transaction: two batches never
    // register one name twice.
    Statement insert = PrepareChecked(db,
                                      "INSERT INTO CHART_FILE_NAME (CHART_NAME, CHART_SCALE, CHART_LEVEL) SELECT ?, ?, ? "
                                      "WHERE NOT EXISTS (SELECT 1 FROM CHART_FILE_NAME WHERE CHART_NAME = ?)",
                                      kRegistry);
    insert.BindText(1, fileName);
    insert.BindInt(2, scale);
    insert.BindInt(3, level);
    insert.BindText(4, fileName);
    insert.StepChecked(kRegistry);

    // The first row of the name: a database made before names were unique may hold several.
    Statement uid = PrepareChecked(
        db, "SELECT CHART_UID FROM CHART_FILE_NAME WHERE CHART_NAME = ? ORDER BY CHART_UID LIMIT 1", kRegistry);
    uid.BindText(1, fileName);
    if (!uid.StepChecked(kRegistry)) throw StoreError(kRegistry, "the chart " + fileName + " is not registered");
    const int64_t found = uid.ColumnInt(0);
    if (found < 0 || found > INT32_MAX) {
        throw StoreError(kRegistry, "CHART_UID " + std::to_string(found) + " of " + fileName +
                                        " does not fit the rows' chart numbers");
    }
    chartUid_ = static_cast<int32_t>(found);
    chartUidText_ = std::to_string(chartUid_);
    return chartUid_;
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
    const std::string sql = "SELECT count(*) FROM " + tableName + " WHERE CHARTID = " + chartUidText_ +
                            " AND RCID = " + std::to_string(rcid);
    Statement count(db, sql);
    if (!count.Prepared()) Say(*report, "temp_check_str SQL error: %s\n", ErrorMessage(db).c_str());
    return count.StepRow() && count.ColumnInt(0) > 0;
}

}  // namespace qorvel
