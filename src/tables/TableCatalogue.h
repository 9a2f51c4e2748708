// Every output table described once, as data: its name, columns, geometry and key. Each backend
// builds its CREATE, index and insert statements from these descriptions, and the Python side
// reads them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorvel {

// What a column is for: the row id is the database's, every other column is written by the
// writers, but for a few kept for readers and never filled (they stay NULL).
enum class ColumnRole { kRowId, kWritten, kReserved };

struct ColumnDescription {
    const char* name;
    // The declared type (INTEGER, DOUBLE, TEXT), as SQLite's PRAGMA table_info reports it; each
    // backend names it in its own database's terms.
    const char* sqlType;
    ColumnRole role;

    bool Written() const { return role == ColumnRole::kWritten; }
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
    // Where the summary shows the table, from the left; 0 for a table it does not show. The
    // catalogue itself is in creation order.
    int summaryColumn;
    // In stored order; the Geometry column, which each backend adds in its own way, is not among them.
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

// Every output table: the registry, the fourteen level tables and the two tiled tables, each group in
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

// Where the named column stands among the table's written columns, which a row's values follow;
// none when the table writes no such column.
std::optional<size_t> WrittenPosition(const TableDescription& table, std::string_view column);
// The same of a column the table must write; throws std::out_of_range naming both when it does not,
// which is a caller's mistake.
size_t RequiredWrittenPosition(const TableDescription& table, std::string_view column);

}  // namespace qorvel
