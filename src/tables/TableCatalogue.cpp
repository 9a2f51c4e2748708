#include "tables/TableCatalogue.h"

#include <stdexcept>

namespace qorvel {

namespace {

constexpr char kComma[] = ", ";
// The stored definitions of a few tables have two blanks here, and the CREATE text matches them.
constexpr char kWideComma[] = ",  ";

ColumnDescription Column(const char* name, const char* sqlType, const char* separator = kComma) {
    return {name, sqlType, separator, "", true};
}

// Kept in the table for readers; no writer fills it.
ColumnDescription NeverWritten(ColumnDescription column) {
    column.written = false;
    return column;
}

ColumnDescription RowId(const char* name) {
    return {name, "INTEGER", "", " NOT NULL PRIMARY KEY AUTOINCREMENT", false};
}

// The columns every feature table starts with, then its own.
std::vector<ColumnDescription> FeatureColumns(std::vector<ColumnDescription> own) {
    std::vector<ColumnDescription> columns = {RowId("PK_UID"), Column("CHARTID", "INTEGER"),
                                              Column("RCID", "INTEGER"), Column("OBJL", "INTEGER")};
    columns.insert(columns.end(), own.begin(), own.end());
    return columns;
}

// A tiled table's own columns, then the tile it holds a piece of.
std::vector<ColumnDescription> TiledColumns(std::vector<ColumnDescription> own) {
    own.insert(own.end(), {Column("TILE_LEVEL", "INTEGER"), Column("TILE_X", "INTEGER"), Column("TILE_Y", "INTEGER")});
    return FeatureColumns(own);
}

const std::vector<const char*> kFeatureKey = {"CHARTID", "RCID"};
const std::vector<const char*> kTileKey = {"CHARTID", "RCID", "TILE_LEVEL", "TILE_X", "TILE_Y"};

ColumnDescription Objnam() { return Column("OBJNAM", "TEXT"); }
ColumnDescription Nobjnm(const char* separator = kComma) { return Column("NOBJNM", "TEXT", separator); }

std::vector<TableDescription> MakeCatalogue() {
    using K = TableKind;
    return {
        {"CHART_FILE_NAME", K::kRegistry, "charts", 0,
         {RowId("CHART_UID"), Column("CHART_NAME", "TEXT"), Column("CHART_SCALE", "INTEGER"),
          Column("CHART_LEVEL", "INTEGER", kWideComma), Column("EDTN", "INTEGER"), Column("UPDN", "INTEGER"),
          Column("ISDT", "TEXT"), Column("UADT", "TEXT")},
         "", 0, {"CHART_NAME"}},

        {"AREA_COMMON_A_", K::kLevel, "fill", 1,
         FeatureColumns({Objnam(), Nobjnm(), Column("FillType", "INTEGER", kWideComma)}), "POLYGON", 2, kFeatureKey},
        {"AREA_COMMON_L_", K::kLevel, "outline", 2,
         FeatureColumns({Objnam(), Nobjnm(), Column("LineType", "INTEGER")}), "LINESTRING", 2, kFeatureKey},
        {"AREA_COMMON_M_", K::kLevel, "marker", 3,
         FeatureColumns({Objnam(), Nobjnm(), Column("MarkerName1", "TEXT"), Column("MarkerName2", "TEXT", kWideComma),
                         Column("ORIENT", "DOUBLE", kWideComma)}),
         "POINT", 2, kFeatureKey},
        {"LINE_COMMON_ML_", K::kLevel, "lines", 8,
         FeatureColumns({Objnam(), Nobjnm(), Column("CATEGORY", "INTEGER")}), "MULTILINESTRING", 2, kFeatureKey},
        {"POINT_COMMON_ICON_", K::kLevel, "icons", 9,
         FeatureColumns({Objnam(), Nobjnm(), Column("CATEGORY", "INTEGER"), NeverWritten(Column("CATEGORY_S", "INTEGER")),
                         Column("VAL1", "DOUBLE"), Column("VAL2", "DOUBLE")}),
         "POINT", 2, kFeatureKey},
        {"POINT_SOUNDG_", K::kLevel, "soundings", 10, FeatureColumns({Objnam(), Nobjnm()}), "POINTZ", 3, kFeatureKey},
        {"AREA_DEPARE_", K::kLevel, "depth", 4,
         FeatureColumns({Column("DRVAL1", "DOUBLE"), Column("DRVAL2", "DOUBLE")}), "POLYGON", 2, kFeatureKey},
        {"AREA_LNDARE_", K::kLevel, "land", 5, FeatureColumns({Objnam(), Nobjnm()}), "POLYGON", 2, kFeatureKey},
        {"AREA_DRGARE_", K::kLevel, "dredged", 6,
         FeatureColumns({Column("DRVAL1", "DOUBLE"), Column("DRVAL2", "DOUBLE")}), "POLYGON", 2, kFeatureKey},
        {"AREA_OBSTRN_", K::kLevel, "obstrn", 7,
         FeatureColumns({Objnam(), Nobjnm(), Column("FILLTYPE", "INTEGER")}), "POLYGON", 2, kFeatureKey},

        {"AREA_DEPARE_TILED_", K::kTiled, "depth tiles", 11,
         TiledColumns({Column("DRVAL1", "DOUBLE"), Column("DRVAL2", "DOUBLE")}), "MULTIPOLYGON", 2, kTileKey},
        {"AREA_LNDARE_TILED_", K::kTiled, "land tiles", 12, TiledColumns({Objnam(), Nobjnm()}), "MULTIPOLYGON", 2,
         kTileKey},
    };
}

// Items joined by ", ", each made by `piece`.
template <class Items, class Piece>
std::string Joined(const Items& items, Piece piece) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += ", ";
        text += piece(item);
    }
    return text;
}

}  // namespace

std::string TableDescription::Name(const std::string& level) const {
    return kind == TableKind::kRegistry ? std::string(prefix) : prefix + level;
}

const std::vector<TableDescription>& TableCatalogue() {
    static const std::vector<TableDescription> catalogue = MakeCatalogue();
    return catalogue;
}

std::vector<const TableDescription*> TablesOf(TableKind kind) {
    std::vector<const TableDescription*> tables;
    for (const TableDescription& table : TableCatalogue()) {
        if (table.kind == kind) tables.push_back(&table);
    }
    return tables;
}

std::vector<const TableDescription*> TablesToClear(TableKind batchKind) {
    std::vector<const TableDescription*> tables = TablesOf(TableKind::kTiled);
    if (batchKind == TableKind::kLevel) {
        const std::vector<const TableDescription*> level = TablesOf(TableKind::kLevel);
        tables.insert(tables.begin(), level.begin(), level.end());
    }
    return tables;
}

const TableDescription& DescribedTable(const std::string& prefix) {
    for (const TableDescription& table : TableCatalogue()) {
        if (prefix == table.prefix) return table;
    }
    throw std::out_of_range("no output table is described with the prefix " + prefix);
}

std::string CreateTableStatement(const TableDescription& table, const std::string& level) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + table.Name(level) + " (";
    for (const ColumnDescription& column : table.columns) {
        sql += column.separator;
        sql += column.name;
        sql += ' ';
        sql += column.sqlType;
        sql += column.constraint;
    }
    return sql + ")";
}

std::string KeyColumnList(const TableDescription& table) {
    return Joined(table.keyColumns, [](const char* name) { return std::string(name); });
}

std::string InsertStatement(const TableDescription& table, const std::string& tableName,
                            const std::string& chartUidText) {
    if (table.kind == TableKind::kRegistry || table.keyColumns.empty() ||
        std::string(table.keyColumns.front()) != "CHARTID") {
        throw std::invalid_argument(std::string("the table ") + table.prefix + " is not keyed by chart");
    }
    std::vector<const char*> written;
    for (const ColumnDescription& column : table.columns) {
        if (column.written) written.push_back(column.name);
    }
    if (table.HasGeometry()) written.push_back("Geometry");
    std::string sql = "INSERT INTO " + tableName + " (" +
                      Joined(written, [](const char* name) { return std::string(name); }) + ") SELECT " +
                      Joined(written, [](const char*) { return std::string("?"); }) +
                      " WHERE NOT EXISTS (SELECT 1 FROM " + tableName + " WHERE CHARTID = " + chartUidText;
    // The chart is spliced in above; the other key columns take the row's values, bound after its columns.
    for (size_t i = 1; i < table.keyColumns.size(); ++i) sql += std::string(" AND ") + table.keyColumns[i] + " = ?";
    return sql + ")";
}

}  // namespace qorvel
