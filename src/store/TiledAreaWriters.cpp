// Depth and land areas cut along Web-Mercator tiles, one row per area and tile.
#include "portrayal/DisplayRows.h"
#include "portrayal/PortrayalContext.h"
#include "store/AreaWriter.h"
#include "store/Statement.h"
#include "store/Tiling.h"

namespace qorvel {

namespace {

// Writes every tile piece of every area of one class. `rowOf` computes an area's row once,
// when the area has a piece to write; `bindValues` binds that row at placeholders 4 and 5.
template <class RowOf, class BindValues>
void WriteTiledAreas(DBHandler_Spatialite& handler, int32_t objl, const char* tablePrefix, RowOf rowOf,
                     BindValues bindValues) {
    TableWriter writer(handler, tablePrefix);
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
    // Not among the level tables: only the tiled writers make and fill them.
    for (const TableDescription* table : TablesOf(TableKind::kTiled)) EnsureTable(*table, level);
    setUp.Release();
}

void DBHandler_Spatialite::ProcessAreaDEPARETiled() {
    WriteTiledAreas(
        *this, kDEPARE, "AREA_DEPARE_TILED_", DepthRangeRowOf,
        [](TableWriter& writer, const DepthRangeRow& row) {
            writer.BindDouble(4, row.drval1);
            writer.BindDouble(5, row.drval2);
        });
}

void DBHandler_Spatialite::ProcessAreaLNDARETiled() {
    WriteTiledAreas(*this, kLNDARE, "AREA_LNDARE_TILED_", NamesOf,
                    [](TableWriter& writer, const Names& names) { BindNames(writer, 4, names); });
}

}  // namespace qorvel
