// Depth and land areas cut along Web-Mercator tiles, one row per area and tile.
#include "catalogue/AttributeAccess.h"
#include "catalogue/AttributeNumbers.h"
#include "store/AreaWriter.h"
#include "store/Statement.h"
#include "store/Tiling.h"

namespace qorvel {

namespace {

// Writes every tile piece of every area of one class; bindValues binds placeholders 4 and 5.
template <class BindValues>
void WriteTiledAreas(DBHandler_Spatialite& handler, int32_t objl, const char* tablePrefix, BindValues bindValues) {
    TableWriter writer(handler, tablePrefix);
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
    // Not among the level tables: only the tiled writers make and fill them.
    for (const TableDescription* table : TablesOf(TableKind::kTiled)) EnsureTable(*table, level);
    setUp.Release();
}

void DBHandler_Spatialite::ProcessAreaDEPARETiled() {
    WriteTiledAreas(*this, kDEPARE, "AREA_DEPARE_TILED_",
                    [&](TableWriter& writer, const AreaFeature& area) {
                        writer.BindDouble(4, DepthRangeValue(*chart, area, "DRVAL1"));
                        writer.BindDouble(5, DepthRangeValue(*chart, area, "DRVAL2"));
                    });
}

void DBHandler_Spatialite::ProcessAreaLNDARETiled() {
    WriteTiledAreas(*this, kLNDARE, "AREA_LNDARE_TILED_",
                    [&](TableWriter& writer, const AreaFeature& area) {
                        writer.BindText(4, GetAttributeValue(*chart, area, "OBJNAM"));
                        writer.BindText(5, GetNationalAttributeValue(*chart, area, "NOBJNM"));
                    });
}

}  // namespace qorvel
