/*
 * Cuts area features into pieces by the tiles of zoom 10 and checks the pieces' tiles, order,
 * area, validity and longitudes. A test fills an Area ring by ring and passes its edges and
 * feature to BuildTiledPolygons; the small helpers then measure the pieces in square degrees. The
 * larger tests assemble the same area as an uncut OGR polygon and take their expected values from
 * it. The AreaRepair tests call the repair and the count of boundary meetings directly, without
 * tiling.
 */
#include "geometry/AreaRepair.h"
#include "tables/TiledAreas.h"

#include <gtest/gtest.h>
#include <ogr_api.h>

#include <cmath>
#include <memory>
#include <utility>

namespace qorvel {
namespace {

// The tables store a tile's row counted from the south, as the tests here count it.
int32_t StoredRow(const TilePiece& piece) { return RowFromSouth(piece.tile); }

// The edges of the tile of zoom 10 at column x and the row y counted from the south.
LonLatBounds StoredBounds(int32_t x, int32_t y) { return TableGridBounds(TileAddress{10, x, 1023 - y}); }

// Zoom 10 has 1024 columns of 360 / 1024 = 0.3515625 degrees, so longitude -70.95 gives 109.05 /
// 0.3515625 = 310.19, column 310. Longitude 180 and latitude 90 are not clamped: they give 1024,
// one past the last column or row, and callers have to allow for that.
TEST(Tiling, TileRowsAreStoredFromTheSouth) {
    const struct {
        double lon, lat;
        int32_t x, y;
    } cases[] = {
        {0.0, 0.0, 512, 512}, {-70.95, 42.35, 310, 645}, {10.0, 53.5, 540, 692},
        {0.0, -90.0, 512, 0}, {0.0, 90.0, 512, 1024},    {180.0, 0.0, 1024, 512},
    };
    for (const auto& c : cases) {
        const TileAddress tile = TableGridTile(c.lon, c.lat, 10);
        EXPECT_EQ(tile.x, c.x) << c.lon << "," << c.lat;
        EXPECT_EQ(RowFromSouth(tile), c.y) << c.lon << "," << c.lat;
        EXPECT_EQ(tile.z, 10);
    }
}

// Row 512 starts slightly south of the equator, at about -0.00022, so a row's edges cannot be
// taken as multiples of 0.3515625. The wider tolerance on the latitudes matches the few decimals
// written here.
TEST(Tiling, TileBoundsUseTheGridsOwnConstants) {
    const LonLatBounds b = StoredBounds(512, 512);
    EXPECT_NEAR(b.west, 0.0, 1e-12);
    EXPECT_NEAR(b.east, 0.3515625, 1e-12);
    EXPECT_NEAR(b.south, -0.00022, 5e-6);
    EXPECT_NEAR(b.north, 0.35134, 5e-6);
}

// An area of closed edges given in degrees.
struct Area {
    // Each ring is one edge, keyed by the id that the feature's spatial pointer names.
    EdgeMap edges;
    AreaFeature feature;
    // Adds one ring as a single closed edge. The caller lists each corner once and gives at least
    // one, since the first point is repeated here to close the ring. Ids run 1, 2, 3 in the order
    // of the calls, and the tests with a hole give the shell first.
    void Ring(std::vector<Point2> points) {
        const int32_t id = static_cast<int32_t>(edges.size()) + 1;
        points.push_back(points.front());
        edges[id].points = std::move(points);
        feature.spatialPointers.push_back({130, id, 1, 1, 2});
    }
};

// Shoelace sum over a flat list x0, y0, x1, y1 and so on. The ring must repeat its first point,
// because the loop has no closing step: a unit square holds 10 numbers, i takes 0, 2, 4 and 6, and
// twice ends at 2 or -2. The absolute value makes the winding irrelevant, and an empty ring gives
// 0.
double RingArea(const Coordinates& ring) {
    double twice = 0.0;
    for (size_t i = 0; i + 3 < ring.size(); i += 2) twice += ring[i] * ring[i + 3] - ring[i + 2] * ring[i + 1];
    return std::fabs(twice) / 2.0;
}

// The first ring of a polygon is its exterior and the later ones are holes, so their areas are
// subtracted. Several polygons in one piece add up.
double PieceArea(const TilePiece& piece) {
    double area = 0.0;
    for (const Polygon& polygon : piece.geometry.Polygons()) {
        area += RingArea(polygon.front());
        for (size_t h = 1; h < polygon.size(); ++h) area -= RingArea(polygon[h]);
    }
    return area;
}

int PolygonCount(const TilePiece& piece) { return static_cast<int>(piece.geometry.Polygons().size()); }

// The square lies within column 512 (0 to 0.3515625) and row 512 (about -0.00022 to 0.35134), so
// nothing is cut off and its 0.1 by 0.1 degrees come back whole.
TEST(Tiling, AreaInsideOneTileGivesOnePieceOfTheSameArea) {
    Area area;
    area.Ring({{0.1, 0.1}, {0.2, 0.1}, {0.2, 0.2}, {0.1, 0.2}});
    const std::vector<TilePiece> pieces = BuildTiledPolygons(area.edges, area.feature, 10).pieces;
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].tile.x, 512);
    EXPECT_EQ(StoredRow(pieces[0]), 512);
    EXPECT_EQ(pieces[0].tile.z, 10);
    EXPECT_NEAR(PieceArea(pieces[0]), 0.01, 1e-12);
}

// The border at 0.3515625 falls between 0.3 and 0.4, leaving strips 0.0515625 and 0.0484375 wide.
// The sum of both areas shows that nothing is lost or counted twice at the cut.
TEST(Tiling, AreaAcrossTwoTilesGivesTwoPiecesWestFirst) {
    Area area;
    area.Ring({{0.3, 0.1}, {0.4, 0.1}, {0.4, 0.2}, {0.3, 0.2}});
    const std::vector<TilePiece> pieces = BuildTiledPolygons(area.edges, area.feature, 10).pieces;
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].tile.x, 512);
    EXPECT_EQ(pieces[1].tile.x, 513);
    EXPECT_NEAR(PieceArea(pieces[0]) + PieceArea(pieces[1]), 0.01, 1e-12);
}

TEST(Tiling, BorderOnlyTouchGivesNoPiece) {
    // The border is read from the grid, not written as a decimal, so that the ring's east side has
    // exactly the tile's own edge value. A rounded number could reach into column 513 and leave a
    // thin sliver there.
    const double border = StoredBounds(513, 512).west;
    Area area;
    area.Ring({{0.2, 0.1}, {border, 0.1}, {border, 0.2}, {0.2, 0.2}});
    const std::vector<TilePiece> pieces = BuildTiledPolygons(area.edges, area.feature, 10).pieces;
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].tile.x, 512);
}

TEST(Tiling, PiecesOfAnAreaInOneTileShareOnePiece) {
    // A U whose two arms reach into the tile to the north: that tile cuts it into two polygons.
    const double north = StoredBounds(512, 512).north;
    Area area;
    area.Ring({{0.05, 0.2}, {0.30, 0.2}, {0.30, north + 0.1}, {0.25, north + 0.1}, {0.25, north - 0.05},
               {0.10, north - 0.05}, {0.10, north + 0.1}, {0.05, north + 0.1}});
    const std::vector<TilePiece> pieces = BuildTiledPolygons(area.edges, area.feature, 10).pieces;
    ASSERT_EQ(pieces.size(), 2u);
    // Within one column the pieces run from south to north. The southern tile holds the base of
    // the U, which joins the arms 0.05 degrees below the border, hence one polygon there and two
    // in the tile above.
    EXPECT_EQ(StoredRow(pieces[0]), 512);
    EXPECT_EQ(PolygonCount(pieces[0]), 1);
    EXPECT_EQ(StoredRow(pieces[1]), 513);
    EXPECT_EQ(PolygonCount(pieces[1]), 2);
    // The outer box is 0.25 wide and reaches from 0.2 to north + 0.1; the notch between the arms
    // is 0.15 wide and 0.15 high. With north near 0.35134 that is 0.0628 - 0.0225, about 0.0403.
    const double whole = 0.25 * (north + 0.1 - 0.2) - 0.15 * 0.15;
    EXPECT_NEAR(PieceArea(pieces[0]) + PieceArea(pieces[1]), whole, 1e-9 * whole);
}

TEST(Tiling, HolesAndManyTilesCoverThePolygonExactly) {
    Area area;
    area.Ring({{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}});
    area.Ring({{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}});
    const std::vector<TilePiece> pieces = BuildTiledPolygons(area.edges, area.feature, 10).pieces;
    // The shell spans columns and rows 509 to 514, which makes 36 tiles. The four tiles of columns
    // and rows 511 and 512 lie wholly inside the hole and give no piece, so 32 remain.
    EXPECT_GT(pieces.size(), 30u);
    double total = 0.0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        total += PieceArea(pieces[i]);
        if (i > 0) {
            const TilePiece& before = pieces[i - 1];
            // Pieces are sorted by column, then by row from the south. The comparison is strict,
            // so a tile that appeared twice in a row would fail as well.
            const bool ordered = before.tile.x < pieces[i].tile.x ||
                                 (before.tile.x == pieces[i].tile.x && StoredRow(before) < StoredRow(pieces[i]));
            EXPECT_TRUE(ordered) << i;
        }
    }
    // The shell's 2 by 2 degrees less the hole's 1 by 1 leave 3; the tolerance is one part in 1e9
    // of that.
    EXPECT_NEAR(total, 3.0, 3e-9);
}

// The least and greatest longitude of a piece's polygons.
std::pair<double, double> LongitudeBounds(const TilePiece& piece) {
    // Starting from the opposite infinities lets the first corner set both ends. Holes are not
    // looked at, as they lie within the exterior and cannot widen it.
    double west = INFINITY;
    double east = -INFINITY;
    for (const Polygon& polygon : piece.geometry.Polygons()) {
        const Coordinates& exterior = polygon.front();
        for (size_t i = 0; i + 1 < exterior.size(); i += 2) {
            west = std::fmin(west, exterior[i]);
            east = std::fmax(east, exterior[i]);
        }
    }
    return {west, east};
}

// Whatever the area's numbers, the tiles visited stay within one turn of columns and the
// grid's rows, every piece lies on the grid, and its longitudes in -180 to 180.
TEST(Tiling, TilesOfAnyAreaStayOnTheGrid) {
    // The two counts of 1024 come from the limits of the grid: the absurd longitudes fill one row
    // for a single turn of columns, and the ring past the poles fills one column over the grid's
    // rows. The last two rings each reach over the 180 degree meridian into one more column.
    const struct {
        const char* what;
        std::vector<Point2> ring;
        size_t pieces;  // 0 means "some"
    } cases[] = {
        {"infinite longitude", {{0.1, 0.1}, {INFINITY, 0.1}, {0.2, 0.2}}, 0},
        {"not a number", {{0.1, 0.1}, {0.2, NAN}, {0.2, 0.2}}, 0},
        {"absurd longitudes", {{-1e9, 0.1}, {1e9, 0.1}, {1e9, 0.2}, {-1e9, 0.2}}, 1024},
        {"past the poles", {{0.1, -100.0}, {0.2, -100.0}, {0.2, 100.0}, {0.1, 100.0}}, 1024},
        {"east of 180 degrees", {{179.9, 0.1}, {180.2, 0.1}, {180.2, 0.2}, {179.9, 0.2}}, 2},
        {"west of -180 degrees", {{-180.2, 0.1}, {-179.9, 0.1}, {-179.9, 0.2}, {-180.2, 0.2}}, 2},
    };
    for (const auto& c : cases) {
        Area area;
        area.Ring(c.ring);
        const std::vector<TilePiece> pieces = BuildTiledPolygons(area.edges, area.feature, 10).pieces;
        // The number of pieces must match exactly, so a ring with an infinite or NaN corner yields
        // no piece at all.
        EXPECT_EQ(pieces.size(), c.pieces) << c.what;
        for (const TilePiece& piece : pieces) {
            EXPECT_TRUE(IsOnGrid(piece.tile)) << c.what;
            const auto [west, east] = LongitudeBounds(piece);
            EXPECT_GE(west, -180.0) << c.what;
            EXPECT_LE(east, 180.0) << c.what;
        }
    }
}

// Column 1024 wraps to 0 and its longitudes move by -360, so 180 to 180.2 becomes -180 to -179.8.
// The order is that of the columns before wrapping: column 1023 comes first although its number is
// greater.
TEST(Tiling, AreaAcrossTheMeridianWrapsItsColumnsAndLongitudes) {
    Area area;
    area.Ring({{179.9, 0.1}, {180.2, 0.1}, {180.2, 0.2}, {179.9, 0.2}});
    const std::vector<TilePiece> pieces = BuildTiledPolygons(area.edges, area.feature, 10).pieces;
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].tile.x, 1023);
    EXPECT_EQ(pieces[1].tile.x, 0);
    EXPECT_NEAR(PieceArea(pieces[0]), 0.01, 1e-12);
    EXPECT_NEAR(PieceArea(pieces[1]), 0.02, 1e-12);
    const auto [eastWest, eastEast] = LongitudeBounds(pieces[0]);
    const auto [westWest, westEast] = LongitudeBounds(pieces[1]);
    EXPECT_NEAR(eastWest, 179.9, 1e-12);
    // The cut edge must sit on the meridian itself, so it is compared to within a few units in the
    // last place. The outer ends, such as 180.2 - 360, carry rounding and get a tolerance.
    EXPECT_DOUBLE_EQ(eastEast, 180.0);
    EXPECT_DOUBLE_EQ(westWest, -180.0);
    EXPECT_NEAR(westEast, -179.8, 1e-12);
}

// The piece as an OGR multipolygon, for GEOS's verdicts on it.
OGRMultiPolygon PieceGeometry(const TilePiece& piece) {
    // OGR's addRing and addGeometry store copies, so the local ring and polygon may go out of
    // scope after each turn. The first ring added to an OGRPolygon becomes its exterior, which
    // fits the order of rings in a piece.
    OGRMultiPolygon pieces;
    for (const Polygon& rings : piece.geometry.Polygons()) {
        OGRPolygon polygon;
        for (const Coordinates& ring : rings) {
            OGRLinearRing copy;
            for (size_t i = 0; i + 1 < ring.size(); i += 2) copy.addPoint(ring[i], ring[i + 1]);
            polygon.addRing(&copy);
        }
        pieces.addGeometry(&polygon);
    }
    return pieces;
}

// A ring of n corners around (lon, lat) whose radius waves between 0.8 and 1.2 times `radius`.
std::vector<Point2> WavyRing(double lon, double lat, double radius, int n) {
    std::vector<Point2> corners;
    for (int i = 0; i < n; ++i) {
        const double turn = 2.0 * M_PI * i / n;
        // The sine makes 40 waves per turn, so 4000 corners give 100 to a wave. With a radius of 6
        // the ring runs between 4.8 and 7.2 degrees from its centre.
        const double r = radius * (1.0 + 0.2 * std::sin(40.0 * turn));
        corners.push_back({lon + r * std::cos(turn), lat + r * std::sin(turn)});
    }
    return corners;
}

// Rows are cut only within the columns the area's boundary reaches in them, and an area of many
// corners over many tiles is cut by halving its tiles: the pieces are still those of every tile of
// the bounding box whose intersection with the area holds a polygon.
TEST(Tiling, PiecesAreThoseOfEveryTileOfTheBoundingBox) {
    // The expected pieces are found the slow way: each tile of the bounding box is intersected
    // with the uncut polygon, and the results are compared one by one with what BuildTiledPolygons
    // returned.
    const struct {
        const char* what;
        std::vector<std::vector<Point2>> rings;
    } cases[] = {
        {"sliver along a diagonal", {{{0.0, 0.0}, {6.0, 5.0}, {6.0, 5.02}}}},
        {"U open to the north", {{{0.0, 0.0}, {4.0, 0.0}, {4.0, 4.0}, {3.0, 4.0}, {3.0, 1.0}, {1.0, 1.0}, {1.0, 4.0},
                                  {0.0, 4.0}}}},
        {"ring with a hole", {{{-2.0, -2.0}, {2.0, -2.0}, {2.0, 2.0}, {-2.0, 2.0}},
                              {{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}}}},
        {"edges on tile borders", {{{StoredBounds(512, 512).west, StoredBounds(512, 512).south},
                                    {StoredBounds(515, 512).west, StoredBounds(512, 512).south},
                                    {StoredBounds(515, 515).west, StoredBounds(512, 515).south},
                                    {StoredBounds(512, 515).west, StoredBounds(512, 515).south}}}},
        {"4000 corners over a thousand tiles, cut by halving", {WavyRing(10.0, 10.0, 6.0, 4000)}},
    };
    for (const auto& c : cases) {
        Area area;
        for (const std::vector<Point2>& ring : c.rings) area.Ring(ring);
        const std::vector<TilePiece> pieces = BuildTiledPolygons(area.edges, area.feature, 10).pieces;

        const OGRPolygon polygon = AssembleAreaPolygon(area.edges, area.feature);
        OGREnvelope envelope;
        polygon.getEnvelope(&envelope);
        const TileAddress low = TableGridTile(envelope.MinX, envelope.MinY, 10);
        const TileAddress high = TableGridTile(envelope.MaxX, envelope.MaxY, 10);
        // Index of the next piece expected. The loops go by column and then by row from the south,
        // the order of the pieces, so one forward walk matches both sides.
        size_t k = 0;
        for (int32_t x = low.x; x <= high.x; ++x) {
            for (int32_t y = RowFromSouth(low); y <= RowFromSouth(high); ++y) {
                const LonLatBounds b = StoredBounds(x, y);
                OGRLinearRing ring;
                ring.addPoint(b.west, b.south);
                ring.addPoint(b.east, b.south);
                ring.addPoint(b.east, b.north);
                ring.addPoint(b.west, b.north);
                ring.closeRings();
                OGRPolygon tile;
                tile.addRing(&ring);
                // Intersection hands back a new geometry that the caller owns, or null when it
                // fails.
                const std::unique_ptr<OGRGeometry> cut(polygon.Intersection(&tile));
                if (cut == nullptr || cut->IsEmpty() || cut->getDimension() < 2) continue;  // a touch, or nothing
                // This has to be an ASSERT: it ends the test before pieces[k] is read past the
                // end.
                ASSERT_LT(k, pieces.size()) << c.what << " misses tile " << x << "," << y;
                EXPECT_EQ(pieces[k].tile.x, x) << c.what;
                EXPECT_EQ(StoredRow(pieces[k]), y) << c.what;
                // The C function measures whatever type the intersection has, polygon,
                // multipolygon or collection, so no cast to a particular class is needed.
                EXPECT_NEAR(PieceArea(pieces[k]), OGR_G_Area(OGRGeometry::ToHandle(cut.get())), 1e-12) << c.what;
                ++k;
            }
        }
        // The loop finds missing and misplaced pieces; this finds surplus ones left over at the
        // end.
        EXPECT_EQ(k, pieces.size()) << c.what;
    }
}

// The corners of a star ring around (lon, lat): corner i at i * step turns / n.
std::vector<Point2> Star(double lon, double lat, double radius, int n, int step) {
    // With 11 corners and a step of 5 the ring visits positions 0, 5, 10, 4, 9 and so on. The step
    // must share no factor with n, or corners would repeat. Such a star crosses itself n * (step -
    // 1) times when step is below n / 2: 11 * 4 = 44.
    std::vector<Point2> corners;
    for (int i = 0; i < n; ++i) {
        // The remainder is taken in integers, which keeps the angle within one turn however many
        // turns the star makes.
        const double angle = 2.0 * M_PI * static_cast<double>((static_cast<long>(i) * step) % n) / n;
        corners.push_back({lon + radius * std::cos(angle), lat + radius * std::sin(angle)});
    }
    return corners;
}

// An area whose boundary crosses itself is made valid before it is cut, and its pieces are
// valid and cover it; one crossing itself too often to mend at a bounded cost is left out.
TEST(Tiling, SelfCrossingAreasAreMadeValidOrLeftOut) {
    const struct {
        const char* what;
        std::vector<Point2> ring;
        bool leftOut;
        size_t tiles;  // of the bounding box, at level 10
    } cases[] = {
        {"bow tie over many tiles", {{0.1, 0.1}, {3.0, 3.0}, {3.0, 0.1}, {0.1, 3.0}}, false, 10 * 10},
        {"star of 11 corners, 44 crossings", Star(10.0, 10.0, 4.0, 11, 5), false, 24 * 25},
        {"star of 1601 corners, over 600,000 crossings", Star(10.0, 10.0, 4.0, 1601, 800), true, 24 * 25},
    };
    for (const auto& c : cases) {
        Area area;
        area.Ring(c.ring);
        const TiledArea tiled = BuildTiledPolygons(area.edges, area.feature, 10);
        // An area that is given up yields no pieces and a reason, never a partial result.
        if (c.leftOut) {
            EXPECT_TRUE(tiled.pieces.empty()) << c.what;
            EXPECT_EQ(tiled.leftOut, "its boundary meets itself more than 1000 times") << c.what;
            continue;
        }
        EXPECT_EQ(tiled.leftOut, "") << c.what;
        EXPECT_GT(tiled.pieces.size(), 1u) << c.what;
        EXPECT_LE(tiled.pieces.size(), c.tiles) << c.what;
        const OGRPolygon polygon = AssembleAreaPolygon(area.edges, area.feature);
        // The valid geometry may be the polygon itself and not a copy, so the polygon has to
        // outlive it.
        const ValidArea valid = MakeAreaValid(polygon);
        ASSERT_NE(valid.geometry, nullptr) << c.what;
        double total = 0.0;
        for (const TilePiece& piece : tiled.pieces) {
            EXPECT_TRUE(PieceGeometry(piece).IsValid()) << c.what << " " << TileName(piece.tile);
            total += PieceArea(piece);
        }
        // The reference is the mended area. The bow tie's two triangles wind in opposite
        // directions, so the signed area of its raw ring would cancel to 0. The const_cast is
        // there because ToHandle takes a non-const pointer; measuring the area changes nothing.
        const double whole = OGR_G_Area(OGRGeometry::ToHandle(const_cast<OGRGeometry*>(valid.geometry)));
        EXPECT_NEAR(total, whole, 1e-9 * whole) << c.what;
    }
}

// A valid polygon is handed back by address, with no mended copy made, so the result may be used
// only while the input lives.
TEST(AreaRepair, ValidAreasAreTakenAsTheyAre) {
    Area area;
    area.Ring({{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}});
    const OGRPolygon polygon = AssembleAreaPolygon(area.edges, area.feature);
    const ValidArea valid = MakeAreaValid(polygon);
    EXPECT_EQ(valid.geometry, &polygon);
    EXPECT_EQ(valid.mended, nullptr);
    EXPECT_EQ(valid.leftOut, "");
}

// Every pair of segments that are not neighbours in a ring and touch or cross counts once; the
// count stops past its limit, or when it would compare more pairs than its budget.
TEST(AreaRepair, CountsWhereTheBoundaryMeetsItself) {
    // The counts are of segment pairs, not of places. The ring that visits (1, 1) twice has two
    // segments at each visit, 2 * 2 = 4 pairs; the hole's corner on the shell's side pairs two
    // segments with one. A repeated corner makes a segment of no length, which must not turn its
    // two neighbours into a meeting. Past a limit of 10 the count stops at 11.
    const struct {
        const char* what;
        std::vector<std::vector<Point2>> rings;
        size_t limit;
        uint64_t budget;
        size_t count;
        bool complete;
    } cases[] = {
        {"square", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 10, 1000, 0, true},
        {"bow tie", {{{0, 0}, {1, 1}, {1, 0}, {0, 1}}}, 10, 1000, 1, true},
        {"repeated corner", {{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}}, 10, 1000, 0, true},
        {"ring touching itself at a corner", {{{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}}, 10, 1000, 4, true},
        {"hole touching the shell", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{0, 1}, {1, 1}, {1, 2}}}, 10, 1000, 2, true},
        {"star of 11 corners", {Star(0, 0, 1, 11, 5)}, 100, 1000, 44, true},
        {"star of 11 corners past the limit", {Star(0, 0, 1, 11, 5)}, 10, 1000, 11, false},
        {"star of 11 corners past the budget", {Star(0, 0, 1, 11, 5)}, 100, 20, 0, false},
    };
    for (const auto& c : cases) {
        Area area;
        for (const std::vector<Point2>& ring : c.rings) area.Ring(ring);
        const OGRPolygon polygon = AssembleAreaPolygon(area.edges, area.feature);
        const BoundaryMeetings meetings = CountBoundaryMeetings(polygon, c.limit, c.budget);
        // A count of 0 that is not complete marks the case stopped by its budget, where the number
        // found so far is not checked.
        if (c.complete || c.count > 0) {
            EXPECT_EQ(meetings.count, c.count) << c.what;
        }
        EXPECT_EQ(meetings.complete, c.complete) << c.what;
    }
}

// A feature without spatial pointers is accepted as an empty area.
TEST(Tiling, AreaWithoutRingsGivesNoPieces) {
    Area area;
    EXPECT_TRUE(BuildTiledPolygons(area.edges, area.feature, 10).pieces.empty());
}

}  // namespace
}  // namespace qorvel
