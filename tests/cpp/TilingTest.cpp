#include "store/Tiling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace qorvel {
namespace {

TEST(Tiling, TileNumbersCountRowsFromTheSouth) {
    const struct {
        double lon, lat;
        int32_t x, y;
    } cases[] = {
        {0.0, 0.0, 512, 512}, {-70.95, 42.35, 310, 645}, {10.0, 53.5, 540, 692},
        {0.0, -90.0, 512, 0}, {0.0, 90.0, 512, 1024},    {180.0, 0.0, 1024, 512},
    };
    for (const auto& c : cases) {
        const TileIndex tile = LonLatToTile(c.lon, c.lat, 10);
        EXPECT_EQ(tile.x, c.x) << c.lon << "," << c.lat;
        EXPECT_EQ(tile.y, c.y) << c.lon << "," << c.lat;
        EXPECT_EQ(tile.level, 10);
    }
}

TEST(Tiling, TileBoundsUseTheGridsOwnConstants) {
    const TileBounds b = BoundsOfTile(512, 512, 10);
    EXPECT_NEAR(b.west, 0.0, 1e-12);
    EXPECT_NEAR(b.east, 0.3515625, 1e-12);
    EXPECT_NEAR(b.south, -0.00022, 5e-6);
    EXPECT_NEAR(b.north, 0.35134, 5e-6);
}

// An area of closed edges given in degrees.
struct Area {
    EdgeMap edges;
    AreaFeature feature;
    void Ring(std::vector<Point2> points) {
        const int32_t id = static_cast<int32_t>(edges.size()) + 1;
        points.push_back(points.front());
        edges[id].points = std::move(points);
        feature.spatialPointers.push_back({130, id, 1, 1, 2});
    }
};

double RingArea(const gaiaRing& ring) {
    double twice = 0.0;
    for (int i = 0; i + 1 < ring.Points; ++i) {
        double x0, y0, x1, y1;
        gaiaGetPoint(ring.Coords, i, &x0, &y0);
        gaiaGetPoint(ring.Coords, i + 1, &x1, &y1);
        twice += x0 * y1 - x1 * y0;
    }
    return std::fabs(twice) / 2.0;
}

double PieceArea(const TilePiece& piece) {
    double area = 0.0;
    for (const gaiaPolygon* p = piece.geometry->FirstPolygon; p != nullptr; p = p->Next) {
        area += RingArea(*p->Exterior);
        for (int h = 0; h < p->NumInteriors; ++h) area -= RingArea(p->Interiors[h]);
    }
    return area;
}

int PolygonCount(const TilePiece& piece) {
    int count = 0;
    for (const gaiaPolygon* p = piece.geometry->FirstPolygon; p != nullptr; p = p->Next) ++count;
    return count;
}

TEST(Tiling, AreaInsideOneTileGivesOnePieceOfTheSameArea) {
    Area area;
    area.Ring({{0.1, 0.1}, {0.2, 0.1}, {0.2, 0.2}, {0.1, 0.2}});
    const std::vector<TilePiece> pieces = BuildTiledPolygons(area.edges, area.feature, 10).pieces;
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].x, 512);
    EXPECT_EQ(pieces[0].y, 512);
    EXPECT_EQ(pieces[0].level, 10);
    EXPECT_NEAR(PieceArea(pieces[0]), 0.01, 1e-12);
}

TEST(Tiling, AreaAcrossTwoTilesGivesTwoPiecesWestFirst) {
    Area area;
    area.Ring({{0.3, 0.1}, {0.4, 0.1}, {0.4, 0.2}, {0.3, 0.2}});
    const std::vector<TilePiece> pieces = BuildTiledPolygons(area.edges, area.feature, 10).pieces;
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].x, 512);
    EXPECT_EQ(pieces[1].x, 513);
    EXPECT_NEAR(PieceArea(pieces[0]) + PieceArea(pieces[1]), 0.01, 1e-12);
}

TEST(Tiling, BorderOnlyTouchGivesNoPiece) {
    const double border = BoundsOfTile(513, 512, 10).west;
    Area area;
    area.Ring({{0.2, 0.1}, {border, 0.1}, {border, 0.2}, {0.2, 0.2}});
    const std::vector<TilePiece> pieces = BuildTiledPolygons(area.edges, area.feature, 10).pieces;
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].x, 512);
}

TEST(Tiling, PiecesOfAnAreaInOneTileShareOnePiece) {
    // A U whose two arms reach into the tile to the north: that tile cuts it into two polygons.
    const double north = BoundsOfTile(512, 512, 10).north;
    Area area;
    area.Ring({{0.05, 0.2}, {0.30, 0.2}, {0.30, north + 0.1}, {0.25, north + 0.1}, {0.25, north - 0.05},
               {0.10, north - 0.05}, {0.10, north + 0.1}, {0.05, north + 0.1}});
    const std::vector<TilePiece> pieces = BuildTiledPolygons(area.edges, area.feature, 10).pieces;
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].y, 512);
    EXPECT_EQ(PolygonCount(pieces[0]), 1);
    EXPECT_EQ(pieces[1].y, 513);
    EXPECT_EQ(PolygonCount(pieces[1]), 2);
    const double whole = 0.25 * (north + 0.1 - 0.2) - 0.15 * 0.15;
    EXPECT_NEAR(PieceArea(pieces[0]) + PieceArea(pieces[1]), whole, 1e-9 * whole);
}

TEST(Tiling, HolesAndManyTilesCoverThePolygonExactly) {
    Area area;
    area.Ring({{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}});
    area.Ring({{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}});
    const std::vector<TilePiece> pieces = BuildTiledPolygons(area.edges, area.feature, 10).pieces;
    EXPECT_GT(pieces.size(), 30u);
    double total = 0.0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        total += PieceArea(pieces[i]);
        if (i > 0) {
            const bool ordered = pieces[i - 1].x < pieces[i].x ||
                                 (pieces[i - 1].x == pieces[i].x && pieces[i - 1].y < pieces[i].y);
            EXPECT_TRUE(ordered) << i;
        }
    }
    EXPECT_NEAR(total, 3.0, 3e-9);
}

// The least and greatest longitude of a piece's polygons.
std::pair<double, double> LongitudeBounds(const TilePiece& piece) {
    double west = INFINITY;
    double east = -INFINITY;
    for (const gaiaPolygon* p = piece.geometry->FirstPolygon; p != nullptr; p = p->Next) {
        for (int i = 0; i < p->Exterior->Points; ++i) {
            double x, y;
            gaiaGetPoint(p->Exterior->Coords, i, &x, &y);
            west = std::fmin(west, x);
            east = std::fmax(east, x);
        }
    }
    return {west, east};
}

// Whatever the area's numbers, the tiles visited stay within one turn of columns and the
// grid's rows, every piece lies on the grid, and its longitudes in -180 to 180.
TEST(Tiling, TilesOfAnyAreaStayOnTheGrid) {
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
        EXPECT_EQ(pieces.size(), c.pieces) << c.what;
        for (const TilePiece& piece : pieces) {
            EXPECT_TRUE(piece.x >= 0 && piece.x < 1024 && piece.y >= 0 && piece.y < 1024) << c.what;
            const auto [west, east] = LongitudeBounds(piece);
            EXPECT_GE(west, -180.0) << c.what;
            EXPECT_LE(east, 180.0) << c.what;
        }
    }
}

TEST(Tiling, AreaAcrossTheMeridianWrapsItsColumnsAndLongitudes) {
    Area area;
    area.Ring({{179.9, 0.1}, {180.2, 0.1}, {180.2, 0.2}, {179.9, 0.2}});
    const std::vector<TilePiece> pieces = BuildTiledPolygons(area.edges, area.feature, 10).pieces;
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].x, 1023);
    EXPECT_EQ(pieces[1].x, 0);
    EXPECT_NEAR(PieceArea(pieces[0]), 0.01, 1e-12);
    EXPECT_NEAR(PieceArea(pieces[1]), 0.02, 1e-12);
    const auto [eastWest, eastEast] = LongitudeBounds(pieces[0]);
    const auto [westWest, westEast] = LongitudeBounds(pieces[1]);
    EXPECT_NEAR(eastWest, 179.9, 1e-12);
    EXPECT_DOUBLE_EQ(eastEast, 180.0);
    EXPECT_DOUBLE_EQ(westWest, -180.0);
    EXPECT_NEAR(westEast, -179.8, 1e-12);
}

TEST(Tiling, AreaWithoutRingsGivesNoPieces) {
    Area area;
    EXPECT_TRUE(BuildTiledPolygons(area.edges, area.feature, 10).pieces.empty());
}

}  // namespace
}  // namespace qorvel
