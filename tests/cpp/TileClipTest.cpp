// Features cut to a tile: to its buffered box alone where one chart covers the whole tile, to the
// chart's share along a border between charts (a point on the border drawn once), and soundings
// thinned to the shoalest per cell below the chart's scale, the same ones at every zoom.
#include "mvt/TileClip.h"
#include "mvt/TileError.h"
#include "mvt/WebMercator.h"
#include "tilebuild/BestChart.h"
#include "tilebuild/ChartZooms.h"
#include "tilebuild/ShareRegion.h"
#include "tilebuild/SoundingThinning.h"

#include <gtest/gtest.h>
#include <ogr_geometry.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace qorvel {
namespace {

constexpr uint32_t kExtent = 4096;
constexpr double kPi = 3.14159265358979323846;

Geometry Points(std::vector<double> coordinates, bool withDepth = false) {
    Geometry geometry = withDepth ? Geometry::WithDepth() : Geometry::Flat();
    geometry.Declare(GeometryType::kMultiPoint);
    for (size_t i = 0; i < coordinates.size(); i += geometry.Dimensions()) {
        if (withDepth) {
            geometry.AddPoint(coordinates[i], coordinates[i + 1], coordinates[i + 2]);
        } else {
            geometry.AddPoint(coordinates[i], coordinates[i + 1]);
        }
    }
    return geometry;
}

Geometry Lines(std::vector<Coordinates> lines, bool withDepth = false) {
    Geometry geometry = withDepth ? Geometry::WithDepth() : Geometry::Flat();
    geometry.Declare(GeometryType::kMultiLineString);
    for (Coordinates& line : lines) geometry.AddLine(0) = std::move(line);
    return geometry;
}

// One polygon of rings given open; each is closed here.
Geometry Area(std::vector<Coordinates> rings) {
    Geometry geometry = Geometry::Flat();
    geometry.Declare(GeometryType::kMultiPolygon);
    Polygon& polygon = geometry.AddPolygon();
    for (Coordinates& ring : rings) {
        ring.push_back(ring[0]);
        ring.push_back(ring[1]);
        polygon.push_back(std::move(ring));
    }
    return geometry;
}

// The vertices as "x y[ z]" joined by commas.
std::string Vertices(const Coordinates& coordinates, size_t dimensions, size_t first = 0, size_t count = SIZE_MAX) {
    const size_t vertices = std::min(count, VertexCount(coordinates, dimensions));
    std::ostringstream text;
    for (size_t k = 0; k < vertices; ++k) {
        const size_t i = ((first + k) % VertexCount(coordinates, dimensions)) * dimensions;
        text << (k ? "," : "") << coordinates[i] << " " << coordinates[i + 1];
        if (dimensions == 3) text << " " << coordinates[i + 2];
    }
    return text.str();
}

// A ring as text from its least vertex (x, then y), in its own direction, without the closing vertex.
std::string RingText(const Coordinates& ring, size_t dimensions) {
    size_t count = VertexCount(ring, dimensions);
    if (count > 1 && ring[0] == ring[(count - 1) * dimensions] && ring[1] == ring[(count - 1) * dimensions + 1]) {
        --count;
    }
    size_t least = 0;
    for (size_t k = 1; k < count; ++k) {
        const auto at = [&](size_t v) { return std::make_pair(ring[v * dimensions], ring[v * dimensions + 1]); };
        if (at(k) < at(least)) least = k;
    }
    Coordinates open(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(count * dimensions));
    return Vertices(open, dimensions, least, count);
}

// The geometry as text: "P x y" per point, "L ..." per line, "A [ring][hole]..." per polygon.
std::string Text(const Geometry& geometry) {
    const size_t dimensions = geometry.Dimensions();
    std::vector<std::string> parts;
    const Coordinates& points = geometry.Points();
    for (size_t i = 0; i < points.size(); i += dimensions) {
        parts.push_back("P " + Vertices(Coordinates(points.begin() + static_cast<std::ptrdiff_t>(i),
                                                    points.begin() + static_cast<std::ptrdiff_t>(i + dimensions)),
                                        dimensions));
    }
    for (const Coordinates& line : geometry.Lines()) parts.push_back("L " + Vertices(line, dimensions));
    for (const Polygon& polygon : geometry.Polygons()) {
        std::string text = "A ";
        for (const Coordinates& ring : polygon) text += "[" + RingText(ring, dimensions) + "]";
        parts.push_back(text);
    }
    std::string all;
    for (const std::string& part : parts) all += (all.empty() ? "" : "; ") + part;
    return all;
}

// Twice the ring's area, taken from its first vertex so that large coordinates cost no precision.
double RingArea(const Coordinates& ring, size_t dimensions) {
    const size_t count = VertexCount(ring, dimensions);
    double twice = 0.0;
    for (size_t k = 0; k < count; ++k) {
        const size_t a = k * dimensions;
        const size_t b = ((k + 1) % count) * dimensions;
        twice += (ring[a] - ring[0]) * (ring[b + 1] - ring[1]) - (ring[b] - ring[0]) * (ring[a + 1] - ring[1]);
    }
    return std::fabs(twice) / 2.0;
}

double AreaOf(const Geometry& geometry) {
    double area = 0.0;
    for (const Polygon& polygon : geometry.Polygons()) {
        for (size_t r = 0; r < polygon.size(); ++r) {
            area += (r == 0 ? 1.0 : -1.0) * RingArea(polygon[r], geometry.Dimensions());
        }
    }
    return area;
}

double LengthOf(const Geometry& geometry) {
    double length = 0.0;
    for (const Coordinates& line : geometry.Lines()) {
        for (size_t i = 0; i + 3 < line.size(); i += 2) {
            length += std::hypot(line[i + 2] - line[i], line[i + 3] - line[i + 1]);
        }
    }
    return length;
}

// ---- The fast clip to the box ----

TEST(TileClip, CutsPointsLinesAndRingsToTheBox) {
    const Box box{0, 0, 10, 10};
    const struct {
        const char* what;
        Geometry input;
        std::string expected;
    } cases[] = {
        {"points inside, outside, on an edge", Points({5, 5, 15, 5, 10, 3, -0.5, 2}), "P 5 5; P 10 3"},
        {"points keep their depth", Points({5, 5, 12.5, 11, 5, 3}, true), "P 5 5 12.5"},
        {"a line inside", Lines({{1, 1, 9, 9, 2, 8}}), "L 1 1,9 9,2 8"},
        {"a line outside", Lines({{-5, -5, -1, 20}}), ""},
        {"a line crossing", Lines({{-5, 5, 15, 5}}), "L 0 5,10 5"},
        {"a line leaving and re-entering", Lines({{2, 2, 2, 15, 8, 15, 8, 2}}), "L 2 2,2 10; L 8 10,8 2"},
        {"a line entering at a vertex on the edge", Lines({{-2, 4, 0, 4, 5, 4}}), "L 0 4,5 4"},
        {"a line touching a corner only", Lines({{-5, 5, 5, 15}}), ""},
        {"a line along an edge", Lines({{-5, 0, 15, 0}}), "L 0 0,10 0"},
        {"a cut line's depth between its ends", Lines({{-10, 5, 0, 10, 5, 10}}, true), "L 0 5 5,10 5 10"},
        {"a ring inside", Area({{1, 1, 4, 1, 4, 4}}), "A [1 1,4 1,4 4]"},
        {"a ring around the whole box", Area({{-5, -5, 15, -5, 15, 15, -5, 15}}), "A [0 0,10 0,10 10,0 10]"},
        {"a ring outside", Area({{20, 20, 30, 20, 30, 30}}), ""},
        {"a concave ring across an edge", Area({{2, -5, 8, -5, 8, 15, 6, 15, 6, 5, 4, 5, 4, 15, 2, 15}}),
         "A [2 0,8 0,8 10,6 10,6 5,4 5,4 10,2 10]"},
        // Its two arms meet outside the box: one ring, joined along the edge, enclosing both.
        {"a concave ring cut in two", Area({{2, 5, 4, 5, 4, 12, 6, 12, 6, 5, 8, 5, 8, 14, 2, 14}}),
         "A [2 5,4 5,4 10,6 10,6 5,8 5,8 10,2 10]"},
        {"a hole across an edge", Area({{-5, -5, 15, -5, 15, 15, -5, 15}, {8, 4, 12, 4, 12, 6, 8, 6}}),
         "A [0 0,10 0,10 10,0 10][8 4,10 4,10 6,8 6]"},
        {"a hole outside", Area({{-5, -5, 15, -5, 15, 15, -5, 15}, {12, 4, 14, 4, 14, 6}}), "A [0 0,10 0,10 10,0 10]"},
        {"an exterior outside takes its holes", Area({{20, 0, 40, 0, 40, 20, 20, 20}, {5, 5, 6, 5, 6, 6}}), ""},
        {"a ring along an edge only", Area({{10, 2, 14, 2, 14, 6, 10, 6}}), ""},
        {"degenerate: a line of one place", Lines({{3, 3, 3, 3}}), ""},
        {"degenerate: a ring of two places", Area({{1, 1, 2, 2}}), ""},
        {"degenerate: a ring without area", Area({{1, 1, 5, 1, 9, 1}}), ""},
        {"degenerate: a ring of two places once cut", Area({{-5, 5, 5, 5, -5, 5.0}}), ""},
    };
    for (const auto& c : cases) {
        const Geometry clipped = ClipToBox(c.input, box);
        EXPECT_EQ(Text(clipped), c.expected) << c.what;
        EXPECT_EQ(clipped.HasZ(), c.input.HasZ()) << c.what;
        EXPECT_EQ(clipped.Declared(), c.input.Declared()) << c.what;
        if (!clipped.Empty()) {
            EXPECT_EQ(clipped.StoredType(), c.input.StoredType()) << c.what;
        }
    }
}

TEST(TileClip, OneClipperServesManyFeatures) {
    BoxClipper clipper(BufferedTile(kExtent, 64));
    EXPECT_EQ(clipper.Bounds().minX, -64.0);
    EXPECT_EQ(clipper.Bounds().maxY, 4160.0);
    const Geometry crossing = Lines({{-100, 10, 4200, 10}});
    const Geometry ring = Area({{-100, -100, 5000, -100, 5000, 5000}});
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Text(clipper.Clip(crossing)), "L -64 10,4160 10");
        EXPECT_EQ(Text(clipper.Clip(ring)), "A [-64 -64,4160 -64,4160 4160]") << round;
    }
}

OGRPolygon OgrPolygon(const Coordinates& ring) {
    OGRLinearRing copy;
    for (size_t i = 0; i + 1 < ring.size(); i += 2) copy.addPoint(ring[i], ring[i + 1]);
    OGRPolygon polygon;
    polygon.addRing(&copy);
    return polygon;
}

double OgrArea(const OGRGeometry& geometry) {
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbPolygon) return geometry.toPolygon()->get_Area();
    if (type == wkbMultiPolygon) return geometry.toMultiPolygon()->get_Area();
    if (type == wkbGeometryCollection) {
        double area = 0.0;
        for (const OGRGeometry* member : *geometry.toGeometryCollection()) area += OgrArea(*member);
        return area;
    }
    return 0.0;
}

// Random star-shaped rings (every vertex seen from the centre) about the box's edges, convex (every
// vertex on a circle) and concave: the clipped area is GEOS's intersection's.
TEST(TileClip, ClippedAreaIsTheIntersectionsArea) {
    const Box box = BufferedTile(kExtent, 64);
    const OGRPolygon boxPolygon = OgrPolygon({box.minX, box.minY, box.maxX, box.minY, box.maxX, box.maxY, box.minX,
                                              box.maxY, box.minX, box.minY});
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> centre(-1500.0, 5600.0);
    std::uniform_real_distribution<double> radius(50.0, 4000.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> vertexCount(4, 60);
    int crossing = 0;
    int splitInPieces = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const bool convex = trial % 2 == 0;
        const double cx = centre(random);
        const double cy = centre(random);
        const double r = radius(random);
        // Vertices around the centre less than half a turn apart: the ring never crosses itself.
        const int vertices = vertexCount(random);
        Coordinates ring;
        for (int i = 0; i < vertices; ++i) {
            const double angle = (i + 0.5 * unit(random)) * 2.0 * kPi / vertices;
            const double reach = convex ? r : r * (0.15 + 0.85 * unit(random));
            ring.push_back(cx + reach * std::cos(angle));
            ring.push_back(cy + reach * std::sin(angle));
        }
        const Geometry area = Area({ring});
        const std::unique_ptr<OGRGeometry> expected(OgrPolygon(area.Polygons()[0][0]).Intersection(&boxPolygon));
        ASSERT_NE(expected, nullptr) << trial;
        const double want = OgrArea(*expected);
        const double got = AreaOf(ClipToBox(area, box));
        EXPECT_NEAR(got, want, 1e-9 * std::max(want, 1.0)) << "trial " << trial << (convex ? " convex" : " concave");
        const double whole = RingArea(ring, 2);
        if (want > 0.0 && want < whole * (1 - 1e-9)) ++crossing;
        if (wkbFlatten(expected->getGeometryType()) == wkbMultiPolygon) ++splitInPieces;
    }
    // The draw reaches the cases that matter: rings across the box's edges, some cut into pieces.
    EXPECT_GT(crossing, 100);
    EXPECT_GT(splitInPieces, 5);
}

// ---- A chart's share within a tile ----

TileAddress TileAt(double lon, double lat, int zoom) {
    const WorldPoint world = LonLatToWorld(lon, lat);
    const double tiles = std::ldexp(1.0, zoom);
    return {zoom, static_cast<int32_t>(std::floor(world.x * tiles)), static_cast<int32_t>(std::floor(world.y * tiles))};
}

Geometry Degrees(double west, double south, double east, double north) {
    return Area({{west, south, east, south, east, north, west, north}});
}

// A coastal chart with a harbour chart inside it: at zoom 14 the harbour chart's share is its box,
// the coastal chart's the rest of its own.
struct TwoCharts {
    static constexpr int kZoom = 14;
    std::map<int32_t, ChartShare> shares;

    TwoCharts() {
        const std::vector<ChartCover> charts = {{1, 10, 180000, Degrees(9.0, 53.0, 11.0, 55.0)},
                                                {2, 14, 12000, Degrees(9.9, 53.95, 10.1, 54.05)}};
        for (const ChartShare& share : SharesAtZoom(charts, kZoom).shares) shares[share.chartId] = share;
    }
};

TEST(ShareRegion, TellsWhetherAShareCoversMissesOrCutsTheTile) {
    const TwoCharts charts;
    ASSERT_EQ(charts.shares.size(), 2u);
    const Box box = BufferedTile(kExtent, 64);
    const struct {
        double lon, lat;
        ShareCover coastal, harbour;
    } tiles[] = {
        {10.0, 54.0, ShareCover::kMisses, ShareCover::kWhole},    // within the harbour chart
        {10.5, 54.5, ShareCover::kWhole, ShareCover::kMisses},    // the coastal chart alone
        {9.9, 54.0, ShareCover::kPart, ShareCover::kPart},        // on the border
        {9.9, 53.95, ShareCover::kPart, ShareCover::kPart},       // at the harbour chart's corner
        {12.0, 54.0, ShareCover::kMisses, ShareCover::kMisses},   // beyond both
        {11.0, 54.5, ShareCover::kPart, ShareCover::kMisses},     // the coastal chart's edge
    };
    for (const auto& t : tiles) {
        const TileAddress tile = TileAt(t.lon, t.lat, TwoCharts::kZoom);
        EXPECT_EQ(ShareRegion(charts.shares.at(1), tile, kExtent, box).Cover(), t.coastal) << t.lon << " " << t.lat;
        EXPECT_EQ(ShareRegion(charts.shares.at(2), tile, kExtent, box).Cover(), t.harbour) << t.lon << " " << t.lat;
    }
}

TEST(ShareRegion, AShareCoveringTheBoxCutsToTheBoxAlone) {
    const TwoCharts charts;
    const Box box = BufferedTile(kExtent, 64);
    const TileAddress tile = TileAt(10.5, 54.5, TwoCharts::kZoom);
    const ShareRegion coastal(charts.shares.at(1), tile, kExtent, box);
    ASSERT_EQ(coastal.Cover(), ShareCover::kWhole);
    const Geometry features[] = {Lines({{-500, 100, 5000, 200}}), Area({{-100, -100, 300, -100, 300, 300}}),
                                 Points({10, 10, -100, 10, 4100, 4100})};
    for (const Geometry& feature : features) EXPECT_EQ(Text(coastal.Cut(feature)), Text(ClipToBox(feature, box)));
    const ShareRegion harbour(charts.shares.at(2), tile, kExtent, box);
    for (const Geometry& feature : features) EXPECT_TRUE(harbour.Cut(feature).Empty());
}

// Along the border, each chart draws its side of a line or area: together the whole, nothing twice.
TEST(ShareRegion, LinesAndAreasAcrossTheBorderAreSharedOut) {
    const TwoCharts charts;
    const Box box = BufferedTile(kExtent, 64);
    for (const auto& place : {std::make_pair(9.9, 54.0), std::make_pair(9.9, 53.95), std::make_pair(10.0, 53.95)}) {
        const TileAddress tile = TileAt(place.first, place.second, TwoCharts::kZoom);
        const ShareRegion coastal(charts.shares.at(1), tile, kExtent, box);
        const ShareRegion harbour(charts.shares.at(2), tile, kExtent, box);
        const Geometry line = Lines({{-30, 100, 1000, 3000, 4100, 900}, {50, 4000, 3900, 50}});
        const Geometry area =
            Area({{-20, 300, 3500, -40, 4000, 3900, 200, 3000}, {1000, 1000, 1500, 1000, 1500, 1500}});
        const Geometry lineCoastal = coastal.Cut(line);
        const Geometry lineHarbour = harbour.Cut(line);
        EXPECT_GT(LengthOf(lineCoastal), 0.0);
        EXPECT_GT(LengthOf(lineHarbour), 0.0);
        EXPECT_NEAR(LengthOf(lineCoastal) + LengthOf(lineHarbour), LengthOf(ClipToBox(line, box)), 1e-6);
        EXPECT_EQ(lineCoastal.Declared(), GeometryType::kMultiLineString);
        const double areaCoastal = AreaOf(coastal.Cut(area));
        const double areaHarbour = AreaOf(harbour.Cut(area));
        EXPECT_GT(areaCoastal, 0.0);
        EXPECT_GT(areaHarbour, 0.0);
        EXPECT_NEAR(areaCoastal + areaHarbour, AreaOf(ClipToBox(area, box)), 1e-6 * AreaOf(area));
        // An area south-west of the place, off the border, is wholly the coastal chart's.
        const Geometry small = ProjectToTile(Degrees(place.first - 0.0012, place.second - 0.0012,
                                                     place.first - 0.0002, place.second - 0.0002),
                                             tile, kExtent);
        ASSERT_NEAR(AreaOf(ClipToBox(small, box)), AreaOf(small), 1e-9 * AreaOf(small));
        EXPECT_EQ(Text(coastal.Cut(small)), Text(small));
        EXPECT_TRUE(harbour.Cut(small).Empty());
    }
}

// A point on the border, at a corner where the shares meet, or near the border, is taken by one
// chart only; on the border by the chart to its east, or on an east-west border to its south.
TEST(ShareRegion, APointOnTheBorderIsDrawnOnce) {
    const TwoCharts charts;
    const Box box = BufferedTile(kExtent, 64);
    const struct {
        double lon, lat;
        int32_t takenBy;
    } points[] = {
        {9.9, 54.0, 2},       // on the harbour chart's western border: the harbour chart lies east
        {9.9, 53.99, 2},
        {10.1, 54.0, 1},      // on its eastern border: the coastal chart lies east
        {10.0, 53.95, 1},     // on its southern border: the coastal chart lies south
        {10.0, 54.05, 2},     // on its northern border: the harbour chart lies south
        {9.9, 53.95, 1},      // its south-western corner: south-east of it is the coastal chart
        {9.9, 54.05, 2},      // its north-western corner: south-east of it is the harbour chart
        {10.1, 53.95, 1},     // its south-eastern corner
        {9.90001, 54.0, 2},   // just inside
        {9.89999, 54.0, 1},   // just outside
    };
    for (const auto& p : points) {
        const TileAddress tile = TileAt(p.lon, p.lat, TwoCharts::kZoom);
        Geometry point = Geometry::Flat();
        point.AddPoint(p.lon, p.lat);
        const Geometry projected = ProjectToTile(point, tile, kExtent);
        int takers = 0;
        for (const auto& [chartId, share] : charts.shares) {
            const ShareRegion region(share, tile, kExtent, box);
            const Geometry kept = region.Cut(projected);
            if (kept.Empty()) continue;
            ++takers;
            EXPECT_EQ(chartId, p.takenBy) << p.lon << " " << p.lat;
            EXPECT_EQ(Text(kept), Text(projected));
        }
        EXPECT_EQ(takers, 1) << p.lon << " " << p.lat;
    }
}

// ---- Soundings thinned ----

TEST(SoundingThinning, CellsGrowBelowTheChartsScale) {
    // A 1:12,000 chart at 42 degrees north is cut into tiles down to zoom 15.
    const int native = ZoomsOfChart(12000, std::nullopt, 42.0)->last;
    ASSERT_EQ(native, 15);
    const struct {
        int zoom;
        double cell;
    } zooms[] = {{18, 0}, {15, 0}, {14, 16}, {13, 32}, {12, 64}, {11, 128}, {10, 256}, {9, 256}, {0, 256}};
    for (const auto& z : zooms) EXPECT_EQ(SoundingCellSize(z.zoom, native, kExtent), z.cell) << z.zoom;
    EXPECT_EQ(SoundingCellSize(14, native, 512), 2.0);
}

TEST(SoundingThinning, KeepsTheShoalestPerCellWhateverTheOrder) {
    const Geometry soundings = Points({
        1, 1, 5.0,    2, 2, 3.2,   9, 9, 4.0,     // one cell: 3.2 stays
        12, 1, 7.0,   15, 5, 7.0,  11, 8, 7.0,    // equal depths: the northernmost (least y)
        25, 3, 2.0,   21, 3, 2.0,                 // equal depths on one row: the westernmost
        -3, -3, 9.0,                              // a cell beyond the tile's corner
        35, 35, 6.5,
    }, true);
    const std::string expected = "P -3 -3 9; P 2 2 3.2; P 12 1 7; P 21 3 2; P 35 35 6.5";
    EXPECT_EQ(Text(ThinSoundings(soundings, 10.0)), expected);
    EXPECT_EQ(ThinSoundings(soundings, 10.0).Declared(), GeometryType::kMultiPoint);

    std::vector<size_t> order(soundings.PointCount());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        Geometry shuffled = Geometry::WithDepth();
        for (size_t i : order) {
            const double* p = &soundings.Points()[i * 3];
            shuffled.AddPoint(p[0], p[1], p[2]);
        }
        EXPECT_EQ(Text(ThinSoundings(shuffled, 10.0)), expected) << round;
    }
    EXPECT_EQ(Text(ThinSoundings(soundings, 0.0)), Text(soundings));
    EXPECT_THROW(ThinSoundings(Lines({{0, 0, 1, 1}}), 10.0), TileError);
    EXPECT_THROW(ThinSoundings(Points({NAN, 1, 2.0}, true), 10.0), TileError);
}

// Soundings at random places and depths (in tenths of a metre, so that depths tie) are thinned in the
// tile holding one place at each zoom: a sounding kept at one zoom is kept at every deeper one.
TEST(SoundingThinning, ASoundingKeptAtAZoomIsKeptAtEveryDeeperOne) {
    std::mt19937 random(99);
    std::uniform_real_distribution<double> lon(9.95, 10.05);
    std::uniform_real_distribution<double> lat(53.97, 54.03);
    std::uniform_int_distribution<int> tenths(0, 300);
    std::uniform_real_distribution<double> nearby(-0.0003, 0.0003);
    // Spread over the chart, and a crowd close together that even the finest cells thin.
    std::vector<std::tuple<double, double, double>> soundings(5000);
    for (size_t i = 0; i < soundings.size(); ++i) {
        auto& [x, y, depth] = soundings[i];
        x = i < 4000 ? lon(random) : 10.01 + nearby(random);
        y = i < 4000 ? lat(random) : 54.01 + nearby(random) / 2.0;
        depth = tenths(random) / 10.0;
    }
    const int native = ZoomsOfChart(12000, std::nullopt, 54.0)->last;
    std::set<size_t> keptBefore;
    for (int zoom = native - 12; zoom <= native + 1; ++zoom) {
        const TileAddress tile = TileAt(10.0, 54.0, zoom);
        Geometry places = Geometry::Flat();
        for (const auto& [x, y, depth] : soundings) places.AddPoint(x, y);
        const Geometry placesInTile = ProjectToTile(places, tile, kExtent);
        const Coordinates& projected = placesInTile.Points();
        Geometry inTile = Geometry::WithDepth();
        std::map<std::pair<double, double>, size_t> which;
        for (size_t i = 0; i < soundings.size(); ++i) {
            inTile.AddPoint(projected[2 * i], projected[2 * i + 1], std::get<2>(soundings[i]));
            which[{projected[2 * i], projected[2 * i + 1]}] = i;
        }
        const Geometry thinned = ThinSoundings(inTile, SoundingCellSize(zoom, native, kExtent));
        std::set<size_t> kept;
        for (size_t i = 0; i < thinned.Points().size(); i += 3) {
            kept.insert(which.at({thinned.Points()[i], thinned.Points()[i + 1]}));
        }
        EXPECT_TRUE(std::includes(kept.begin(), kept.end(), keptBefore.begin(), keptBefore.end())) << "zoom " << zoom;
        if (zoom < native) {
            EXPECT_LT(kept.size(), soundings.size()) << "zoom " << zoom;
        } else {
            EXPECT_EQ(kept.size(), soundings.size()) << "zoom " << zoom;
        }
        keptBefore = kept;
    }
}

}  // namespace
}  // namespace qorvel
