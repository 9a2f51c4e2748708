#include "tables/TableCatalogue.h"

#include <stdexcept>

namespace qorvel {

namespace {

ColumnDescription Column(const char* name, const char* sqlType) { return {name, sqlType, ColumnRole::kWritten}; }

// Kept in the table for readers; no writer fills it.
ColumnDescription NeverWritten(ColumnDescription column) {
    column.role = ColumnRole::kReserved;
    return column;
}

ColumnDescription RowId(const char* name) { return {name, "INTEGER", ColumnRole::kRowId}; }

// The columns every feature table starts with, then its own.
std::vector<ColumnDescription> FeatureColumns(std::vector<ColumnDescription> own) {
    std::vector<ColumnDescription> columns = {RowId("PK_UID"), Column("CHARTID", "INTEGER"),
                                              Column("RCID", "INTEGER"), Column("OBJL", "INTEGER")};
    columns.insert(columns.end(), own.begin(), own.end());
    return columns;
}

// What every displayed feature's row ends with: its display category ("base", "standard",
// "other") and its dates as the cell gives them.
std::vector<ColumnDescription> DisplayedFeatureColumns() {
    return {Column("DISPLAY_CATEGORY", "TEXT"), Column("DATSTA", "TEXT"), Column("DATEND", "TEXT"),
            Column("PERSTA", "TEXT"), Column("PEREND", "TEXT")};
}

// A displayed feature's columns: the feature table's, then the scale below which the feature is
// shown (its SCAMIN), then the columns added since: each new column goes last, so that tables made
// before it keep their columns where they were. The columns every displayed table gained last.
std::vector<ColumnDescription> DisplayedColumns(std::vector<ColumnDescription> own,
                                                std::vector<ColumnDescription> added = {}) {
    own.push_back(Column("SCAMIN", "INTEGER"));
    own.insert(own.end(), added.begin(), added.end());
    const std::vector<ColumnDescription> everyDisplayed = DisplayedFeatureColumns();
    own.insert(own.end(), everyDisplayed.begin(), everyDisplayed.end());
    return FeatureColumns(own);
}

// A tiled table's own columns, then the tile it holds a piece of.
std::vector<ColumnDescription> TiledColumns(std::vector<ColumnDescription> own) {
    own.insert(own.end(), {Column("TILE_LEVEL", "INTEGER"), Column("TILE_X", "INTEGER"), Column("TILE_Y", "INTEGER")});
    return DisplayedColumns(own);
}

const std::vector<const char*> kFeatureKey = {"CHARTID", "RCID"};
const std::vector<const char*> kTileKey = {"CHARTID", "RCID", "TILE_LEVEL", "TILE_X", "TILE_Y"};

ColumnDescription Objnam() { return Column("OBJNAM", "TEXT"); }
ColumnDescription Nobjnm() { return Column("NOBJNM", "TEXT"); }

std::vector<TableDescription> MakeCatalogue() {
    using K = TableKind;
    return {
        {"CHART_FILE_NAME", K::kRegistry, "charts", 0,
         {RowId("CHART_UID"), Column("CHART_NAME", "TEXT"), Column("CHART_SCALE", "INTEGER"),
          Column("CHART_LEVEL", "INTEGER"), Column("EDTN", "INTEGER"), Column("UPDN", "INTEGER"),
          Column("ISDT", "TEXT"), Column("UADT", "TEXT"), Column("INTU", "INTEGER")},
         "", 0, {"CHART_NAME"}},

        {"AREA_COMMON_A_", K::kLevel, "fill", 1,
         DisplayedColumns({Objnam(), Nobjnm(), Column("FillType", "INTEGER")}), "POLYGON", 2, kFeatureKey},
        {"AREA_COMMON_L_", K::kLevel, "outline", 2,
         DisplayedColumns({Objnam(), Nobjnm(), Column("LineType", "INTEGER")}), "LINESTRING", 2, kFeatureKey},
        {"AREA_COMMON_M_", K::kLevel, "marker", 3,
         DisplayedColumns({Objnam(), Nobjnm(), Column("MarkerName1", "TEXT"), Column("MarkerName2", "TEXT"),
                           Column("ORIENT", "DOUBLE")}),
         "POINT", 2, kFeatureKey},
        // A depth contour's depth (VALDCO) last.
        {"LINE_COMMON_ML_", K::kLevel, "lines", 8,
         DisplayedColumns({Objnam(), Nobjnm(), Column("CATEGORY", "INTEGER")}, {Column("VALDCO", "DOUBLE")}),
         "MULTILINESTRING", 2, kFeatureKey},
        // The edges of depth and dredged areas on which the safety contour can lie, whatever the
        // mariner sets it to: keyed by the edge's own record id, with the least depth of the water
        // on its deeper side and of that on its shallower side (NULL: land, unsurveyed, or the edge
        // of the data). Not among the summary's columns.
        {"LINE_DEPTH_EDGE_", K::kLevel, "depth edges", 0,
         {RowId("PK_UID"), Column("CHARTID", "INTEGER"), Column("RCID", "INTEGER"),
          Column("SHALLOW_DRVAL1", "DOUBLE"), Column("DEEP_DRVAL1", "DOUBLE")},
         "LINESTRING", 2, kFeatureKey},
        // Last, what the mariner's safety settings read of a danger (its depth and that of the water
        // about it), and a light's description and range, to which the page may draw its sectors' legs.
        {"POINT_COMMON_ICON_", K::kLevel, "icons", 9,
         DisplayedColumns({Objnam(), Nobjnm(), Column("CATEGORY", "INTEGER"),
                           NeverWritten(Column("CATEGORY_S", "INTEGER")), Column("VAL1", "DOUBLE"),
                           Column("VAL2", "DOUBLE")},
                          {Column("DANGER_DEPTH", "DOUBLE"), Column("WATER_DEPTH", "DOUBLE"),
                           Column("LIGHT_DESCRIPTION", "TEXT"), Column("VALNMR", "DOUBLE")}),
         "POINT", 2, kFeatureKey},
        {"POINT_SOUNDG_", K::kLevel, "soundings", 10, DisplayedColumns({Objnam(), Nobjnm()}), "POINTZ", 3, kFeatureKey},
        {"AREA_DEPARE_", K::kLevel, "depth", 4,
         DisplayedColumns({Column("DRVAL1", "DOUBLE"), Column("DRVAL2", "DOUBLE")}), "POLYGON", 2, kFeatureKey},
        {"AREA_LNDARE_", K::kLevel, "land", 5, DisplayedColumns({Objnam(), Nobjnm()}), "POLYGON", 2, kFeatureKey},
        {"AREA_DRGARE_", K::kLevel, "dredged", 6,
         DisplayedColumns({Column("DRVAL1", "DOUBLE"), Column("DRVAL2", "DOUBLE")}), "POLYGON", 2, kFeatureKey},
        {"AREA_OBSTRN_", K::kLevel, "obstrn", 7,
         DisplayedColumns({Objnam(), Nobjnm(), Column("FILLTYPE", "INTEGER")}), "POLYGON", 2, kFeatureKey},
        // Where the chart holds data (its coverage areas of CATCOV 1): which chart shows a place.
        {"AREA_COVERAGE_", K::kLevel, "coverage", 13, FeatureColumns({}), "POLYGON", 2, kFeatureKey},
        // The text files the chart's features name, decoded to UTF-8, and which feature names which:
        // tables of text, without geometry, and not among the summary's columns.
        {"TEXT_FILE_", K::kLevel, "texts", 0,
         {RowId("PK_UID"), Column("CHARTID", "INTEGER"), Column("FILE_NAME", "TEXT"), Column("TEXT", "TEXT")}, "", 0,
         {"CHARTID", "FILE_NAME"}},
        {"FEATURE_TEXT_", K::kLevel, "feature texts", 0,
         FeatureColumns({Column("ATTRIBUTE", "TEXT"), Column("FILE_NAME", "TEXT")}), "", 0,
         {"CHARTID", "RCID", "ATTRIBUTE"}},

        {"AREA_DEPARE_TILED_", K::kTiled, "depth tiles", 11,
         TiledColumns({Column("DRVAL1", "DOUBLE"), Column("DRVAL2", "DOUBLE")}), "MULTIPOLYGON", 2, kTileKey},
        {"AREA_LNDARE_TILED_", K::kTiled, "land tiles", 12, TiledColumns({Objnam(), Nobjnm()}), "MULTIPOLYGON", 2,
         kTileKey},
    };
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

std::optional<size_t> WrittenPosition(const TableDescription& table, std::string_view column) {
    size_t position = 0;
    for (const ColumnDescription& described : table.columns) {
        if (!described.Written()) continue;
        if (column == described.name) return position;
        ++position;
    }
    return std::nullopt;
}

size_t RequiredWrittenPosition(const TableDescription& table, std::string_view column) {
    const std::optional<size_t> position = WrittenPosition(table, column);
    if (!position) {
        throw std::out_of_range("the table " + std::string(table.prefix) + " writes no column " + std::string(column));
    }
    return *position;
}

const TableDescription& DescribedTable(const std::string& prefix) {
    for (const TableDescription& table : TableCatalogue()) {
        if (prefix == table.prefix) return table;
    }
    throw std::out_of_range("no output table is described with the prefix " + prefix);
}

}  // namespace qorvel
