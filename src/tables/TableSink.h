// Where the writers' rows go: one described table after another, each filled with rows and then
// kept or abandoned. A chart's store takes them into its database; the preparing thread's buffer
// keeps them for later; any other consumer of rows (a tile writer) needs no more than this.
#pragma once

#include "tables/Row.h"
#include "tables/TableCatalogue.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qorvel {

class TableSink {
public:
    virtual ~TableSink() = default;

    // Begins filling the described table at the level: its rows go in with it, or not at all.
    // Throws a StoreError naming the table, or the failure an earlier table of the chart left.
    virtual void BeginTable(const TableDescription& table, int32_t level) = 0;
    // Inserts the row into the begun table unless a row of the same key is there. A row that is
    // refused throws a StoreError naming the table; the table's rows then go with the chart.
    virtual void InsertRow(Row row) = 0;
    // Ends the begun table and keeps its rows. What fails here fails the chart at its next step.
    virtual void FinishTable() noexcept = 0;
    // Ends the begun table without keeping anything it inserted; the chart's other rows stay.
    virtual void AbandonTable() noexcept = 0;
};

// One begun table: its rows are kept only by an explicit Finish; an owner that goes without it
// (an exception on its way out) abandons them.
class TableInProgress {
public:
    TableInProgress(TableSink& sink, const TableDescription& table, int32_t level) : sink_(sink) {
        sink_.BeginTable(table, level);
    }
    ~TableInProgress() {
        if (!finished_) sink_.AbandonTable();
    }
    TableInProgress(const TableInProgress&) = delete;
    TableInProgress& operator=(const TableInProgress&) = delete;

    void Insert(Row row) {
        sink_.InsertRow(std::move(row));
        ++inserted_;
    }
    // The rows handed over so far, whether their keys were new or not.
    size_t Inserted() const { return inserted_; }
    // Keeps the rows inserted so far and ends the table.
    void Finish() {
        finished_ = true;
        sink_.FinishTable();
    }

private:
    TableSink& sink_;
    size_t inserted_ = 0;
    bool finished_ = false;
};

}  // namespace qorvel
