// The protocol every table writer follows: one transaction, one prepared
// insert-if-absent statement in the handler's slot, one reset-bind-step cycle per row.
// The spatial index of the rows is filled in one pass before the commit.
#pragma once

#include "store/DBHandler_Spatialite.h"
#include "store/DeferredSpatialIndex.h"
#include "store/Geometry.h"

#include <cstdint>
#include <string>

namespace qorvel {

class TableWriter {
public:
    // Begins the transaction and prepares "INSERT INTO <table><columnPiece><table> WHERE
    // CHARTID = <uid><keyTail>", reporting a failed preparation.
    TableWriter(DBHandler_Spatialite& handler, const std::string& tablePrefix, const char* columnPiece,
                const char* keyTail = " AND RCID = ?)");
    // Finalizes the statement and commits, on every path out of the writer. When a strict
    // number conversion throws, the rows written before it are kept: the chart's other
    // rows stay as written, and the connection is left clean for the next chart. Rows whose
    // spatial index entries could not be made are rolled back instead, with a line naming them.
    ~TableWriter();
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    bool Prepared() const { return handler_.stmt != nullptr; }

    // Starts a row: resets the statement and clears its bindings.
    void NewRow();
    void BindInt(int index, int64_t value);
    void BindDouble(int index, double value);
    void BindText(int index, const std::string& value);
    // Binds the blob without copying it: it must outlive Step. An empty blob leaves NULL.
    void BindGeometry(int index, const GeometryBlob& blob);
    // Steps the row, reporting a refusal; the loop goes on either way.
    void Step();

private:
    DBHandler_Spatialite& handler_;
    std::string table_;
    DeferredSpatialIndex spatialIndex_;
};

// The output table of the bound chart: prefix and level, as "AREA_DEPARE_10".
std::string LevelTableName(const DBHandler_Spatialite& handler, const std::string& prefix);

}  // namespace qorvel
