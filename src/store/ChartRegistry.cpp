// The registry of converted charts: one CHART_FILE_NAME row per cell file name.
#include "store/DBHandler_Spatialite.h"
#include "store/SlotStatement.h"

namespace qorvel {

namespace {

void BindName(sqlite3_stmt* statement, int index, const std::string& name) {
    sqlite3_bind_text(statement, index, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
}

}  // namespace

void DBHandler_Spatialite::BindChart(Chart& boundChart) {
    chart = &boundChart;
    // Here rather than at opening: a batch that stops before its first chart changes nothing.
    journal.UseWriteAheadLog(db);
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS CHART_FILE_NAME (CHART_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                 "CHART_NAME TEXT, CHART_SCALE INTEGER,  CHART_LEVEL INTEGER)",
                 nullptr, nullptr, nullptr);

    bool registered = true;
    {
        SlotStatement count(db, stmt, "SELECT count(*) FROM CHART_FILE_NAME WHERE CHART_NAME = ?",
                            "sql_check_geom_column SQL error: %s\n");
        if (count.get() != nullptr) BindName(count.get(), 1, chart->fileName);
        registered = !(count.StepRow() && count.Column0() == 0);
    }
    if (!registered) {
        SlotStatement insert(db, stmt, "INSERT INTO CHART_FILE_NAME (CHART_NAME, CHART_SCALE, CHART_LEVEL) VALUES (?, ?, ?)");
        if (insert.get() != nullptr) {
            BindName(insert.get(), 1, chart->fileName);
            sqlite3_bind_int64(insert.get(), 2, chart->dspm.cscl);
            sqlite3_bind_int64(insert.get(), 3, chart->level);
            sqlite3_step(insert.get());
        }
    }
    {
        SlotStatement uid(db, stmt, "SELECT CHART_UID FROM CHART_FILE_NAME WHERE CHART_NAME = ?");
        if (uid.get() != nullptr) BindName(uid.get(), 1, chart->fileName);
        if (uid.StepRow()) chartUid = sqlite3_column_int(uid.get(), 0);
    }
    chartUidText = std::to_string(chartUid);
}

bool DBHandler_Spatialite::RecordExists(const std::string& tableName, int32_t rcid) {
    // The table name is one of the writers' fixed names; the two numbers are integers.
    const std::string sql = "SELECT count(*) FROM " + tableName + " WHERE CHARTID = " + chartUidText +
                            " AND RCID = " + std::to_string(rcid);
    SlotStatement count(db, stmt, sql, "temp_check_str SQL error: %s\n");
    return count.StepRow() && count.Column0() > 0;
}

}  // namespace qorvel
