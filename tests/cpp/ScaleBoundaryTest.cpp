// What the tiles carry for a page to mark a chart drawn past its scale and where charts of different
// scales meet: the zoom from which a chart is over-scaled, the lines between a chart and a more
// detailed one (and none along the edge of the data or between charts of one scale), and each
// chart's share in the tiles with its scale.
#include "TestSupport.h"

#include "common/Report.h"
#include "tilearchive/Gzip.h"
#include "tilebuild/ChartLayers.h"
#include "tilebuild/ChartZooms.h"
#include "tilebuild/ScaleBoundary.h"
#include "tilebuild/TileBuilder.h"

#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_geometry.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace qorvel {
namespace {

using testing::TempDir;

TEST(OverScale, AChartIsOverScaledWhereTheDisplayPassesTwiceItsScale) {
    const struct {
        // Empty for two reasons: the scale is not positive, so no zoom may come back, or, for
        // 45000, the row is held against the display scale alone.
        int64_t scale;
        double latitude;
        std::optional<double> zoom;
    } charts[] = {
        {24000, 60, 13.508},   // 1:12,000 is shown at zoom 13.51 at 60 degrees
        {24000, 0, 14.508},    // a zoom more on the equator
        {80000, 20.9, 12.672},  // the approach chart at Lahaina, a zoom past its scale's 11.67
        {45000, 60, std::nullopt},  // checked against the display scale below
        {0, 0, std::nullopt},
        {-5, 0, std::nullopt},
    };
    // The cosine of 60 degrees is 0.5, so the same zoom shows the equator at half the scale. One
    // zoom more makes up for it, which is why 13.508 becomes 14.508 for the same 1:24,000 chart.
    for (const auto& c : charts) {
        const std::optional<double> zoom = OverScaleZoom(c.scale, c.latitude);
        // A scale of zero or below must give no zoom. The loop goes on here because the checks
        // below dereference the result.
        if (c.scale <= 0) {
            EXPECT_FALSE(zoom) << c.scale;
            continue;
        }
        ASSERT_TRUE(zoom) << c.scale;
        if (c.zoom) {
            EXPECT_NEAR(*zoom, *c.zoom, 0.001) << c.scale << " at " << c.latitude;
        }
        // Checks the zoom by going back from it: the display scale there must be half the chart's.
        // The tolerance grows with the scale, so 24000 must come back as 12000 to within 0.024.
        EXPECT_NEAR(DisplayScale(*zoom, c.latitude), double(c.scale) / 2, 1e-6 * double(c.scale));
    }
}

Geometry Box(double west, double south, double east, double north) {
    Geometry box = Geometry::Flat();
    // The ring is a flat list of x, y pairs that repeats its first vertex to close. Box(0, 0, 2,
    // 2) gives 0,0, 2,0, 2,2, 0,2, 0,0, which runs anticlockwise.
    box.AddPolygon().push_back({west, south, east, south, east, north, west, north, west, south});
    return box;
}

struct Chart {
    int32_t id;
    int64_t scale;
    Geometry coverage;
};

// Adds up plane distances in the units of the coordinates, so the expected lengths in the tests
// can be read straight off the boxes.
double Length(const Geometry& lines) {
    double length = 0;
    for (const Coordinates& line : lines.Lines()) {
        // The bound adds to i rather than subtracting from the size, which would wrap round for an
        // empty line. Three vertices make six numbers, so i takes 0 and 2, one step for each
        // segment.
        for (size_t i = 0; i + 3 < line.size(); i += 2) {
            length += std::hypot(line[i + 2] - line[i], line[i + 3] - line[i + 1]);
        }
    }
    return length;
}

// Whether every vertex of the lines lies on the border of one of the boxes.
bool OnBorders(const Geometry& lines, const std::vector<Envelope>& boxes) {
    // A point must be near one side and also within the box along the other axis. For the box 2,
    // 2, 4, 4 the point (2, 3) passes, while (2, 5) lies on the western side's extension and
    // fails.
    const auto onBorder = [](double x, double y, const Envelope& b) {
        const bool inX = x >= b.minX - 1e-9 && x <= b.maxX + 1e-9, inY = y >= b.minY - 1e-9 && y <= b.maxY + 1e-9;
        return (inY && (std::fabs(x - b.minX) < 1e-9 || std::fabs(x - b.maxX) < 1e-9)) ||
               (inX && (std::fabs(y - b.minY) < 1e-9 || std::fabs(y - b.maxY) < 1e-9));
    };
    for (const Coordinates& line : lines.Lines()) {
        for (size_t i = 0; i + 1 < line.size(); i += 2) {
            // With no boxes given, on stays false, so a case without borders accepts no vertex at
            // all. A geometry without lines passes, and the length check has to speak for it.
            bool on = false;
            for (const Envelope& box : boxes) on = on || onBorder(line[i], line[i + 1], box);
            if (!on) return false;
        }
    }
    return true;
}

// Each case is worked out at zoom 10 and checked by length and by position. The lengths come from
// the boxes: over the corner, the line runs from (3, 4) by (3, 3) to (4, 3), which is 2.
TEST(ScaleBoundary, ALineWhereAChartMeetsAMoreDetailedOneAndNoneAlongTheEdgeOfTheData) {
    const struct {
        const char* what;
        std::vector<Chart> charts;
        std::map<int32_t, double> lengths;       // of each chart's lines (a chart not named has none)
        std::vector<Envelope> along;             // where they lie
    } cases[] = {
        {"a harbour chart inside a coastal chart",
         {{1, 180000, Box(0, 0, 10, 10)}, {2, 12000, Box(2, 2, 4, 4)}},
         {{1, 8.0}},
         {{2, 2, 4, 4}}},
        {"beside it, along part of its edge",
         {{1, 50000, Box(0, 0, 2, 2)}, {2, 12000, Box(2, 0.5, 3, 1.5)}},
         {{1, 1.0}},
         {{2, 0.5, 3, 1.5}}},
        {"two charts of one scale side by side",
         {{1, 12000, Box(0, 0, 2, 2)}, {2, 12000, Box(2, 0, 4, 2)}},
         {},
         {}},
        {"over its corner",
         {{1, 50000, Box(0, 0, 4, 4)}, {2, 12000, Box(3, 3, 5, 5)}},
         {{1, 2.0}},
         {{3, 3, 5, 5}}},
        {"three nested: each chart's line around the next",
         {{1, 180000, Box(0, 0, 10, 10)}, {2, 45000, Box(1, 1, 5, 5)}, {3, 12000, Box(2, 2, 3, 3)}},
         {{1, 16.0}, {2, 4.0}},
         {{1, 1, 5, 5}, {2, 2, 3, 3}}},
        {"apart, with no chart between them",
         {{1, 50000, Box(0, 0, 2, 2)}, {2, 12000, Box(3, 0, 4, 1)}},
         {},
         {}},
    };
    for (const auto& c : cases) {
        std::vector<ChartCover> covers;
        // The second member is the cover's first zoom, as ChartOf fills it. With 0, the covers
        // have begun well before zoom 10.
        for (const Chart& chart : c.charts) covers.push_back({chart.id, 0, chart.scale, chart.coverage});
        const ZoomShares shares = SharesAtZoom(covers, 10);
        ASSERT_TRUE(shares.leftOut.empty()) << c.what;
        // ScaleBoundaries takes the scales as a list that runs parallel to the shares. They are
        // looked up by chart id, so the test does not depend on the order in which the shares
        // come.
        std::vector<int64_t> scales;
        for (const ChartShare& share : shares.shares) {
            for (const Chart& chart : c.charts) {
                if (chart.id == share.chartId) scales.push_back(chart.scale);
            }
        }
        const std::vector<Geometry> lines = ScaleBoundaries(shares.shares, scales);
        // The loop below uses one index for both lists, so a difference in size has to stop the
        // test here.
        ASSERT_EQ(lines.size(), shares.shares.size()) << c.what;
        for (size_t i = 0; i < lines.size(); ++i) {
            const int32_t id = shares.shares[i].chartId;
            const auto expected = c.lengths.find(id);
            EXPECT_NEAR(Length(lines[i]), expected == c.lengths.end() ? 0.0 : expected->second, 1e-9)
                << c.what << ": chart " << id;
            // In the nested case both inner borders are allowed for either chart. The length then
            // tells them apart: 16 is the border of the 4 by 4 box, 4 that of the 1 by 1 box.
            EXPECT_TRUE(OnBorders(lines[i], c.along)) << c.what << ": chart " << id;
        }
        // Only the shares asked for are given their lines.
        const std::vector<Geometry> some = ScaleBoundaries(shares.shares, scales, [](size_t) { return false; });
        for (const Geometry& none : some) EXPECT_TRUE(none.Lines().empty()) << c.what;
    }
}

// The two boxes overlap in the unit square at the coastal chart's corner, so the line between them
// turns once, at (1, 1), on its way from one axis to the other.
TEST(ScaleBoundary, ALineAcrossARingsFirstVertexIsOneLine) {
    // The coastal chart's ring starts at (0, 0), on the corner the harbour chart shares with it: its lines
    // run round both sides of that corner and are joined there.
    const std::vector<ChartCover> covers = {{1, 0, 180000, Box(0, 0, 4, 4)}, {2, 0, 12000, Box(-1, -1, 1, 1)}};
    const ZoomShares shares = SharesAtZoom(covers, 10);
    std::vector<int64_t> scales;
    for (const ChartShare& share : shares.shares) scales.push_back(share.chartId == 1 ? 180000 : 12000);
    const std::vector<Geometry> lines = ScaleBoundaries(shares.shares, scales);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (shares.shares[i].chartId != 1) continue;
        // The length alone could not show the join, as two separate lines of 1 would also add up
        // to 2.
        EXPECT_EQ(lines[i].Lines().size(), 1u);
        EXPECT_NEAR(Length(lines[i]), 2.0, 1e-9);
    }
}

// ---- The tiles ----

struct FeatureDestroyer {
    // OGR_L_GetNextFeature hands the feature over to its caller, so each one read must be
    // destroyed. The handle is a pointer already, hence the remove_pointer in the alias below.
    void operator()(OGRFeatureH feature) const { OGR_F_Destroy(feature); }
};
using Feature = std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, FeatureDestroyer>;
struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, DatasetCloser>;

TiledChart ChartOf(int32_t id, const std::string& name, int64_t scale, int band, Geometry coverage) {
    TiledChart chart;
    chart.facts.name = name;
    chart.facts.scale = scale;
    chart.facts.band = band;
    // The result is dereferenced unchecked, so callers must pass a scale and band that have zooms.
    // The latitude is taken here because the next statement moves the coverage away.
    chart.zooms = *ZoomsOfChart(scale, band, MiddleLatitude(coverage));
    chart.cover = {id, chart.zooms.first, scale, std::move(coverage), chart.zooms.last};
    return chart;
}

// What a layer of a tile holds: each feature's chart, scale and over-scale zoom (-1 where it has none).
struct Carried {
    std::string chart;
    int64_t scale;
    double overzoom;
    // Orders by chart name alone, so the expected lists must be written in that order too: COASTAL
    // before HARBOUR.
    bool operator<(const Carried& other) const { return chart < other.chart; }
};

std::vector<Carried> LayerOf(const std::string& gzipped, const TileAddress& tile, const std::string& layer,
                             const TempDir& folder) {
    // GDAL's vector tile driver takes a tile's zoom, column and row from a path of the form
    // z/x/y.pbf, so the folders are part of the input.
    const std::filesystem::path path = folder.Path() / std::to_string(tile.z) / std::to_string(tile.x) /
                                       (std::to_string(tile.y) + ".pbf");
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary that is flushed and closed at the end of the statement, so the
    // file is complete before GDAL opens it.
    std::ofstream(path, std::ios::binary) << GunzipBytes(gzipped);
    const char* const options[] = {nullptr};
    const Dataset dataset(
        GDALOpenEx(path.string().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, options, nullptr));
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the empty list returned below.
    EXPECT_TRUE(dataset) << CPLGetLastErrorMsg();
    std::vector<Carried> carried;
    if (!dataset) return carried;
    OGRLayerH found = GDALDatasetGetLayerByName(dataset.get(), layer.c_str());
    // A layer the tile does not have counts as one without features, which is how the cases with
    // no boundary come out empty.
    if (found == nullptr) return carried;
    OGR_L_ResetReading(found);
    while (const Feature feature{OGR_L_GetNextFeature(found)}) {
        const int overzoom = OGR_F_GetFieldIndex(feature.get(), "overzoom");
        carried.push_back({OGR_F_GetFieldAsString(feature.get(), OGR_F_GetFieldIndex(feature.get(), "chart")),
                           OGR_F_GetFieldAsInteger64(feature.get(), OGR_F_GetFieldIndex(feature.get(), "cscale")),
                           overzoom < 0 ? -1.0 : OGR_F_GetFieldAsDouble(feature.get(), overzoom)});
    }
    std::sort(carried.begin(), carried.end());
    return carried;
}

// World coordinates run from 0 to 1 across the grid. At zoom 11 there are 2048 columns, so
// longitude 0.25 gives 180.25 / 360 * 2048 = 1025.4, which is column 1025.
TileAddress TileAt(double lon, double lat, int zoom) {
    const WorldPoint point = LonLatToWorld(lon, lat);
    const double tiles = std::ldexp(1.0, zoom);
    return {zoom, static_cast<int32_t>(point.x * tiles), static_cast<int32_t>(point.y * tiles)};
}

TEST(ScaleBoundary, TheTilesCarryEachChartsShareWithItsScaleAndTheLinesBetweenScales) {
    GDALAllRegister();
    // A coastal chart (1:180,000, cut to zoom 11) with a harbour chart inside it, which fills in its place
    // at zoom 11 before it is drawn.
    std::vector<TiledChart> charts = {ChartOf(1, "COASTAL", 180000, 3, Box(0, 0, 1, 1)),
                                      ChartOf(2, "HARBOUR", 12000, 5, Box(0.4, 0.4, 0.6, 0.6))};
    ASSERT_EQ(charts[0].zooms.last, 11);
    // The expected zooms are rounded up to hundredths, so 13.508 would become 13.51. Taking off
    // 1e-6 first keeps a value that is a hundredth already from being pushed to the next one by
    // rounding noise. Both coverages have their middle at latitude 0.5.
    const double coastalOver = std::ceil(*OverScaleZoom(180000, 0.5) * 100 - 1e-6) / 100;
    const double harbourOver = std::ceil(*OverScaleZoom(12000, 0.5) * 100 - 1e-6) / 100;
    std::map<TileAddress, std::string> tiles;
    RecordingReport lines;
    // The loader returns an empty entry for each chart layer, so the shares and boundaries found
    // in the tiles come from the coverages and not from chart features.
    BuildTiles(
        charts, ArchiveExtent{9, 11, std::nullopt}, std::nullopt,
        [](const TiledChart&) { return ChartFeatures(ChartLayers().size()); }, lines,
        [&](const TileAddress& tile, std::string gzipped) { tiles[tile] = std::move(gzipped); });
    EXPECT_TRUE(lines.Lines().empty());
    const std::string shares = ShareLayerNameOf(kChartShareLayer, 11);
    const std::string boundary = ShareLayerNameOf(kScaleBoundaryLayer, 11);
    const Carried coastal{"COASTAL", 180000, coastalOver}, harbour{"HARBOUR", 12000, harbourOver};
    const struct {
        const char* where;
        double lon, lat;
        std::vector<Carried> shares;
        std::vector<Carried> boundary;
    } cases[] = {
        {"the coastal chart alone", 0.25, 0.25, {coastal}, {}},
        {"the harbour chart's western edge", 0.4, 0.5, {coastal, harbour}, {{"COASTAL", 180000, -1}}},
        {"the edge of the data", 0.0005, 0.5, {coastal}, {}},
    };
    TempDir folder("qorvel-scale");
    for (const auto& c : cases) {
        // At zoom 11 a column is about 0.176 degrees wide. Longitude 0.4 falls in column 1026,
        // from 0.352 to 0.527, so that tile holds the harbour chart's edge with ground on both
        // sides. Longitude 0.0005 falls in column 1024, whose western side is the edge of the
        // data.
        const TileAddress tile = TileAt(c.lon, c.lat, 11);
        // Stops before the map is indexed below, since indexing would add an empty tile for a
        // missing address.
        ASSERT_EQ(tiles.count(tile), 1u) << c.where;
        const auto same = [](const std::vector<Carried>& a, const std::vector<Carried>& b) {
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i) {
                const bool sameZoom = std::fabs(a[i].overzoom - b[i].overzoom) <= 1e-9;
                if (a[i].chart != b[i].chart || a[i].scale != b[i].scale || !sameZoom) return false;
            }
            return true;
        };
        EXPECT_TRUE(same(LayerOf(tiles[tile], tile, shares, folder), c.shares)) << c.where;
        EXPECT_TRUE(same(LayerOf(tiles[tile], tile, boundary, folder), c.boundary)) << c.where;
    }
    const std::string layers = VectorLayersJson(9, {11});
    // The text ends with the brace that closes the fields, so further keys of the layer may
    // follow. The order of the fields is part of the check.
    const std::string shareFields =
        R"({"id":"chart_share_z11","fields":{"chart":"String","band":"Number","cscale":"Number","overzoom":"Number"})";
    EXPECT_NE(layers.find(shareFields), std::string::npos) << layers;
    EXPECT_NE(layers.find(R"({"id":"scale_boundary_z11","fields":{"chart":"String","cscale":"Number"})"),
              std::string::npos)
        << layers;
}

}  // namespace
}  // namespace qorvel
