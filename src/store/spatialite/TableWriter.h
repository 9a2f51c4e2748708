// How the SpatiaLite database fills one table: one savepoint inside the chart's transaction, one
// prepared insert-if-absent statement, one reset-bind-step cycle per row. The spatial index of
// the rows is filled in one pass before the savepoint is released.
#pragma once

#include "store/ChartStore.h"
#include "store/spatialite/DeferredSpatialIndex.h"
#include "store/spatialite/Statement.h"
#include "store/spatialite/Transaction.h"
#include "tables/Row.h"
#include "tables/TableCatalogue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorvel {

class SpatialiteDatabase;

class TableWriter final : public TableFill {
public:
    // Begins the savepoint and prepares the insert-if-absent statement of the described table:
    // INSERT OR IGNORE behind the table's unique key index, or where the table has none
    // (InsertsBehindUniqueKey), InsertStatement's look for the key first. Its written columns are
    // placeholders 1 to n in stored order, Geometry last, and for the look the key columns after
    // CHARTID follow. Throws a StoreError naming the table when either fails.
    TableWriter(SpatialiteDatabase& database, const TableDescription& table, std::string tableName);
    // Gives the connection its triggers back; rows not kept are rolled back with the savepoint.
    ~TableWriter() override;
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // Binds the row's values, its geometry and its key, and steps; a row the database refuses,
    // or one whose values do not match the written columns, throws a StoreError naming the table.
    void Insert(Row row) override;
    // Fills the spatial index and releases the savepoint: the rows written so far stay, with the
    // chart's other rows. A table whose statement failed keeps nothing. Throws a StoreError naming
    // the table when its index or its release fails.
    void Keep() override;

private:
    // Binds texts without copying them: the row must outlive the step.
    void BindValue(int index, const Value& value);
    // Binds the blob without copying it: it must outlive the step. An empty blob leaves NULL.
    void BindGeometry(int index, const std::string& blob);
    void Step();
    void Fail();

    SpatialiteDatabase& database_;
    std::string table_;
    size_t writtenColumns_ = 0;
    bool hasGeometry_ = false;
    // The row values that the key placeholders repeat, in placeholder order.
    std::vector<size_t> keyValues_;
    // Declared in the order they are made; the statement goes first, the savepoint last.
    Savepoint savepoint_;
    DeferredSpatialIndex spatialIndex_;
    Statement statement_;
    bool failed_ = false;
};

}  // namespace qorvel
