// The SpatiaLite implementation of the output database: one SQLite connection, each chart in a
// transaction, each table in a savepoint of it with one prepared insert-if-absent statement.
#pragma once

#include "common/Report.h"
#include "store/BatchJournal.h"
#include "store/ChartWork.h"
#include "store/Connection.h"
#include "store/Database.h"
#include "store/InsertTriggers.h"
#include "store/StoreError.h"
#include "store/TableCatalogue.h"
#include "store/TableWriter.h"
#include "store/Transaction.h"

#include <sqlite3.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qorvel {

class SpatialiteDatabase : public Database {
public:
    SpatialiteDatabase() = default;
    // A database whose lines go to the batch's channel.
    explicit SpatialiteDatabase(ReportChannel& channel) : report(channel) {}
    SpatialiteDatabase(const SpatialiteDatabase&) = delete;
    SpatialiteDatabase& operator=(const SpatialiteDatabase&) = delete;
    // Rolls back an open chart and closes the connection; Close first gives the journal back.
    ~SpatialiteDatabase() override;

    std::string Open(const std::string& path) override;
    void BeginChart() override;
    ChartRegistration RegisterChart(const std::string& fileName, int32_t scale, int32_t level,
                                    const ChartVersion& version, TableKind batchKind) override;
    // The level tables once per chart transaction, each level saying its line; the tiled tables
    // every time, silently.
    void EnsureTables(TableKind kind, int32_t level) override;
    void BeginTable(const TableDescription& table, int32_t level) override;
    void InsertRow(Row row) override;
    void FinishTable() noexcept override;
    void AbandonTable() noexcept override;
    bool CommitChart() override;
    void RollBackChart() override;
    void Close() override;

    // How long a statement waits for a lock that another connection holds, from the next Open on;
    // kBusyTimeoutMilliseconds unless told otherwise.
    void WaitForLocksAtMost(int milliseconds) { lockWaitMilliseconds_ = milliseconds; }

    // The registered chart's number; -1 before a chart is registered.
    int32_t ChartUid() const { return chartUid_; }
    // The registered chart's number as the insert statements carry it.
    const std::string& ChartUidText() const { return chartUidText_; }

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

    // A failure found where it could not be thrown (a table ending): the next table or the
    // chart's commit throws it, so that the chart is rolled back. Only the first one is kept.
    void NoteFailure(const StoreError& failure) { chart_.NoteFailure(failure); }
    // Throws the noted failure, if any, and forgets it.
    void ThrowNotedFailure() { chart_.ThrowNotedFailure(); }

    ReportLink report;
    Connection db;
    BatchJournal journal;
    InsertTriggerCache insertTriggers;

private:
    // Declared before the table, so that the table's statement and savepoint go first.
    ChartWork<Transaction> chart_;
    std::optional<TableWriter> table_;
    std::set<int32_t> levelTablesMade_;
    // The tables of this batch whose rows hold a key twice: they keep their plain key index.
    std::set<std::string> duplicateKeyTables_;
    bool registryIndexChecked_ = false;
    bool versionColumnsChecked_ = false;
    int32_t chartUid_ = -1;
    int lockWaitMilliseconds_ = kBusyTimeoutMilliseconds;
    std::string chartUidText_;

    void EnsureUniqueChartNames();
    // Adds the registry's version columns where the database lacks them (one that keeps no versions).
    void EnsureVersionColumns();
    // The first registry row of the name, its number now the registered chart's; the version it
    // held unless it was just inserted.
    ChartRegistration RegisteredChart(const std::string& fileName, bool justInserted);
    // Sets the registered chart's scale and version.
    void KeepVersion(int32_t scale, const ChartVersion& version);
    // Deletes the registered chart's rows from every existing table a batch of the kind writes.
    void DeleteChartRows(int32_t level, TableKind batchKind);
    // Whether a table of the kind at the level holds a row of the registered chart.
    bool HoldsChartRows(TableKind kind, int32_t level);
    // Rolls back the chart's transaction when one is open; forgets a noted failure.
    void EndChartTransaction();
};

}  // namespace qorvel
