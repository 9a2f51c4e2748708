// The output database as the batch driver and the writers see it, whatever stores it: per chart
// one unit of work holding the chart's registration, its tables and one table after another,
// each filled with rows that are inserted only when their key is new.
#pragma once

#include "store/ChartVersion.h"
#include "store/Row.h"
#include "store/TableCatalogue.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qorvel {

class Database {
public:
    virtual ~Database() = default;

    // Opens the database at path, creating it where missing. One that cannot be opened or used is
    // said in one line, and the returned text tells why, naming the database (never with a
    // password); it is empty when the database serves.
    virtual std::string Open(const std::string& path) = 0;
    // Begins the chart's unit of work: everything up to CommitChart lands together or not at
    // all. Throws a StoreError when it cannot begin.
    virtual void BeginChart() = 0;
    // Registers the chart under its file name, unless the name is registered already, and
    // returns the chart's number (the CHARTID of its rows) with what to do with them, weighing
    // its version against the registered one. A chart to replace or a cancelled one has its rows
    // deleted here, in the chart's unit of work, from the tables of the batch's kind (a level
    // batch: level and tiled tables; a tiled batch: tiled tables only); a level batch then keeps
    // the new version, a tiled batch leaves the registry's version to the level tables' batch.
    // Throws a StoreError naming the registry or the table whose rows could not be deleted.
    virtual ChartRegistration RegisterChart(const std::string& fileName, int32_t scale, int32_t level,
                                            const ChartVersion& version, TableKind batchKind) = 0;
    // Creates the described tables of one kind at the level where missing.
    virtual void EnsureTables(TableKind kind, int32_t level) = 0;
    // Begins filling the described table at the level: its rows go in with it, or not at all.
    // Throws a StoreError naming the table, or the failure an earlier table of the chart left.
    virtual void BeginTable(const TableDescription& table, int32_t level) = 0;
    // Inserts the row into the begun table unless a row of the same key is there. A row the
    // database refuses throws a StoreError naming the table; the table's rows then go with the chart.
    virtual void InsertRow(Row row) = 0;
    // Ends the begun table and keeps its rows: completes its spatial index and releases it into
    // the chart. What fails here fails the chart at its next step.
    virtual void FinishTable() noexcept = 0;
    // Ends the begun table without keeping anything it inserted; the chart's other rows stay.
    virtual void AbandonTable() noexcept = 0;
    // Commits the chart; false when none was begun. Throws a StoreError when something of the
    // chart failed or the commit fails: the chart is then rolled back.
    virtual bool CommitChart() = 0;
    // Rolls the chart back, when one is begun: nothing of it stays.
    virtual void RollBackChart() = 0;
    virtual void Close() = 0;
};

// One begun table: its rows are kept only by an explicit Finish; an owner that goes without it
// (an exception on its way out) abandons them.
class TableInProgress {
public:
    TableInProgress(Database& database, const TableDescription& table, int32_t level) : database_(database) {
        database_.BeginTable(table, level);
    }
    ~TableInProgress() {
        if (!finished_) database_.AbandonTable();
    }
    TableInProgress(const TableInProgress&) = delete;
    TableInProgress& operator=(const TableInProgress&) = delete;

    void Insert(Row row) {
        database_.InsertRow(std::move(row));
        ++inserted_;
    }
    // The rows handed to the database so far, whether their keys were new or not.
    size_t Inserted() const { return inserted_; }
    // Keeps the rows inserted so far and ends the table.
    void Finish() {
        finished_ = true;
        database_.FinishTable();
    }

private:
    Database& database_;
    size_t inserted_ = 0;
    bool finished_ = false;
};

}  // namespace qorvel
