// What every SQLite file of ours shares, whatever its spatial flavour (SpatiaLite, GeoPackage): one
// connection, each chart in a transaction written through the batch's write-ahead log, the
// registry of converted charts, the tables of a level made once per chart transaction, each
// table's unique key index, and rows found and deleted by chart. A flavour adds how the database
// is set up, how a table gets its geometry column and spatial index, and how rows go in.
#pragma once

#include "common/Report.h"
#include "store/ChartStore.h"
#include "store/sqlite/BatchJournal.h"
#include "store/sqlite/Connection.h"
#include "tables/TableCatalogue.h"

#include <sqlite3.h>

#include <set>
#include <string>

namespace qorvel {

class SqliteStore : public ChartStore {
public:
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // Opens the file, a new one made where missing, says the SQLite version and has the flavour set
    // the database up.
    std::string Open(const std::string& path) final;
    // The level tables once per chart transaction, each level saying its line; the tiled tables
    // every time, silently.
    void EnsureTables(TableKind kind, int32_t level) final;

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
    virtual void EnsureTable(const TableDescription& table, const std::string& level) = 0;

    // Adds at its end each described column the table lacks (a table made before the column was
    // described); the rows it holds have NULL there. The row id is never added.
    void EnsureDescribedColumns(const TableDescription& table, const std::string& tableName);

    // Gives the table a unique index on its key columns, or where the rows of an earlier batch
    // hold a key twice, a plain index (saying so once per batch), when not indexed so yet.
    void EnsureKeyIndex(const std::string& tableName, const std::string& keyColumns);
    // Whether the table's rows go in by INSERT OR IGNORE behind its unique key index; else they
    // go in by an insert that looks for their key first.
    bool InsertsBehindUniqueKey(const std::string& tableName) const {
        return duplicateKeyTables_.count(tableName) == 0;
    }

    ReportLink report;
    Connection db;
    BatchJournal journal;

protected:
    SqliteStore() = default;
    explicit SqliteStore(ReportChannel& channel) : report(channel) {}

    // After the file opened as a database: its flavour's metadata, made where missing. A database
    // that cannot be written still opens; each chart then says its failure. Returns why the file
    // cannot serve as the flavour's database (one of another kind), else empty.
    virtual std::string SetUpDatabase() = 0;
    // The registry table, made where missing.
    virtual void EnsureRegistry();
    // What the flavour loads into its connection; nothing by default.
    virtual ExtensionLoader Extension() const { return nullptr; }

    std::unique_ptr<ChartTransaction> BeginTransaction() override;
    RegistryEntry RegisterName(const std::string& fileName, const ChartFacts& facts) override;
    void KeepVersion(int32_t chartUid, const ChartFacts& facts) override;
    bool HoldsRowsOf(const TableDescription& table, int32_t level, int32_t chartUid) override;
    void DeleteRowsOf(const TableDescription& table, int32_t level, int32_t chartUid) override;
    // The tables and the registry index may have been made in the transaction just undone.
    void ForgetChartState() override;
    void CloseDatabase() override;

private:
    void EnsureUniqueChartNames();
    // Gives a registry made before some of its columns were described those columns, once per
    // chart transaction.
    void EnsureRegistryColumns();

    std::set<int32_t> levelTablesMade_;
    // The tables of this batch whose rows hold a key twice: they keep their plain key index.
    std::set<std::string> duplicateKeyTables_;
    bool registryIndexChecked_ = false;
    bool registryColumnsChecked_ = false;
    int lockWaitMilliseconds_ = kBusyTimeoutMilliseconds;
};

// Whether the file's schema holds a table of this name.
bool SqliteTableExists(sqlite3* db, const std::string& name);

}  // namespace qorvel
