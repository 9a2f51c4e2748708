// Which zooms draw a chart and a feature, and each chart's share of the world at a zoom: no two
// charts drawn in one place, no hole where some chart has data, the most detailed chart on top.
#include "tiles/BestChart.h"
#include "tiles/ChartZooms.h"

#include <gtest/gtest.h>
#include <ogr_geometry.h>

#include <map>
#include <memory>

namespace qorvel {
namespace {

TEST(ChartZooms, ZoomsFollowFromScaleBandAndScamin) {
    EXPECT_NEAR(ScaleOfZoom(0), 559082264.0, 1.0);
    EXPECT_NEAR(ScaleOfZoom(15), 17061.8, 0.1);
    const struct {
        std::optional<int64_t> scale;
        std::optional<int> band;
        std::optional<int> firstZoom;
    } charts[] = {
        {12000, std::nullopt, 14},         // 1:12,000 is reached at zoom 16 (1:8,531)
        {12000, 2, 14},                    // the scale decides over the band
        {std::nullopt, 5, 14},             // harbour: 1:12,000
        {std::nullopt, 1, 6},              // overview: 1:3,000,000 reached at zoom 8
        {3000000000, std::nullopt, 0},     // beyond zoom 0's scale
        {1, std::nullopt, kDeepestZoom - 2},
        {0, 7, std::nullopt},              // neither usable
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : charts) {
        EXPECT_EQ(FirstZoomOfChart(c.scale, c.band), c.firstZoom)
            << c.scale.value_or(-1) << " " << c.band.value_or(-1);
    }
    const struct {
        std::optional<int64_t> scamin;
        int firstZoom;
    } features[] = {{22000, 15}, {17062, 15}, {17061, 16}, {std::nullopt, 0}, {0, 0}, {-5, 0}, {999999999999, 0}};
    for (const auto& f : features) EXPECT_EQ(FirstZoomOfScamin(f.scamin), f.firstZoom) << f.scamin.value_or(-1);
}

Geometry Box(double west, double south, double east, double north) {
    Geometry box = Geometry::Flat();
    box.AddPolygon().push_back({west, south, east, south, east, north, west, north, west, south});
    return box;
}

std::unique_ptr<OGRGeometry> AsOgr(const Geometry& geometry) {
    auto all = std::make_unique<OGRMultiPolygon>();
    for (const Polygon& rings : geometry.Polygons()) {
        OGRPolygon polygon;
        for (const Coordinates& ring : rings) {
            OGRLinearRing copy;
            for (size_t i = 0; i + 1 < ring.size(); i += 2) copy.addPoint(ring[i], ring[i + 1]);
            polygon.addRing(&copy);
        }
        all->addGeometry(&polygon);
    }
    return all;
}

double Area(const OGRGeometry& geometry) {
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbPolygon) return geometry.toPolygon()->get_Area();
    if (type == wkbMultiPolygon) return geometry.toMultiPolygon()->get_Area();
    return 0.0;
}

// The shares by chart, checked to overlap nowhere and to cover the union of the coverages.
std::map<int32_t, double> CheckedShares(const std::vector<ChartCover>& charts, int zoom) {
    const ZoomShares result = SharesAtZoom(charts, zoom);
    EXPECT_TRUE(result.leftOut.empty());
    std::map<int32_t, double> areas;
    std::unique_ptr<OGRGeometry> all = std::make_unique<OGRMultiPolygon>();
    for (size_t i = 0; i < result.shares.size(); ++i) {
        const auto share = AsOgr(result.shares[i].area);
        EXPECT_TRUE(share->IsValid()) << result.shares[i].chartId;
        areas[result.shares[i].chartId] += Area(*share);
        for (size_t j = i + 1; j < result.shares.size(); ++j) {
            const std::unique_ptr<OGRGeometry> both(share->Intersection(AsOgr(result.shares[j].area).get()));
            EXPECT_NEAR(both ? Area(*both) : 0.0, 0.0, 1e-9) << result.shares[i].chartId << " " << result.shares[j].chartId;
        }
        all.reset(all->Union(share.get()));
    }
    std::unique_ptr<OGRGeometry> covered = std::make_unique<OGRMultiPolygon>();
    for (const ChartCover& chart : charts) covered.reset(covered->Union(AsOgr(chart.coverage).get()));
    EXPECT_NEAR(Area(*all), Area(*covered), 1e-9) << "zoom " << zoom;
    return areas;
}

TEST(BestChart, TheMostDetailedChartDrawnAtAZoomTakesItsPlaceAndNothingIsDrawnTwice) {
    const int coastalZoom = *FirstZoomOfChart(180000, 3);
    const int harbourZoom = *FirstZoomOfChart(12000, 5);
    const std::vector<ChartCover> charts = {
        {1, coastalZoom, 180000, Box(0, 0, 10, 10)},
        {2, harbourZoom, 12000, Box(2, 2, 4, 4)},
        {3, harbourZoom, 10000, Box(3, 3, 5, 5)},  // overlaps chart 2 and is more detailed
        {4, coastalZoom, 180000, Box(10, 0, 12, 2)},  // beside chart 1
    };
    using Areas = std::map<int32_t, double>;
    // Everything drawn: the harbour charts on top, the more detailed one whole.
    EXPECT_EQ(CheckedShares(charts, harbourZoom), (Areas{{1, 100 - 7}, {2, 3}, {3, 4}, {4, 4}}));
    // Only the coastal charts drawn: they take everything, the harbour charts fill nothing.
    EXPECT_EQ(CheckedShares(charts, coastalZoom), (Areas{{1, 100}, {4, 4}}));
    // Before any is drawn, the least detailed fill in.
    EXPECT_EQ(CheckedShares(charts, 0), (Areas{{1, 100}, {4, 4}}));
    // The order the charts come in changes nothing.
    const std::vector<ChartCover> reversed(charts.rbegin(), charts.rend());
    EXPECT_EQ(CheckedShares(reversed, harbourZoom), (Areas{{1, 93}, {2, 3}, {3, 4}, {4, 4}}));
}

TEST(BestChart, HarbourCellsAloneStillGiveAnOverview) {
    const int harbourZoom = *FirstZoomOfChart(12000, 5);
    const std::vector<ChartCover> charts = {{7, harbourZoom, 12000, Box(2, 2, 4, 4)},
                                            {8, harbourZoom, 10000, Box(3, 3, 5, 5)}};
    using Areas = std::map<int32_t, double>;
    // Below their zoom the less detailed fills first, the other the rest: no hole, no overlap.
    EXPECT_EQ(CheckedShares(charts, 0), (Areas{{7, 4}, {8, 3}}));
    EXPECT_EQ(CheckedShares(charts, harbourZoom), (Areas{{7, 3}, {8, 4}}));
}

TEST(BestChart, ACoverageThatIsNotValidIsMadeValidFirst) {
    // A bow tie: two triangles meeting in (1, 1).
    Geometry bowTie = Geometry::Flat();
    bowTie.AddPolygon().push_back({0, 0, 2, 2, 2, 0, 0, 2, 0, 0});
    const std::vector<ChartCover> charts = {{1, 0, 50000, std::move(bowTie)}};
    const ZoomShares result = SharesAtZoom(charts, 5);
    ASSERT_TRUE(result.leftOut.empty());
    ASSERT_EQ(result.shares.size(), 1u);
    const auto share = AsOgr(result.shares[0].area);
    EXPECT_TRUE(share->IsValid());
    EXPECT_NEAR(Area(*share), 2.0, 1e-9);
    EXPECT_TRUE(SharesAtZoom({}, 3).shares.empty());
}

}  // namespace
}  // namespace qorvel
