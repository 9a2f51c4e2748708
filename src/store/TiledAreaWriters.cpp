// Depth and land areas cut along Web-Mercator tiles, one row per area and tile.
#include "catalogue/AttributeAccess.h"
#include "catalogue/AttributeNumbers.h"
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

// Writes every tile piece of every area of one class; bindValues binds placeholders 4 and 5.
template <class BindValues>
void WriteTiledAreas(DBHandler_Spatialite& handler, int32_t objl, const char* tablePrefix, const char* columnPiece,
                     BindValues bindValues) {
    TableWriter writer(handler, tablePrefix, columnPiece, kTileKeyTail);
    if (!writer.Prepared()) return;
    const Chart& chart = *handler.chart;
    const auto group = chart.areaFeatures.find(objl);
    if (group == chart.areaFeatures.end()) return;
    for (const AreaFeature& area : group->second) {
        if (area.ruin == kDeleted) continue;
        for (TilePiece& piece : BuildTiledPolygons(chart.edges, area, chart.level)) {
            const GeometryBlob blob = GeometryBlob::Encode(std::move(piece.geometry));
            writer.NewRow();
            writer.BindInt(1, handler.chartUid);
            writer.BindInt(2, area.rcid);
            writer.BindInt(3, area.objl);
            bindValues(writer, area);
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
    WriteTiledAreas(*this, kDEPARE, "AREA_DEPARE_TILED_", kTiledDepthColumns,
                    [&](TableWriter& writer, const AreaFeature& area) {
                        writer.BindDouble(4, DepthRangeValue(*chart, area, "DRVAL1"));
                        writer.BindDouble(5, DepthRangeValue(*chart, area, "DRVAL2"));
                    });
}

void DBHandler_Spatialite::ProcessAreaLNDARETiled() {
    WriteTiledAreas(*this, kLNDARE, "AREA_LNDARE_TILED_", kTiledLandColumns,
                    [&](TableWriter& writer, const AreaFeature& area) {
                        writer.BindText(4, GetAttributeValue(*chart, area, "OBJNAM"));
                        writer.BindText(5, GetNationalAttributeValue(*chart, area, "NOBJNM"));
                    });
}

}  // namespace qorvel
