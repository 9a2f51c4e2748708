// The SpatiaLite implementation of the output database: one SQLite connection, each chart in a
// transaction, each table in a savepoint of it with one prepared insert-if-absent statement.
#pragma once

#include "common/Report.h"
#include "store/ChartStore.h"
#include "store/spatialite/BatchJournal.h"
#include "store/spatialite/Connection.h"
#include "store/spatialite/InsertTriggers.h"
#include "tables/TableCatalogue.h"

#include <sqlite3.h>

#include <set>
#include <string>

namespace qorvel {

class SpatialiteDatabase final : public ChartStore {
public:
    SpatialiteDatabase() = default;
    // A database whose lines go to the batch's channel.
    explicit SpatialiteDatabase(ReportChannel& channel) : report(channel) {}
    SpatialiteDatabase(const SpatialiteDatabase&) = delete;
    SpatialiteDatabase& operator=(const SpatialiteDatabase&) = delete;
    // Rolls back an open chart and closes the connection; Close first gives the journal back.
    ~SpatialiteDatabase() override;

    std::string Open(const std::string& path) override;
    // The level tables once per chart transaction, each level saying its line; the tiled tables
    // every time, silently.
    void EnsureTables(TableKind kind, int32_t level) override;

    // How long a statement waits for a lock that another connection holds, from the next Open on;
    // kBusyTimeoutMilliseconds unless told otherwise.
    void WaitForLocksAtMost(int milliseconds) { lockWaitMilliseconds_ = milliseconds; }

    // The registered chart's number as the insert statements carry it; empty before a chart is registered.
    std::string ChartUidText() const { return ChartUid() < 0 ? std::string() : std::to_string(ChartUid()); }

    // Whether the table holds a row of the registered chart with this RCID. No writer asks: the
    // insert statement tests the key itself.
    bool RecordExists(const std::string& tableName, int32_t rcid);

    // Creates the described table at the level where missing, with its geometry column, spatial
    // index and key index.
    void EnsureTable(const TableDescription& table, const std::string& level);

    // Gives the table a unique index on its key columns, or where the rows of an earlier batch
    // hold a key twice, a plain index (saying so once per batch), when not indexed so yet.
    void EnsureKeyIndex(const std::string& tableName, const std::string& keyColumns);
    // Whether the table's rows go in by INSERT OR IGNORE behind its unique key index; else they
    // go in by an insert that looks for their key first.
    bool InsertsBehindUniqueKey(const std::string& tableName) const {
        return duplicateKeyTables_.count(tableName) == 0;
    }

    // Adds the Geometry column (SRID 4326, 2 or 3 coordinate dimensions) and its spatial index to
    // a table that lacks them.
    void EnsureGeometryColumn(const std::string& tableName, const std::string& geometryType, int dimensions);

    ReportLink report;
    Connection db;
    BatchJournal journal;
    InsertTriggerCache insertTriggers;

private:
    std::unique_ptr<ChartTransaction> BeginTransaction() override;
    RegistryEntry RegisterName(const std::string& fileName, int32_t scale, int32_t level,
                               const ChartVersion& version) override;
    void KeepVersion(int32_t chartUid, int32_t scale, const ChartVersion& version) override;
    bool HoldsRowsOf(const TableDescription& table, int32_t level, int32_t chartUid) override;
    void DeleteRowsOf(const TableDescription& table, int32_t level, int32_t chartUid) override;
    std::unique_ptr<TableFill> FillTable(const TableDescription& table, int32_t level, bool chartRowsAbsent) override;
    // The tables and the registry index may have been made in the transaction just undone.
    void ForgetChartState() override;
    void CloseDatabase() override;

    void EnsureUniqueChartNames();
    // Adds the registry's version columns where the database lacks them (one that keeps no versions).
    void EnsureVersionColumns();

    std::set<int32_t> levelTablesMade_;
    // The tables of this batch whose rows hold a key twice: they keep their plain key index.
    std::set<std::string> duplicateKeyTables_;
    bool registryIndexChecked_ = false;
    bool versionColumnsChecked_ = false;
    int lockWaitMilliseconds_ = kBusyTimeoutMilliseconds;
};

}  // namespace qorvel
