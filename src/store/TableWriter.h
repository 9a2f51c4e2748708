// The protocol every table writer follows: one savepoint inside the chart's transaction, one
// prepared insert-if-absent statement, one reset-bind-step cycle per row. The spatial index of
// the rows is filled in one pass before the savepoint is released.
#pragma once

#include "store/DBHandler_Spatialite.h"
#include "store/DeferredSpatialIndex.h"
#include "store/Geometry.h"
#include "store/Statement.h"
#include "store/Transaction.h"

#include <cstdint>
#include <string>

namespace qorvel {

class TableWriter {
public:
    // Begins the savepoint and prepares the insert-if-absent statement of the table the catalogue
    // describes under this prefix (InsertStatement): its written columns are placeholders 1 to n
    // in stored order, Geometry last, and the key columns after CHARTID follow. Throws a
    // StoreError naming the table when either fails, or the failure an earlier writer of the
    // chart noted while it ended.
    TableWriter(DBHandler_Spatialite& handler, const std::string& tablePrefix);
    // Fills the spatial index and releases the savepoint, also when a strict number conversion
    // ends the writer: the rows written before it stay, with the chart's other rows. A writer
    // whose statement failed leaves nothing: its savepoint is rolled back with the chart. What
    // fails here is noted in the handler and fails the chart at its next step.
    ~TableWriter();
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // Always true: a statement that cannot be prepared throws instead. Kept for the writers' loops.
    bool Prepared() const { return statement_.Prepared(); }

    // Starts a row: resets the statement and clears its bindings.
    void NewRow();
    void BindInt(int index, int64_t value);
    void BindDouble(int index, double value);
    void BindText(int index, const std::string& value);
    // Binds the blob without copying it: it must outlive Step. An empty blob leaves NULL.
    void BindGeometry(int index, const GeometryBlob& blob);
    // Steps the row; a row the database refuses throws a StoreError naming the table.
    void Step();

private:
    void Fail();

    DBHandler_Spatialite& handler_;
    std::string table_;
    // Declared in the order they are made; the statement goes first, the savepoint last.
    Savepoint savepoint_;
    DeferredSpatialIndex spatialIndex_;
    Statement statement_;
    bool failed_ = false;
};

// The output table of the bound chart: prefix and level, as "AREA_DEPARE_10".
std::string LevelTableName(const DBHandler_Spatialite& handler, const std::string& prefix);

}  // namespace qorvel
