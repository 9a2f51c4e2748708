// Which zooms draw a chart and a feature, and each chart's share of the world at a zoom: no two
// charts drawn in one place, no hole where some chart has data, the most detailed chart on top.
#include "tilebuild/BestChart.h"
#include "tilebuild/ChartZooms.h"
#include "tilebuild/LabelPoints.h"

#include <gtest/gtest.h>
#include <ogr_geometry.h>

#include <cmath>
#include <map>
#include <memory>

namespace qorvel {
namespace {

TEST(ChartZooms, TheDisplayScaleIsThatOfTilesOf512PixelsAtTheLatitude) {
    EXPECT_NEAR(DisplayScale(0, 0), 279541132.4, 1.0);
    EXPECT_NEAR(DisplayScale(15, 0), 8530.9, 0.1);
    EXPECT_NEAR(DisplayScale(15, 60), 8530.9 / 2, 0.1);
    EXPECT_NEAR(DisplayScale(15, -60), 8530.9 / 2, 0.1);
    EXPECT_NEAR(DisplayScale(15.5, 0), 8530.9 / std::sqrt(2.0), 0.1);
    // Beyond the grid's limit the latitude is taken at the limit, not at the pole.
    EXPECT_EQ(DisplayScale(3, 90), DisplayScale(3, 85.0511287798066));
    const struct {
        int64_t scale;
        double latitude;
        double zoom;
    } scales[] = {{12000, 0, 14.508}, {12000, 60, 13.508}, {29999, 20.9, 13.088}, {80000, 20.9, 11.672}};
    for (const auto& s : scales) {
        const std::optional<double> zoom = ZoomOfScale(double(s.scale), s.latitude);
        ASSERT_TRUE(zoom);
        EXPECT_NEAR(*zoom, s.zoom, 0.001) << s.scale << " at " << s.latitude;
        EXPECT_NEAR(DisplayScale(*zoom, s.latitude), double(s.scale), 1e-6 * double(s.scale));
    }
    EXPECT_FALSE(ZoomOfScale(0, 10));
    EXPECT_FALSE(ZoomOfScale(-1, 10));
    EXPECT_FALSE(ZoomOfScale(std::nan(""), 10));
    const struct {
        double zoom;
        int tileZoom;
    } tileZooms[] = {{13.99, 13}, {14.0, 14}, {0.5, 0}, {-3, 0}, {30, kDeepestZoom}};
    for (const auto& t : tileZooms) EXPECT_EQ(TileZoomOf(t.zoom), t.tileZoom) << t.zoom;
}

TEST(ChartZooms, AChartIsCutFromFourTimesItsScaleToTheZoomPastIt) {
    const struct {
        std::optional<int64_t> scale;
        std::optional<int> band;
        double latitude;
        std::optional<ChartZoomRange> zooms;
    } charts[] = {
        {12000, std::nullopt, 0, ChartZoomRange{12, 15}},  // 1:12,000 shown at zoom 14.51
        {12000, std::nullopt, 60, ChartZoomRange{11, 14}},  // a zoom less where meridians are half as far
        {12000, 2, 0, ChartZoomRange{12, 15}},              // the scale decides over the band
        {std::nullopt, 5, 0, ChartZoomRange{12, 15}},       // harbour: 1:12,000
        {std::nullopt, 1, 0, ChartZoomRange{4, 7}},         // overview: 1:3,000,000 at zoom 6.54
        {80000, 4, 20.9, ChartZoomRange{9, 12}},            // an approach chart at Lahaina, 11.67
        {15000, 5, 20.9, ChartZoomRange{12, 15}},           // its harbour chart, 14.09
        {3000000000, std::nullopt, 0, ChartZoomRange{0, 1}},  // beyond zoom 0's scale
        {1, std::nullopt, 0, ChartZoomRange{kDeepestZoom, kDeepestZoom}},
        {0, 7, 0, std::nullopt},  // neither usable
        {std::nullopt, std::nullopt, 0, std::nullopt},
    };
    for (const auto& c : charts) {
        const std::optional<ChartZoomRange> zooms = ZoomsOfChart(c.scale, c.band, c.latitude);
        ASSERT_EQ(zooms.has_value(), c.zooms.has_value()) << c.scale.value_or(-1);
        if (!zooms) continue;
        EXPECT_EQ(zooms->first, c.zooms->first) << c.scale.value_or(-1) << " " << c.band.value_or(-1);
        EXPECT_EQ(zooms->last, c.zooms->last) << c.scale.value_or(-1) << " " << c.band.value_or(-1);
    }
}

TEST(ChartZooms, AFeatureShowsWhereTheDisplayReachesItsScamin) {
    const struct {
        std::optional<int64_t> scamin;
        double latitude;
        std::optional<double> zoom;
    } features[] = {{29999, 20.9, 13.088}, {22000, 0, 13.633}, {22000, 60, 12.633},
                    {std::nullopt, 0, std::nullopt}, {0, 0, std::nullopt}, {-5, 0, std::nullopt}};
    for (const auto& f : features) {
        const std::optional<double> zoom = ZoomOfScamin(f.scamin, f.latitude);
        ASSERT_EQ(zoom.has_value(), f.zoom.has_value()) << f.scamin.value_or(-1);
        if (zoom) {
            EXPECT_NEAR(*zoom, *f.zoom, 0.001) << *f.scamin;
        }
    }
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
    const int coastalZoom = ZoomsOfChart(180000, 3, 0.0)->first;
    const int harbourZoom = ZoomsOfChart(12000, 5, 0.0)->first;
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
    const int harbourZoom = ZoomsOfChart(12000, 5, 0.0)->first;
    const std::vector<ChartCover> charts = {{7, harbourZoom, 12000, Box(2, 2, 4, 4)},
                                            {8, harbourZoom, 10000, Box(3, 3, 5, 5)}};
    using Areas = std::map<int32_t, double>;
    // Below their zoom the less detailed fills first, the other the rest: no hole, no overlap.
    EXPECT_EQ(CheckedShares(charts, 0), (Areas{{7, 4}, {8, 3}}));
    EXPECT_EQ(CheckedShares(charts, harbourZoom), (Areas{{7, 3}, {8, 4}}));
}

TEST(BestChart, PastItsLastZoomAChartsShareStaysAndLeavesTheMoreDetailedChartsTheirPlace) {
    // A coastal chart cut into tiles to zoom 11, a harbour chart inside it from 12 to 15, a berthing
    // chart inside the harbour chart and another in open water, both from 14.
    const std::vector<ChartCover> charts = {
        {1, 8, 180000, Box(0, 0, 10, 10), 11},
        {2, 12, 12000, Box(2, 2, 4, 4), 15},
        {3, 14, 4000, Box(3, 3, 3.5, 3.5), 17},
        {4, 14, 4000, Box(8, 8, 8.5, 8.5), 17},
    };
    using Areas = std::map<int32_t, double>;
    EXPECT_EQ(CheckedShares(charts, 10), (Areas{{1, 100}}));
    // The map shows the coastal chart's tiles of zoom 11 at every deeper zoom: from 11 on its share is
    // its coverage less every more detailed one's, which those fill in before they are drawn.
    EXPECT_EQ(CheckedShares(charts, 11), (Areas{{1, 95.75}, {2, 4}, {4, 0.25}}));
    EXPECT_EQ(CheckedShares(charts, 13), (Areas{{1, 95.75}, {2, 4}, {4, 0.25}}));
    EXPECT_EQ(CheckedShares(charts, 14), (Areas{{1, 95.75}, {2, 3.75}, {3, 0.25}, {4, 0.25}}));
    for (int zoom = 15; zoom <= 20; ++zoom) {
        EXPECT_EQ(CheckedShares(charts, zoom), (Areas{{1, 95.75}, {2, 3.75}, {3, 0.25}, {4, 0.25}})) << zoom;
    }
}

// A rebuild asks only for the shares of the charts in the tiles it rebuilds. A share is cut from those
// of the more detailed charts about it, and theirs from others': along a chain of overlapping charts,
// the share asked for at one end must come out exactly as among all, and nothing unasked be cut.
TEST(BestChart, TheSharesOfSomeChartsAreThoseTheyHaveAmongAll) {
    const std::vector<ChartCover> charts = {
        {1, 12, 1000, Box(0, 0, 2, 2), 16},     {2, 12, 2000, Box(1.5, 0, 3.5, 2), 16},
        {3, 12, 3000, Box(3, 0, 5, 2), 16},     {4, 12, 4000, Box(4.5, 0, 6.5, 2), 16},
        {5, 8, 180000, Box(0, -1, 10, 3), 11},  {6, 12, 3000, Box(20, 0, 22, 2), 16},
    };
    const ChartCovers covers(charts);
    for (const int zoom : {0, 10, 11, 12, 16}) {
        std::map<int32_t, const ChartShare*> all;
        const ZoomShares everything = covers.SharesAt(zoom);
        for (const ChartShare& share : everything.shares) all[share.chartId] = &share;
        std::vector<int32_t> asked;
        const ZoomShares some = covers.SharesAt(zoom, [&](int32_t chartId) {
            asked.push_back(chartId);
            return chartId == 4;
        });
        EXPECT_EQ(asked.size(), charts.size()) << zoom;
        bool hasWanted = false;
        for (const ChartShare& share : some.shares) {
            ASSERT_EQ(all.count(share.chartId), 1u) << zoom << " " << share.chartId;
            EXPECT_EQ(share.area.Polygons(), all[share.chartId]->area.Polygons()) << zoom << " " << share.chartId;
            EXPECT_NE(share.chartId, 6) << zoom << ": a chart far from the one asked for is not cut";
            hasWanted = hasWanted || share.chartId == 4;
        }
        EXPECT_EQ(hasWanted, all.count(4) == 1) << zoom;
    }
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

namespace qorvel {
namespace {

// An area's name is printed at one point inside it: not in its hole, not in the bay of a U, and in its
// largest part.
TEST(LabelPoints, TheNameOfAnAreaLiesInsideIt) {
    const auto square = [](double west, double south, double east, double north) {
        return Coordinates{west, south, east, south, east, north, west, north, west, south};
    };
    const auto inside = [](const Coordinates& ring, double x, double y) {
        bool in = false;
        for (size_t i = 0, j = ring.size() - 2; i + 1 < ring.size(); j = i, i += 2) {
            if ((ring[i + 1] > y) != (ring[j + 1] > y) &&
                x < (ring[j] - ring[i]) * (y - ring[i + 1]) / (ring[j + 1] - ring[i + 1]) + ring[i]) {
                in = !in;
            }
        }
        return in;
    };
    Geometry holed = Geometry::Flat();
    holed.AddPolygon() = {square(0, 0, 10, 10), square(2, 2, 8, 8)};
    Geometry u = Geometry::Flat();
    u.AddPolygon() = {{0, 0, 9, 0, 9, 9, 6, 9, 6, 3, 3, 3, 3, 9, 0, 9, 0, 0}};
    Geometry twoParts = Geometry::Flat();
    twoParts.AddPolygon() = {square(0, 0, 1, 1)};
    twoParts.AddPolygon() = {square(5, 5, 9, 9)};
    const struct {
        const char* what;
        const Geometry& area;
        Coordinates within;
        Coordinates notWithin;
        double size;
    } cases[] = {
        {"a square with a hole", holed, square(0, 0, 10, 10), square(2, 2, 8, 8), 64.0},
        {"a U", u, u.Polygons()[0][0], square(3, 3, 6, 9), 63.0},
        {"two parts", twoParts, square(5, 5, 9, 9), square(0, 0, 1, 1), 17.0},
    };
    for (const auto& c : cases) {
        const std::optional<LabelPoint> point = LabelPointOf(c.area);
        ASSERT_TRUE(point) << c.what;
        EXPECT_TRUE(inside(c.within, point->x, point->y)) << c.what;
        EXPECT_FALSE(inside(c.notWithin, point->x, point->y)) << c.what;
        EXPECT_DOUBLE_EQ(point->area, c.size) << c.what;
    }
    Geometry flat = Geometry::Flat();
    flat.AddPolygon() = {{0, 0, 5, 0, 0, 0}};
    EXPECT_FALSE(LabelPointOf(flat));
    EXPECT_FALSE(LabelPointOf(Geometry::Flat()));
}

}  // namespace
}  // namespace qorvel
