// Depth and land areas cut along Web-Mercator tiles, one row per area and tile.
#include "portrayal/DisplayRows.h"
#include "portrayal/PortrayalContext.h"
#include "store/AreaWriter.h"
#include "store/Statement.h"
#include "store/Tiling.h"

namespace qorvel {

namespace {

constexpr char kTiledDepthColumns[] =
    " (CHARTID, RCID, OBJL, DRVAL1, DRVAL2, TILE_LEVEL, TILE_X, TILE_Y, Geometry)  \t\tSELECT ?, ?, ?, ?, ?, ?, ?, ?, ? "
    "\t\tWHERE NOT EXISTS (SELECT 1 FROM ";
constexpr char kTiledLandColumns[] =
    " (CHARTID, RCID, OBJL, OBJNAM, NOBJNM, TILE_LEVEL, TILE_X, TILE_Y, Geometry)  \t\tSELECT ?, ?, ?, ?, ?, ?, ?, ?, ? "
    "\t\tWHERE NOT EXISTS (SELECT 1 FROM ";
constexpr char kTileKeyTail[] =
    " AND RCID = ? \t\t\t\t\t\t\t\t\t\t\t\t   AND TILE_LEVEL = ? \t\t\t\t\t\t\t\t\t\t\t\t   AND TILE_X = ? "
    "\t\t\t\t\t\t\t\t\t\t\t\t   AND TILE_Y = ?)";

// The tiled tables are not among the level tables; they hold one multi-polygon per area and tile.
constexpr const char* kTiledTables[][2] = {
    {"AREA_DEPARE_TILED_", " DRVAL1 DOUBLE, DRVAL2 DOUBLE,"},
    {"AREA_LNDARE_TILED_", " OBJNAM TEXT, NOBJNM TEXT,"},
};

// Writes every tile piece of every area of one class. `rowOf` computes an area's row once,
// when the area has a piece to write; `bindValues` binds that row at placeholders 4 and 5.
template <class RowOf, class BindValues>
void WriteTiledAreas(DBHandler_Spatialite& handler, int32_t objl, const char* tablePrefix, const char* columnPiece,
                     RowOf rowOf, BindValues bindValues) {
    TableWriter writer(handler, tablePrefix, columnPiece, kTileKeyTail);
    if (!writer.Prepared()) return;
    const Chart& chart = *handler.chart;
    const auto group = chart.areaFeatures.find(objl);
    if (group == chart.areaFeatures.end()) return;
    const PortrayalContext context(chart);
    for (const AreaFeature& area : group->second) {
        if (area.ruin == kDeleted) continue;
        std::vector<TilePiece> pieces = BuildTiledPolygons(chart.edges, area, chart.level);
        if (pieces.empty()) continue;
        const auto row = rowOf(RuleInput{chart, area, context});
        for (TilePiece& piece : pieces) {
            const GeometryBlob blob = GeometryBlob::Encode(std::move(piece.geometry));
            writer.NewRow();
            writer.BindInt(1, handler.chartUid);
            writer.BindInt(2, area.rcid);
            writer.BindInt(3, area.objl);
            bindValues(writer, row);
            writer.BindInt(6, piece.level);
            writer.BindInt(7, piece.x);
            writer.BindInt(8, piece.y);
            writer.BindGeometry(9, blob);
            writer.BindInt(10, area.rcid);
            writer.BindInt(11, piece.level);
            writer.BindInt(12, piece.x);
            writer.BindInt(13, piece.y);
            writer.Step();
        }
    }
}

}  // namespace

void DBHandler_Spatialite::InitTiledTables() {
    const std::string level = std::to_string(chart != nullptr ? chart->level : 10);
    Savepoint setUp(db, "the tiled tables");
    for (const auto& [prefix, columns] : kTiledTables) {
        const std::string table = prefix + level;
        const std::string create = "CREATE TABLE IF NOT EXISTS " + table +
                                   " (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID INTEGER, RCID INTEGER, "
                                   "OBJL INTEGER," + columns + " TILE_LEVEL INTEGER, TILE_X INTEGER, TILE_Y INTEGER)";
        ExecuteChecked(db, create, table);
        EnsureGeometryColumn(table, "MULTIPOLYGON");
        EnsureKeyIndex(table, "CHARTID, RCID, TILE_LEVEL, TILE_X, TILE_Y");
    }
    setUp.Release();
}

void DBHandler_Spatialite::ProcessAreaDEPARETiled() {
    WriteTiledAreas(
        *this, kDEPARE, "AREA_DEPARE_TILED_", kTiledDepthColumns, DepthRangeRowOf,
        [](TableWriter& writer, const DepthRangeRow& row) {
            writer.BindDouble(4, row.drval1);
            writer.BindDouble(5, row.drval2);
        });
}

void DBHandler_Spatialite::ProcessAreaLNDARETiled() {
    WriteTiledAreas(*this, kLNDARE, "AREA_LNDARE_TILED_", kTiledLandColumns, NamesOf,
                    [](TableWriter& writer, const Names& names) { BindNames(writer, 4, names); });
}

}  // namespace qorvel
