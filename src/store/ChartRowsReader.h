// A converted database read back, whatever stores it: its registered charts, and the rows of a
// described table with their geometries, per chart or of all charts. Each backend room implements it
// over its own database; opening one never creates or changes anything.
#pragma once

#include "common/Error.h"
#include "common/Utf8.h"
#include "tables/ChartVersion.h"
#include "tables/Row.h"
#include "tables/TableCatalogue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qorvel {

// A database that cannot be read as a conversion's output; the message names it and says why,
// never with a URI's password, in valid UTF-8 whatever the database's messages held.
class UnreadableDatabase : public Error {
public:
    explicit UnreadableDatabase(const std::string& message) : Error(EscapedUtf8(message)) {}
};

// One chart as the registry holds it; what a database made before a column leaves NULL is empty.
struct RegisteredChart {
    int64_t chartUid = 0;
    std::string name;
    std::optional<int64_t> scale;
    std::optional<int64_t> level;
    // The usage band (INTU).
    std::optional<int32_t> band;
    // Its edition and update (empty when NULL or beyond a version number's range), issue and
    // update-application dates (empty when NULL).
    ChartVersion version;
};

// One row of a described table as stored: its row id, the values of the description's written
// columns in stored order (NULL for a column the table lacks), and its geometry (none for NULL or
// a table without one). A GeoPackage geometry keeps its header's SRS id; SpatiaLite's and PostGIS's
// come as ISO well-known binary and keep the value's WGS 84, every stored table's system.
struct StoredRow {
    int64_t rowId = 0;
    std::vector<Value> values;
    std::optional<Geometry> geometry;
};

// Called with each row in turn; the row may be moved from.
using StoredRowVisitor = std::function<void(StoredRow& row)>;

class ChartRowsReader {
public:
    virtual ~ChartRowsReader() = default;

    // What messages call the database: its path, or a connection URI's host and database.
    virtual const std::string& Label() const = 0;

    // The registered charts in CHART_UID order. Throws UnreadableDatabase when the registry cannot
    // be read.
    std::vector<RegisteredChart> Charts();

    // Hands over the table's rows at the level in row-id order: of the chart when one is given,
    // else of all charts. A table the database does not hold has no rows. Each call reads one
    // snapshot of the database. Throws UnreadableDatabase, naming the database, the table and the
    // row, when a statement fails or a stored geometry is not one.
    void VisitRows(const TableDescription& table, int32_t level, std::optional<int64_t> chartUid,
                   const StoredRowVisitor& visit);
    // The same, gathered.
    std::vector<StoredRow> RowsOf(const TableDescription& table, int32_t level, int64_t chartUid);
    std::vector<StoredRow> RowsOfAllCharts(const TableDescription& table, int32_t level);

protected:
    // The rows of the named table as VisitRows hands them over; chartUid selects by CHARTID.
    virtual void VisitTable(const TableDescription& table, const std::string& tableName,
                            std::optional<int64_t> chartUid, const StoredRowVisitor& visit) = 0;
};

// The row id column of the description (its first of that role).
const ColumnDescription& RowIdColumn(const TableDescription& table);

// The description's written columns, in stored order.
std::vector<const ColumnDescription*> WrittenColumnsOf(const TableDescription& table);

// The registered chart a registry row holds, its values those of the registry's written columns.
RegisteredChart ChartOfRegistryRow(const StoredRow& row);

}  // namespace qorvel
