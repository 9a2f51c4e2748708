// Every output table described once, as data: its name, columns, geometry and key. The CREATE,
// index and insert statements are built from these descriptions, and the Python side reads them.
#pragma once

#include <string>
#include <vector>

namespace qorvel {

struct ColumnDescription {
    const char* name;
    // The declared type, as PRAGMA table_info reports it.
    const char* sqlType;
    // What the CREATE text puts before the column: ", " almost everywhere, ",  " where the stored
    // definitions carry a second blank.
    const char* separator;
    // Written after the type in the CREATE text; empty for plain columns.
    const char* constraint;
    // Whether a writer fills the column: the row id is the database's, and a few columns are
    // kept for readers but never filled (they stay NULL).
    bool written;
};

enum class TableKind {
    kRegistry,  // CHART_FILE_NAME: one row per chart, no geometry, no level
    kLevel,     // the feature tables every chart level gets
    kTiled,     // tile pieces of areas, made only by the tiled writers
};

struct TableDescription {
    // The name without the level ("AREA_DEPARE_"); the registry's whole name.
    const char* prefix;
    TableKind kind;
    // The column head the summary shows.
    const char* shortName;
    // Where the summary shows the table, from the left; the catalogue itself is in creation order.
    int summaryColumn;
    // In stored order; the Geometry column, which SpatiaLite adds, is not among them.
    std::vector<ColumnDescription> columns;
    // Empty for a table without geometry.
    const char* geometryType;
    // Coordinate dimensions of the geometry: 2, or 3 for points with depth; 0 without geometry.
    int dimensions;
    // A row is new when no row holds the same values in these columns.
    std::vector<const char*> keyColumns;

    bool Tiled() const { return kind == TableKind::kTiled; }
    bool HasGeometry() const { return geometryType[0] != '\0'; }
    // The table's name at a level: prefix and level ("AREA_DEPARE_10"); the registry's name as it is.
    std::string Name(const std::string& level) const;
};

// Every output table: the registry, the ten level tables and the two tiled tables, each group in
// the order its tables are created.
const std::vector<TableDescription>& TableCatalogue();

// The tables of one kind, in creation order.
std::vector<const TableDescription*> TablesOf(TableKind kind);

// The tables whose rows a chart of a batch of this kind holds, which replacing or cancelling it
// clears: a level batch writes the level tables, and its rows' tile pieces come from them; a
// tiled batch writes only the tiled tables.
std::vector<const TableDescription*> TablesToClear(TableKind batchKind);

// The description of the table with this prefix; throws std::out_of_range naming the prefix when
// the catalogue has none.
const TableDescription& DescribedTable(const std::string& prefix);

// "CREATE TABLE IF NOT EXISTS <name> (<columns>)", in the exact text the stored definitions have.
std::string CreateTableStatement(const TableDescription& table, const std::string& level);

// The key columns as an index lists them: "CHARTID, RCID".
std::string KeyColumnList(const TableDescription& table);

// Inserts a row unless one of the chart and key is there: "INSERT INTO <name> (<written columns>,
// Geometry) SELECT ?, ... WHERE NOT EXISTS (SELECT 1 FROM <name> WHERE CHARTID = <chartUid> AND
// <key> = ? ...)". Placeholders follow the column list, then the key columns after CHARTID.
std::string InsertStatement(const TableDescription& table, const std::string& tableName,
                            const std::string& chartUidText);

}  // namespace qorvel
