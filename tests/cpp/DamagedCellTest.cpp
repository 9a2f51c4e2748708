// A damaged cell converted as a user converts it: positions off the globe are refused where the
// cell is set up, and self-crossing areas are made valid or left out before they are tiled.
#include "batch/ProcessCharts.h"
#include "s57/Updates.h"
#include "store/MemoryDatabase.h"
#include "tables/ChartWriters.h"
#include "tables/TiledAreas.h"

#include "CatalogueFiles.h"
#include "DamagedCells.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <ogr_geometry.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using testing::TangledCell;

int64_t RcidOf(const RecordedRow& row) { return std::get<int64_t>(row.values.at(1)); }

std::unique_ptr<OGRGeometry> GeometryOf(const RecordedRow& row) {
    OGRGeometry* geometry = nullptr;
    OGRGeometryFactory::createFromWkt(row.geometry.c_str(), nullptr, &geometry);
    return std::unique_ptr<OGRGeometry>(geometry);
}

// The damaged cell and a catalogue naming its classes, in a fresh folder; the level batch and
// the tiled batch each into a memory database, every line kept.
class DamagedCell : public ::testing::Test {
protected:
    DamagedCell() {
        fs::create_directory(dir_ / "res");
        testing::WriteWholeCatalogue(dir_ / "res",
                                     {{17, "BOYLAT"}, {30, "COALNE"}, {42, "DEPARE"}, {71, "LNDARE"}, {129, "SOUNDG"}},
                                     {{87, "DRVAL1"}, {88, "DRVAL2"}});
        std::ofstream(dir_ / "TANGLE01.000", std::ios::binary) << testing::TangledCellBytes();
        const std::vector<std::string> cells = {(dir_ / "TANGLE01.000").string()};
        const std::string resources = (dir_ / "res").string() + "/";
        processChartsWith(level, levelLines, (dir_ / "level").string(), cells, resources);
        writeTiledAreasWith(tiled, tiledLines, (dir_ / "tiled").string(), cells, resources);
    }

    // The rows of every table of both batches, by table name.
    std::map<std::string, std::vector<RecordedRow>> AllRows() const {
        std::map<std::string, std::vector<RecordedRow>> rows;
        for (const WriterDescription& writer : LevelWriters()) {
            rows[writer.tablePrefix + std::string("10")] = level.RowsOf(writer.tablePrefix + std::string("10"));
        }
        for (const WriterDescription& writer : TiledWriters()) {
            rows[writer.tablePrefix + std::string("10")] = tiled.RowsOf(writer.tablePrefix + std::string("10"));
        }
        return rows;
    }

    std::vector<RecordedRow> RowsOfRecord(const std::string& table, int64_t rcid) const {
        std::vector<RecordedRow> found;
        const std::map<std::string, std::vector<RecordedRow>> rows = AllRows();
        for (const RecordedRow& row : rows.at(table)) {
            if (RcidOf(row) == rcid) found.push_back(row);
        }
        return found;
    }

    testing::TempDir folder_{"qorvel-damaged"};
    const fs::path dir_ = folder_.Path();
    RecordingReport levelLines;
    RecordingReport tiledLines;
    MemoryDatabase level;
    MemoryDatabase tiled;
};

TEST_F(DamagedCell, EachRecordOffTheGlobeIsRefusedWithOneLine) {
    const std::vector<std::string> expected = {
        "Chart::SetupFeatures(): skipped isolated node record RCID 21 of TANGLE01.000: longitude -200.0000000, "
        "latitude 21.3000000 lies off the globe",
        "Chart::SetupFeatures(): skipped isolated node record RCID 22 of TANGLE01.000: longitude -157.7500000, "
        "latitude 95.0000000 lies off the globe",
        "Chart::SetupFeatures(): skipped connected node record RCID 1 of TANGLE01.000: longitude 876.0000000, "
        "latitude 875.0000000 lies off the globe",
        "Chart::SetupFeatures(): skipped edge record RCID 11 of TANGLE01.000: longitude 876.0000000, "
        "latitude 875.0000000 lies off the globe",
    };
    EXPECT_EQ(levelLines.TextsOf(ReportStream::StandardError), expected);
    EXPECT_EQ(tiledLines.TextsOf(ReportStream::StandardError), expected);
}

TEST_F(DamagedCell, WhatUsesARefusedRecordFollowsTheRulesForAMissingOne) {
    // The depth area keeps the one edge left, closed on itself; the coastline's edge lost its
    // start node and keeps its single point, which is no line; the buoy has no position; the
    // sounding group no soundings.
    const std::vector<RecordedRow> depth = RowsOfRecord("AREA_DEPARE_10", TangledCell::kDepthArea);
    ASSERT_EQ(depth.size(), 1u);
    EXPECT_EQ(depth[0].geometry, "POLYGON((-157.7 21.4, -157.8 21.45, -157.8 21.3, -157.7 21.4))");
    const std::vector<RecordedRow> coast = RowsOfRecord("LINE_COMMON_ML_10", TangledCell::kCoastline);
    ASSERT_EQ(coast.size(), 1u);
    EXPECT_EQ(coast[0].geometry, "");
    const std::vector<RecordedRow> buoy = RowsOfRecord("POINT_COMMON_ICON_10", TangledCell::kBuoy);
    ASSERT_EQ(buoy.size(), 1u);
    EXPECT_EQ(buoy[0].geometry, "");
    EXPECT_TRUE(AllRows().at("POINT_SOUNDG_10").empty());
}

TEST_F(DamagedCell, NothingStoredLiesOffTheGlobe) {
    size_t geometries = 0;
    for (const auto& [table, rows] : AllRows()) {
        for (const RecordedRow& row : rows) {
            if (row.geometry.empty()) continue;
            const std::unique_ptr<OGRGeometry> geometry = GeometryOf(row);
            ASSERT_NE(geometry, nullptr) << table << " " << row.geometry;
            OGREnvelope envelope;
            geometry->getEnvelope(&envelope);
            EXPECT_TRUE(envelope.MinX >= -180.0 && envelope.MaxX <= 180.0 && envelope.MinY >= -90.0 &&
                        envelope.MaxY <= 90.0)
                << table << " RCID " << RcidOf(row);
            ++geometries;
        }
    }
    EXPECT_GT(geometries, 100u);
}

TEST_F(DamagedCell, ASelfCrossingAreaIsCutValidOrLeftOutWithALine) {
    // The star crossing itself 44 times is made valid: every piece valid, one per tile of the
    // star's extent at most (the tiles of 10 degrees square at level 10: 29 by 31).
    const std::vector<RecordedRow> land = RowsOfRecord("AREA_LNDARE_TILED_10", TangledCell::kCrossedLandArea);
    EXPECT_GT(land.size(), 100u);
    EXPECT_LE(land.size(), 29u * 31u);
    for (const RecordedRow& row : land) {
        const std::unique_ptr<OGRGeometry> piece = GeometryOf(row);
        ASSERT_NE(piece, nullptr);
        EXPECT_TRUE(piece->IsValid()) << row.geometry;
    }
    // The star crossing itself over 600,000 times is left out, with its line; the depth area
    // left with one edge is cut as any other.
    const std::vector<RecordedRow> depth = AllRows().at("AREA_DEPARE_TILED_10");
    ASSERT_EQ(depth.size(), 1u);
    EXPECT_EQ(RcidOf(depth[0]), TangledCell::kDepthArea);
    const std::vector<std::string> said = tiledLines.TextsOf(ReportStream::StandardOutput);
    EXPECT_EQ(std::count(said.begin(), said.end(),
                         "[WARNING] Chart TANGLE01.000: DEPARE area RCID 105 is not valid and is left out of the "
                         "tiles: its boundary meets itself more than 1000 times\n"),
              1);
}

// Positions given by an update file are judged as the base cell's are, once every file is
// applied: a node moved, a sounding changed or a vertex inserted off the globe costs its record.
TEST(DamagedUpdate, PositionsAnUpdateMovesOffTheGlobeAreRefusedAtSetUp) {
    using testing::CellBuilder;
    CellBuilder update(testing::UpdateDescriptions());
    update.UpdateDsid("TEST0001.001", "1", "1")
        .Record({{"VRID", CellBuilder::VersionedVrid(120, 3, 2, 3)},
                 {"SGCC", CellBuilder::Control(3, 1, 1)},
                 {"SG2D", CellBuilder::Sg2d({{424000000, 1850000000}})}})
        .Record({{"VRID", CellBuilder::VersionedVrid(110, 22, 2, 3)},
                 {"SGCC", CellBuilder::Control(3, 2, 1)},
                 {"SG3D", testing::FieldBytes().I32(950000000).I32(-708200000).I32(37).Done()}})
        .Record({{"VRID", CellBuilder::VersionedVrid(130, 11, 2, 3)},
                 {"SGCC", CellBuilder::Control(1, 2, 1)},
                 {"SG2D", CellBuilder::Sg2d({{-950000000, -708200000}})}});
    testing::MemFile base("damaged_update/TEST0001.000", testing::SampleCellBytes());
    testing::MemFile first("damaged_update/TEST0001.001", update.Bytes());
    RecordingReport report;
    Chart chart(report);
    ASSERT_EQ(chart.S57Load(base.path()), 0);
    ASSERT_EQ(ApplyUpdates(chart, {first.path()}, report).applied.size(), 1u);
    chart.SetupFeatures();

    EXPECT_EQ(report.TextsOf(ReportStream::StandardError),
              (std::vector<std::string>{
                  "Chart::SetupFeatures(): skipped isolated node record RCID 22 of TEST0001.000: longitude "
                  "-70.8200000, latitude 95.0000000 lies off the globe",
                  "Chart::SetupFeatures(): skipped connected node record RCID 3 of TEST0001.000: longitude "
                  "185.0000000, latitude 42.4000000 lies off the globe",
                  "Chart::SetupFeatures(): skipped edge record RCID 11 of TEST0001.000: longitude -70.8200000, "
                  "latitude -95.0000000 lies off the globe"}));
    EXPECT_EQ(chart.records.isolatedNodes.count(22), 0u);
    EXPECT_EQ(chart.records.connectedNodes.count(3), 0u);
    EXPECT_EQ(chart.records.edges.count(11), 0u);
    // Edge 12 runs from node 2 to the refused node 3: it keeps its own points, none.
    EXPECT_TRUE(chart.records.edges.at(12).points.empty());
    // The sounding group on node 22 has no position.
    EXPECT_FALSE(chart.records.pointFeatures.at(129).at(0).hasPosition);
}

// The fuzz regression holds this cell's bytes, so that the replay converts it, tiled writers
// and all.
TEST(DamagedCellRegression, TheFuzzRegressionHoldsTheCell) {
    const fs::path file = fs::path(__FILE__).parent_path().parent_path() / "fuzz" / "regressions" /
                          "tiling-self-crossing-areas-and-positions-off-the-globe.bin";
    if (!fs::exists(file)) GTEST_SKIP() << "no " << file;
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_TRUE(bytes.str() == testing::TangledCellBytes())
        << file << " differs from TangledCellBytes(): write the function's bytes into it again";
}

}  // namespace
}  // namespace qorvel
