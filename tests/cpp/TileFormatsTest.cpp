// The vector tile formats: tile numbering and projection, the geometry commands and attributes of
// a vector tile, gzip, the PMTiles directories, and the archives, read back by GDAL's own MVT and
// MBTiles drivers (the PMTiles archive is read back by an independent reader in
// tests/python/test_tile_formats.py).
#include "TestSupport.h"
#include "mvt/MvtGeometry.h"
#include "mvt/MvtTile.h"
#include "mvt/TileAddress.h"
#include "mvt/TileError.h"
#include "mvt/WebMercator.h"
#include "tilearchive/Gzip.h"
#include "tilearchive/MbtilesWriter.h"
#include "tilearchive/PmtilesDirectory.h"
#include "tilearchive/PmtilesWriter.h"

#include <gdal.h>
#include <ogr_api.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qorvel {
namespace {

using testing::TempDir;

// ---- Tile numbering and projection ----

TEST(TileFormats, TileIdsFollowTheHilbertCurveZoomAfterZoom) {
    // A zoom's ids start after all the tiles of the lower zooms, at (4^z - 1) / 3: 1, 5 and 21 for
    // zooms 1 to 3, and 5592405 for zoom 12. Zoom 1 shows the order of the curve, (0,0), (0,1),
    // (1,1), (1,0), and each zoom ends in its north-eastern corner: 5 + 15 = 20 for tile 2/3/0, 21
    // + 63 = 84 for tile 3/7/0.
    const struct {
        TileAddress tile;
        uint64_t id;
    } cases[] = {
        {{0, 0, 0}, 0},  {{1, 0, 0}, 1},  {{1, 0, 1}, 2},  {{1, 1, 1}, 3},          {{1, 1, 0}, 4},
        {{2, 0, 0}, 5},  {{2, 3, 0}, 20}, {{3, 0, 0}, 21}, {{3, 7, 0}, 84},         {{12, 0, 0}, 5592405},
        {{30, 0, 0}, ((uint64_t{1} << 60) - 1) / 3},
    };
    for (const auto& c : cases) EXPECT_EQ(HilbertTileId(c.tile), c.id) << TileName(c.tile);
}

// Proves a one-to-one numbering by counting: size * size tiles get ids that are all below size *
// size from the zoom's start and never repeat, so no id of the zoom is left over either.
TEST(TileFormats, TileIdsNumberEveryTileOfAZoomOnce) {
    for (int32_t z = 0; z <= 4; ++z) {
        const int32_t size = 1 << z;
        // Tile (0,0) has to carry the lowest id of its zoom. The subtraction below is unsigned, so
        // a lower id would wrap round to a huge number and fail the range check.
        const uint64_t first = HilbertTileId({z, 0, 0});
        std::vector<bool> seen(static_cast<size_t>(size) * size, false);
        for (int32_t x = 0; x < size; ++x) {
            for (int32_t y = 0; y < size; ++y) {
                const uint64_t along = HilbertTileId({z, x, y}) - first;
                // An ASSERT and not an EXPECT, because the next lines use the value as an index
                // into seen.
                ASSERT_LT(along, seen.size()) << z << "/" << x << "/" << y;
                EXPECT_FALSE(seen[along]) << z << "/" << x << "/" << y;
                seen[along] = true;
            }
        }
    }
}

TEST(TileFormats, AddressesOffTheGridAreRefused) {
    // One address for each limit: a zoom below 0 and one above 30, then at zoom 2, where columns
    // and rows run from 0 to 3, a column of 4, a row of 4 and a column of -1.
    const TileAddress off[] = {{-1, 0, 0}, {31, 0, 0}, {2, 4, 0}, {2, 0, 4}, {2, -1, 0}};
    for (const TileAddress& tile : off) {
        EXPECT_FALSE(IsOnGrid(tile)) << TileName(tile);
        EXPECT_THROW(CheckOnGrid(tile, "a test"), TileError) << TileName(tile);
    }
    // The last column of the deepest zoom, 2^30 - 1, still fits a signed 32-bit integer and has to
    // be accepted.
    EXPECT_TRUE(IsOnGrid({30, (1 << 30) - 1, 0}));
    // Rows are flipped within the zoom as 2^z - 1 - y: at zoom 3 the northernmost row 0 becomes 7
    // and the southernmost row 7 becomes 0.
    EXPECT_EQ(RowFromSouth({3, 5, 0}), 7);
    EXPECT_EQ(RowFromSouth({3, 5, 7}), 0);
}

TEST(TileFormats, LonLatProjectsOntoTheWorldSquareFromTheNorthWest) {
    const struct {
        double lon, lat, x, y;
    } cases[] = {
        {0.0, 0.0, 0.5, 0.5},
        {-180.0, kMercatorLatitudeLimit, 0.0, 0.0},
        {180.0, -kMercatorLatitudeLimit, 1.0, 1.0},
        {90.0, 90.0, 0.75, 0.0},  // beyond the limit: at the edge
        {-90.0, 66.51326044311186, 0.25, 0.25},
    };
    for (const auto& c : cases) {
        const WorldPoint p = LonLatToWorld(c.lon, c.lat);
        // x is linear in the longitude, (lon + 180) / 360, so 90 degrees east gives 0.75 almost
        // exactly. y goes through the logarithm of the Mercator formula and gets a wider
        // tolerance.
        EXPECT_NEAR(p.x, c.x, 1e-12) << c.lon << "," << c.lat;
        EXPECT_NEAR(p.y, c.y, 1e-9) << c.lon << "," << c.lat;
    }
}

TEST(TileFormats, ATilesCornersProjectToItsExtent) {
    const TileAddress tiles[] = {{0, 0, 0}, {1, 1, 0}, {10, 309, 378}, {14, 4950, 6060}};
    for (const TileAddress& tile : tiles) {
        const LonLatBounds b = TileLonLatBounds(tile);
        Geometry corners = Geometry::Flat();
        corners.AddPoint(b.west, b.north);
        corners.AddPoint(b.east, b.south);
        // The middle is taken along the northern edge because only longitude is linear in the
        // projection. A latitude halfway between north and south would not land on 2048.
        corners.AddPoint((b.west + b.east) / 2.0, b.north);
        const Geometry projected = ProjectToTile(corners, tile, 4096);
        // Flat points lie in one array as x, y, x, y, so three points make six numbers: the
        // north-western corner, the south-eastern corner and the middle of the northern edge, with
        // y growing southwards.
        const std::vector<double> expected = {0.0, 0.0, 4096.0, 4096.0, 2048.0, 0.0};
        ASSERT_EQ(projected.Points().size(), expected.size()) << TileName(tile);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(projected.Points()[i], expected[i], 1e-6) << TileName(tile) << " coordinate " << i;
        }
    }
}

// Which tiles a box reaches decides which tiles get a feature: one on a tile's border, one whose
// stroke runs into the neighbour's buffer, and one at the world's edge must each land where a map
// client draws it, and never off the grid.
TEST(TileFormats, BoxesReachTheirTilesAndTheBufferTheNeighbours) {
    const struct {
        const char* what;
        // Corners as minX, minY, maxX, maxY in fractions of the world square, y growing
        // southwards. At zoom 2 a tile is 0.25 wide, so 0.30 to 0.40 lies in column 1.
        WorldBox box;
        // In the same unit as the box, not in tiles: 0.26 - 0.02 = 0.24 falls below the border at
        // 0.25 and reaches tile 0, while 0.30 + 0.02 = 0.32 stays in tile 1. Measured in tiles of
        // zoom 2, 0.02 would be 0.005 of the world and would not reach over.
        double buffer;
        // Both ends belong to the range, so a single tile has equal minimum and maximum, and a
        // maximum below its minimum means no tiles.
        TileBox tiles;  // at zoom 2
    } cases[] = {
        {"inside one tile", {0.30, 0.30, 0.40, 0.40}, 0.0, {1, 1, 1, 1}},
        {"on a border: the tile east and south of it", {0.50, 0.50, 0.50, 0.50}, 0.0, {2, 2, 2, 2}},
        {"a buffer over the border", {0.26, 0.26, 0.30, 0.30}, 0.02, {0, 0, 1, 1}},
        {"past the world's edges, clamped", {-0.5, -0.5, 1.5, 0.1}, 0.0, {0, 0, 3, 0}},
        {"wholly off the grid", {1.2, 0.2, 1.3, 0.3}, 0.0, {0, 0, -1, -1}},
        {"empty", {0.4, 0.4, 0.3, 0.3}, 0.0, {0, 0, -1, -1}},
    };
    for (const auto& c : cases) {
        const TileBox tiles = TilesReaching(c.box, 2, c.buffer);
        EXPECT_EQ(tiles.Empty(), c.tiles.Empty()) << c.what;
        // For a box without tiles only the emptiness counts; which numbers express it is left
        // open.
        if (!c.tiles.Empty()) {
            EXPECT_EQ(std::vector<int32_t>({tiles.minX, tiles.minY, tiles.maxX, tiles.maxY}),
                      std::vector<int32_t>({c.tiles.minX, c.tiles.minY, c.tiles.maxX, c.tiles.maxY}))
                << c.what;
        }
    }
    // A block of zoom 3 holds the four tiles of zoom 4 under it, and they cover its square.
    const TileBox under = TilesWithin(TileAddress{3, 5, 2}, 4);
    // One zoom deeper, each tile splits into two columns and two rows: 5 * 2 = 10 and 11, 2 * 2 =
    // 4 and 5.
    EXPECT_EQ(std::vector<int32_t>({under.minX, under.minY, under.maxX, under.maxY}),
              std::vector<int32_t>({10, 4, 11, 5}));
    // The box ends at the far edge of its last tile, hence (5 + 1) / 16 = 3/8 for maxY, while minX
    // is 10 / 16 = 5/8. Such fractions are exact in binary, which permits a comparison without a
    // tolerance.
    const WorldBox square = WorldBoxOf(under, 4);
    EXPECT_DOUBLE_EQ(square.minX, 5.0 / 8.0);
    EXPECT_DOUBLE_EQ(square.maxY, 3.0 / 8.0);
}

TEST(TileFormats, ProjectionKeepsPartsAndRings) {
    // Coordinates with depth come in threes, so the twelve numbers of each ring below are four
    // vertices, and eight numbers once the depth is gone.
    Geometry lonLat = Geometry::WithDepth();
    Polygon& polygon = lonLat.AddPolygon();
    polygon.push_back({0.0, 0.0, 1.0, 10.0, 0.0, 1.0, 10.0, 10.0, 1.0, 0.0, 0.0, 1.0});
    polygon.push_back({1.0, 1.0, 2.0, 2.0, 1.0, 2.0, 2.0, 2.0, 2.0, 1.0, 1.0, 2.0});
    const Geometry projected = ProjectToTile(lonLat, {0, 0, 0}, 4096);
    ASSERT_EQ(projected.Polygons().size(), 1u);
    ASSERT_EQ(projected.Polygons()[0].size(), 2u);
    EXPECT_EQ(projected.Polygons()[0][0].size(), 8u);  // z dropped
    EXPECT_FALSE(projected.HasZ());
    // Index 2 is the x of the second vertex, at 10 degrees east: 2048 for the meridian in the
    // middle of the only tile of zoom 0, plus 4096 * 10 / 360, about 113.8.
    EXPECT_NEAR(projected.Polygons()[0][0][2], 2048.0 + 4096.0 * 10.0 / 360.0, 1e-9);
}

// ---- Vector tile geometry ----

Geometry Points(const std::vector<double>& xy) {
    Geometry g = Geometry::Flat();
    // Testing i + 1 keeps an odd number at the end from being read as half a point, and lets an
    // empty list through without the underflow that size() - 1 would bring.
    for (size_t i = 0; i + 1 < xy.size(); i += 2) g.AddPoint(xy[i], xy[i + 1]);
    return g;
}

Geometry Lines(const std::vector<std::vector<double>>& lines) {
    Geometry g = Geometry::Flat();
    // AddLine takes the number of vertices, half the count of the numbers, and hands back the
    // line's coordinates, which are then replaced as a whole.
    for (const auto& line : lines) g.AddLine(line.size() / 2) = line;
    return g;
}

Geometry Polygons(const std::vector<std::vector<std::vector<double>>>& polygons) {
    Geometry g = Geometry::Flat();
    for (const auto& rings : polygons) {
        // The first ring of a polygon is its exterior and the later ones are its holes; the
        // encoder relies on that order, not on the direction the rings are given in.
        Polygon& polygon = g.AddPolygon();
        for (const auto& ring : rings) polygon.push_back(ring);
    }
    return g;
}

TEST(TileFormats, GeometriesBecomeCommands) {
    const struct {
        const char* name;
        Geometry geometry;
        // A geometry of which nothing is left after rounding has kUnknown and no commands. That is
        // a normal result and not an error, unlike the inputs of the next test.
        MvtGeometryType type;
        // A command packs its number and its repeat count as id | count << 3: 9 is one MoveTo, 17
        // two, 18 two LineTo, 26 three and 15 a ClosePath. The numbers after it are zigzagged
        // steps from the cursor. For the two points, (5,7) gives 10, 14 and the step (-2,-5) to
        // (3,2) gives 3, 9.
        std::vector<uint32_t> commands;
    } cases[] = {
        {"a point", Points({25, 17}), MvtGeometryType::kPoint, {9, 50, 34}},
        {"two points", Points({5, 7, 3, 2}), MvtGeometryType::kPoint, {17, 10, 14, 3, 9}},
        {"rounded to the nearest", Points({24.5, 16.6}), MvtGeometryType::kPoint, {9, 50, 34}},
        {"a line", Lines({{2, 2, 2, 10, 10, 10}}), MvtGeometryType::kLineString, {9, 4, 4, 18, 0, 16, 16, 0}},
        {"two lines, the cursor carried over", Lines({{2, 2, 2, 10, 10, 10}, {1, 1, 3, 5}}),
         MvtGeometryType::kLineString, {9, 4, 4, 18, 0, 16, 16, 0, 9, 17, 17, 10, 4, 8}},
        {"repeated vertices dropped", Lines({{2, 2, 2, 2, 2.4, 2.3, 2, 10, 2, 10}}), MvtGeometryType::kLineString,
         {9, 4, 4, 10, 0, 16}},
        {"a line of one place dropped, the other kept", Lines({{7, 7, 7.2, 6.9}, {2, 2, 2, 10}}),
         MvtGeometryType::kLineString, {9, 4, 4, 10, 0, 16}},
        {"a line of one place", Lines({{7, 7, 7.2, 6.9}}), MvtGeometryType::kUnknown, {}},
        {"a clockwise triangle", Polygons({{{3, 6, 8, 12, 20, 34, 3, 6}}}), MvtGeometryType::kPolygon,
         {9, 6, 12, 18, 10, 12, 24, 44, 15}},
        {"an anticlockwise exterior turned", Polygons({{{3, 6, 20, 34, 8, 12, 3, 6}}}), MvtGeometryType::kPolygon,
         {9, 6, 12, 18, 10, 12, 24, 44, 15}},
        {"an open ring closed", Polygons({{{3, 6, 8, 12, 20, 34}}}), MvtGeometryType::kPolygon,
         {9, 6, 12, 18, 10, 12, 24, 44, 15}},
        // The hole comes clockwise like its exterior and is turned: (2,2) (2,8) (8,8) (8,2).
        {"a square with a hole",
         Polygons({{{0, 0, 10, 0, 10, 10, 0, 10, 0, 0}, {2, 2, 8, 2, 8, 8, 2, 8, 2, 2}}}),
         MvtGeometryType::kPolygon,
         {9, 0, 0, 26, 20, 0, 0, 20, 19, 0, 15, 9, 4, 15, 26, 0, 12, 12, 0, 0, 11, 15}},
        {"a hole of no area dropped", Polygons({{{3, 6, 8, 12, 20, 34, 3, 6}, {4, 4, 5, 5, 6, 6, 4, 4}}}),
         MvtGeometryType::kPolygon, {9, 6, 12, 18, 10, 12, 24, 44, 15}},
        {"a ring of two places after rounding",
         Polygons({{{3, 6, 3.1, 6.2, 8, 12, 3, 6}}}), MvtGeometryType::kUnknown, {}},
        {"an exterior of no area drops its holes",
         Polygons({{{0, 0, 10, 0, 20, 0, 0, 0}, {2, 2, 8, 2, 8, 8, 2, 2}}}), MvtGeometryType::kUnknown, {}},
        {"a second polygon after a dropped one",
         Polygons({{{0, 0, 1, 0, 2, 0}}, {{3, 6, 8, 12, 20, 34}}}), MvtGeometryType::kPolygon,
         {9, 6, 12, 18, 10, 12, 24, 44, 15}},
        {"nothing", Geometry::Flat(), MvtGeometryType::kUnknown, {}},
    };
    for (const auto& c : cases) {
        // Closing a ring leaves the cursor on the last vertex written, not on the ring's first. In
        // the square with a hole the exterior ends at (0,10), so the move to (2,2) is the step
        // (2,-8), written 4, 15. A turned ring keeps its first vertex, which is why both
        // directions of the triangle give the same commands.
        const MvtGeometry encoded = EncodeMvtGeometry(c.geometry);
        EXPECT_EQ(encoded.type, c.type) << c.name;
        EXPECT_EQ(encoded.commands, c.commands) << c.name;
    }
}

TEST(TileFormats, GeometriesATileCannotHoldAreRefused) {
    // A feature of a vector tile has one geometry type, so points and a line together have no
    // encoding.
    Geometry mixed = Points({1, 1});
    mixed.AddLine(2) = {0, 0, 5, 5};
    const struct {
        const char* name;
        Geometry geometry;
    } cases[] = {
        {"points and a line", mixed},
        {"a coordinate that is not a number", Points({std::nan(""), 1})},
        {"an infinite coordinate", Lines({{0, 0, HUGE_VAL, 1}})},
        {"a coordinate far off the tile", Points({1e12, 0})},
    };
    // Converting NaN, infinity or 1e12 to a 32-bit integer is undefined in C++, so such
    // coordinates have to be refused before the cast rather than clamped or wrapped.
    for (const auto& c : cases) EXPECT_THROW(EncodeMvtGeometry(c.geometry), TileError) << c.name;
}

TEST(TileFormats, ZigZagKeepsSmallStepsSmall) {
    // Values from zero up become 2n and negative ones -2n - 1, so the sign moves into the lowest
    // bit and small steps of either sign stay short as varints. The lowest integer is written as a
    // difference because 2147483648 does not fit an int.
    const std::pair<int32_t, uint32_t> cases[] = {{0, 0}, {-1, 1}, {1, 2}, {-2, 3}, {2, 4},
                                                  {2147483647, 4294967294u}, {-2147483647 - 1, 4294967295u}};
    for (const auto& [value, zigzag] : cases) EXPECT_EQ(ZigZag(value), zigzag) << value;
}

// ---- Attributes ----

TEST(TileFormats, AttributesAreKeptOncePerLayerAndNullsLeftOut) {
    MvtTile tile;
    MvtLayer& layer = tile.Layer("soundings");
    const Geometry point = Points({10, 10});
    // This feature sets the order of the tables: keys and values are listed in the order of their
    // first use, and later features refer back to them.
    EXPECT_TRUE(layer.AddFeature(1, {{"depth", 1.0}, {"name", std::string("a")}, {"kind", int64_t{1}}}, point));
    // Depth 1.0 is shared with the first feature, the null name adds neither a key nor a value,
    // and true must become a value of its own beside the integer 1.
    EXPECT_TRUE(layer.AddFeature(2, {{"depth", 1.0}, {"name", std::nullopt}, {"kind", true}}, point));
    EXPECT_TRUE(layer.AddFeature(std::nullopt, {{"kind", int64_t{1}}, {"name", std::string("1")}}, point));
    // The line rounds to one place and has no commands, so the feature is refused. Its attributes
    // must not be entered before that is known, or "unused" and 9 would turn up in the tables
    // checked below.
    EXPECT_FALSE(layer.AddFeature(4, {{"unused", int64_t{9}}}, Lines({{5, 5, 5, 5}})));
    EXPECT_EQ(layer.FeatureCount(), 3u);
    EXPECT_EQ(layer.Keys(), (std::vector<std::string>{"depth", "name", "kind"}));
    // 1.0, "a", 1, true and "1": five values, each once, none confused with another of its look.
    const std::vector<MvtValue> values = {1.0, std::string("a"), int64_t{1}, true, std::string("1")};
    EXPECT_EQ(layer.Values(), values);
    // Asking again for a name returns the same layer object, so features can be added to a layer
    // from several places.
    EXPECT_EQ(&tile.Layer("soundings"), &layer);
    // A layer keeps the settings it was first made with: a later request that differs fails
    // instead of quietly returning a layer that does not match it.
    EXPECT_THROW(tile.Layer("soundings", 512), TileError);
    EXPECT_THROW(tile.Layer(""), TileError);
}

TEST(TileFormats, ATileWithoutFeaturesEncodesToNothing) {
    MvtTile tile;
    // A layer that was asked for but never got a feature does not count as content.
    tile.Layer("empty");
    EXPECT_TRUE(tile.Empty());
    EXPECT_EQ(tile.Encode(), "");
}

// ---- gzip ----

TEST(TileFormats, GzipGivesBackWhatItWasGiven) {
    std::string large;
    // The product reaches 199999 * 7919 = 1583792081, which still fits an int; with more than
    // about 271,000 rounds it would overflow. The digits repeat every 1000 rounds, so the 578,000
    // bytes compress well, as the last check of this test needs.
    for (int i = 0; i < 200000; ++i) large += std::to_string(i * 7919 % 1000);
    // The single zero byte would be lost by code that treats the data as a C string.
    for (const std::string& bytes : {std::string(), std::string("a"), std::string(1, '\0'), large}) {
        const std::string gzipped = GzipBytes(bytes);
        // Even empty input needs a header of 10 bytes and a trailer of 8, the checksum and the
        // length.
        ASSERT_GE(gzipped.size(), 18u);
        EXPECT_EQ(gzipped.substr(0, 2), "\x1f\x8b");
        EXPECT_EQ(GunzipBytes(gzipped), bytes);
    }
    EXPECT_LT(GzipBytes(large).size(), large.size() / 2);
}

TEST(TileFormats, BytesThatAreNoGzipAreRefused) {
    const std::string whole = GzipBytes("some tile bytes, some tile bytes");
    // Cutting five bytes leaves the compressed data whole and takes only the length and one byte
    // of the checksum, so the reader has to insist on a complete end. Bytes after the end are
    // refused as well.
    for (const std::string& bytes : {std::string(), std::string("not gzip at all"), whole.substr(0, whole.size() - 5),
                                     whole + "trailing"}) {
        EXPECT_THROW(GunzipBytes(bytes), TileError) << bytes.size() << " bytes";
    }
}

// ---- PMTiles directories ----

TEST(TileFormats, DirectoriesAreSerializedInColumns) {
    // Ids 5, 6 and 300: steps 5, 1, 294 (294 = 0xa6 0x02); the second tile follows the first in
    // the data (offset 0), the third lies elsewhere (offset 1000 + 1 = 0xe9 0x07).
    const std::vector<PmtilesEntry> entries = {{5, 0, 10, 1}, {6, 10, 20, 3}, {300, 1000, 4, 1}};
    // The columns follow the entry count 3: id steps, run lengths 1, 3, 1, data lengths 10, 20, 4,
    // and offsets. An offset is stored plus one, so that 0 can mean "right after the previous
    // entry"; the first entry's offset 0 is therefore written as 1. The two bytes above 127 are
    // char literals, since an integer of that size in the braces would be a narrowing conversion
    // where char is signed.
    const std::string expected = {3, 5, 1, '\xa6', 2, 1, 3, 1, 10, 20, 4, 1, 0, '\xe9', 7};
    EXPECT_EQ(SerializeDirectory(entries), expected);
}

TEST(TileFormats, ALargeDirectoryIsSplitIntoLeavesBehindASmallRoot) {
    std::vector<PmtilesEntry> entries;
    uint64_t offset = 0;
    for (uint64_t id = 0; id < 60000; ++id) {
        // Lengths from 100 to 399, ids in steps of 3 and a gap of 17 bytes after every fifth entry
        // keep the columns from being constant, which would compress to almost nothing and might
        // fit the root without leaves.
        const auto length = static_cast<uint32_t>(100 + id * 7 % 300);
        entries.push_back({id * 3, offset, length, 1});
        offset += length + (id % 5 == 0 ? 17 : 0);
    }
    // Ten entries fit into the root itself, so no leaves are made.
    const PmtilesDirectories small = BuildDirectories({entries.begin(), entries.begin() + 10});
    EXPECT_EQ(small.leafCount, 0u);
    EXPECT_TRUE(small.leaves.empty());

    const PmtilesDirectories split = BuildDirectories(entries);
    // Header and root together must fit into the first read of a client, so the root's limit is
    // that read less the header.
    EXPECT_LE(split.root.size(), kPmtilesFirstRead - kPmtilesHeaderLength);
    ASSERT_GT(split.leafCount, 1u);
    // The root names each leaf by its first tile id; the leaves hold every entry, in order.
    const std::string root = GunzipBytes(split.root);
    // The entry count is a varint, and comparing one byte with it holds only for fewer than 128
    // leaves. The check of the next byte rests on this too, because a longer count would push the
    // first id step further back.
    EXPECT_EQ(static_cast<unsigned char>(root[0]), split.leafCount);
    EXPECT_EQ(root[1], 0);  // the first leaf starts at the first tile id, 0
    // A root one byte too large for the limit: leaves of twice the entries, half as many.
    const PmtilesDirectories tight = BuildDirectories(entries, split.root.size() - 1);
    // Leaves twice as large halve their number, rounded up: 15 leaves would become 8. Taking one
    // byte off the limit is enough to force exactly one such doubling.
    EXPECT_EQ(tight.leafCount, (split.leafCount + 1) / 2);
}

// ---- Archives ----

// The file the archive was written to, as bytes.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy each byte, while formatted extraction would skip whitespace. A
    // file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ArchiveKind {
    const char* name;
    const char* extension;
    std::function<std::unique_ptr<TileArchiveWriter>(const std::string&)> open;
};

// The tests that loop over this table hold both writers to the same rules, so a writer added here
// is checked by them as well.
const ArchiveKind kArchiveKinds[] = {
    {"PMTiles", ".pmtiles",
     [](const std::string& path) { return std::make_unique<PmtilesWriter>(path, TileCompression::kGzip); }},
    {"MBTiles", ".mbtiles", [](const std::string& path) { return std::make_unique<MbtilesWriter>(path); }},
};

TilesetMetadata SmallMetadata() {
    TilesetMetadata metadata;
    // The quotes show whether the writers escape the name in JSON; the PMTiles header test
    // compares the escaped text. Bounds and centre stay unset for the tests to fill in.
    metadata.name = "test \"charts\"";
    metadata.vectorLayersJson = R"([{"id":"soundings","fields":{"depth":"Number"}}])";
    return metadata;
}

// The point is in tile units, not degrees. Another depth gives other tile bytes, and the result is
// gzipped as it is to be stored in the archive.
std::string SoundingTile(double depth) {
    MvtTile tile;
    tile.Layer("soundings").AddFeature(1, {{"depth", depth}}, Points({100, 200}));
    return GzipBytes(tile.Encode());
}

TEST(TileFormats, AnArchiveIsAtItsTargetOnlyOnceFinished) {
    for (const ArchiveKind& kind : kArchiveKinds) {
        TempDir folder("qorvel-tiles");
        const std::filesystem::path target = folder.Path() / (std::string("out") + kind.extension);
        {
            // The writer's life ends with the surrounding block. Without Finish its destructor has
            // to remove whatever it has written so far, which the check after the block looks for.
            std::unique_ptr<TileArchiveWriter> writer = kind.open(target.string());
            writer->AddTile({0, 0, 0}, SoundingTile(1.0));
            EXPECT_FALSE(std::filesystem::exists(target)) << kind.name;
            // Abandoned: nothing is left, not even beside the target.
        }
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << kind.name;

        // The temporary stream is closed at the end of the statement, so the older archive is
        // complete on disk before a writer is opened on the same path.
        std::ofstream(target) << "an older archive";
        {
            std::unique_ptr<TileArchiveWriter> writer = kind.open(target.string());
            writer->AddTile({1, 0, 1}, SoundingTile(1.0));
            // A second tile at the same address is refused even though its contents differ; the
            // first is not overwritten. The next address has column 2, while zoom 1 ends at column
            // 1.
            EXPECT_THROW(writer->AddTile({1, 0, 1}, SoundingTile(2.0)), TileError) << kind.name;
            EXPECT_THROW(writer->AddTile({1, 2, 0}, SoundingTile(2.0)), TileError) << kind.name;
        }
        EXPECT_EQ(FileBytes(target), "an older archive") << kind.name;

        {
            std::unique_ptr<TileArchiveWriter> writer = kind.open(target.string());
            // An archive without tiles cannot be finished, and the failure must leave the older
            // file at the target as it was.
            EXPECT_THROW(writer->Finish(SmallMetadata()), TileError) << kind.name << ": no tiles";
        }
        EXPECT_EQ(FileBytes(target), "an older archive") << kind.name;

        {
            std::unique_ptr<TileArchiveWriter> writer = kind.open(target.string());
            writer->AddTile({1, 1, 0}, SoundingTile(3.0));
            writer->Finish(SmallMetadata());
            // Finishing is final: the archive already stands at its target and takes no more
            // tiles.
            EXPECT_THROW(writer->AddTile({1, 0, 0}, SoundingTile(3.0)), TileError) << kind.name;
        }
        EXPECT_NE(FileBytes(target), "an older archive") << kind.name;
        // Counting the directory entries also catches side files, such as a database journal or a
        // temporary file left over after the move.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                std::filesystem::directory_iterator()),
                  1)
            << kind.name << ": only the archive is left";
        // A file made by mkstemp can be read by its owner alone, and renaming it keeps that mode,
        // so an archive built in such a file would stay closed to other users, for example a web
        // server's.
        const auto permissions = std::filesystem::status(target).permissions();
        EXPECT_NE(permissions & std::filesystem::perms::others_read, std::filesystem::perms::none) << kind.name;
    }
}

TEST(TileFormats, AnArchiveInAFolderThatIsMissingFailsAtOnce) {
    for (const ArchiveKind& kind : kArchiveKinds) {
        TempDir folder("qorvel-tiles");
        const std::filesystem::path target = folder.Path() / "missing" / (std::string("out") + kind.extension);
        try {
            // The constructor itself has to fail, before any tile is made, rather than Finish at
            // the end of a long run. The exception is caught by hand because its message must name
            // the target path.
            kind.open(target.string());
            ADD_FAILURE() << kind.name << ": no error";
        } catch (const TileError& error) {
            EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
        }
    }
}

TEST(TileFormats, PmtilesHeaderSaysWhereEverythingIs) {
    TempDir folder("qorvel-tiles");
    const std::string target = (folder.Path() / "h.pmtiles").string();
    PmtilesWriter writer(target, TileCompression::kGzip);
    // Tiles are added out of id order and with repeated contents, so that sorting, sharing of
    // equal contents and runs all show in the header. The plain words are stored as given; the
    // writer does not compress tiles itself.
    writer.AddTile({2, 1, 1}, "same");
    writer.AddTile({2, 0, 0}, "first");
    writer.AddTile({2, 1, 0}, "same");  // ids 6 and 7: one entry of run 2
    // Its contents equal those of the run before, but its id does not follow 7, so it needs an
    // entry of its own that points to the same data. That makes three entries for four tiles and
    // two contents.
    writer.AddTile({3, 2, 2}, "same");
    TilesetMetadata metadata = SmallMetadata();
    metadata.bounds = LonLatBounds{-71.5, 41.25, -70.0, 42.75};
    metadata.center = MapCenter{-70.75, 42.0, 3};
    writer.Finish(metadata);

    const std::string bytes = FileBytes(target);
    // The readers below index into the bytes unchecked, so a file shorter than the header has to
    // end the test here.
    ASSERT_GE(bytes.size(), kPmtilesHeaderLength);
    const auto u64 = [&](size_t at) {
        uint64_t value = 0;
        // Numbers are stored with the lowest byte first. The step through unsigned char matters
        // where char is signed: a byte above 127 would otherwise be extended with ones and spoil
        // the higher bytes.
        for (size_t i = 0; i < 8; ++i) value |= uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
        return value;
    };
    // Reads eight bytes and keeps the lower four. For the last field, at 123, this runs past the
    // 127 bytes of the header into the root, which does no harm since the file goes on there. The
    // cast brings back the sign of western longitudes.
    const auto i32 = [&](size_t at) { return static_cast<int32_t>(static_cast<uint32_t>(u64(at) & 0xffffffffu)); };
    EXPECT_EQ(bytes.substr(0, 7), "PMTiles");
    EXPECT_EQ(bytes[7], 3);
    EXPECT_EQ(u64(8), 127u);                          // the root follows the header
    EXPECT_EQ(u64(24), 127u + u64(16));              // the metadata the root
    EXPECT_EQ(u64(56), u64(40) + u64(48));           // the data the leaves
    EXPECT_EQ(u64(64), 9u);                           // "first" and "same", once each
    EXPECT_EQ(u64(56) + u64(64), bytes.size());
    EXPECT_EQ(u64(72), 4u);                           // addressed tiles
    EXPECT_EQ(u64(80), 3u);                           // entries: the run of two is one
    EXPECT_EQ(u64(88), 2u);                           // contents
    EXPECT_EQ(bytes.substr(u64(56), 9), "firstsame");  // in tile id order
    EXPECT_EQ(bytes[96], 1);                          // clustered
    EXPECT_EQ(bytes[97], 2);                          // gzip directories
    EXPECT_EQ(bytes[98], 2);                          // gzip tiles
    EXPECT_EQ(bytes[99], 1);                          // vector tiles
    // The lowest and highest zoom, 2 and 3, come from the tiles added; the metadata does not state
    // them.
    EXPECT_EQ(bytes[100], 2);
    EXPECT_EQ(bytes[101], 3);
    // Degrees are stored as whole numbers of ten-millionths: -71.5 becomes -715000000. The order
    // is west, south, east, north, and after the centre's zoom its longitude and latitude.
    EXPECT_EQ(i32(102), -715000000);
    EXPECT_EQ(i32(106), 412500000);
    EXPECT_EQ(i32(110), -700000000);
    EXPECT_EQ(i32(114), 427500000);
    EXPECT_EQ(bytes[118], 3);
    EXPECT_EQ(i32(119), -707500000);
    EXPECT_EQ(i32(123), 420000000);
    const std::string metadataJson = GunzipBytes(bytes.substr(u64(24), u64(32)));
    // Compared as exact text, so the order of the keys counts too. The name is escaped, while the
    // layers' JSON is inserted as it was given and must therefore be valid JSON already.
    EXPECT_EQ(metadataJson, R"({"name":"test \"charts\"","description":"","format":"pbf","vector_layers":)"
                            R"([{"id":"soundings","fields":{"depth":"Number"}}]})");
}

// ---- Read back by GDAL ----

struct DatasetCloser {
    // A unique_ptr does not call its deleter for null, so a failed open may be wrapped and then
    // tested.
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, DatasetCloser>;

struct FeatureDestroyer {
    // Features read from a layer belong to the caller and have to be destroyed before their
    // dataset is closed. The tests declare them after the dataset, so they go first.
    void operator()(OGRFeatureH feature) const { OGR_F_Destroy(feature); }
};
using Feature = std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, FeatureDestroyer>;

Dataset OpenVector(const std::string& path, std::vector<const char*> options = {}) {
    // GDAL expects a list of options that ends in a null pointer. The vector is taken by value, so
    // the caller's list is not changed.
    options.push_back(nullptr);
    return Dataset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, options.data(), nullptr));
}

// EPSG:3857 metres of a longitude/latitude, as GDAL reports a georeferenced tile's coordinates.
std::pair<double, double> Metres(double lon, double lat) {
    const WorldPoint world = LonLatToWorld(lon, lat);
    const double half = 20037508.342789244;
    // The world square runs from 0 to 1 with y growing southwards, the metres run from -half to
    // half with y growing northwards, hence the reversed sign. Its middle, (0.5, 0.5), becomes (0,
    // 0).
    return {world.x * 2 * half - half, half - world.y * 2 * half};
}

TEST(TileFormats, GdalReadsATilesFeaturesAttributesAndPlaces) {
    GDALAllRegister();
    const TileAddress address{14, 4952, 6061};
    const LonLatBounds b = TileLonLatBounds(address);
    // A place inside the tile by fractions from its north-western corner, fy growing southwards.
    // Latitude is interpolated linearly, which at zoom 14 is very close to the projection's own
    // spacing.
    const auto at = [&](double fx, double fy) {
        return std::pair<double, double>{b.west + (b.east - b.west) * fx, b.north + (b.south - b.north) * fy};
    };
    MvtTile tile;
    Geometry buoy = Geometry::Flat();
    buoy.AddPoint(at(0.25, 0.25).first, at(0.25, 0.25).second);
    tile.Layer("buoys").AddFeature(
        7, {{"name", std::string("Nix's Mate")}, {"height", 4.5}, {"lit", true}, {"number", int64_t{-3}},
            {"missing", std::nullopt}},
        ProjectToTile(buoy, address, kDefaultTileExtent));
    Geometry area = Geometry::Flat();
    Polygon& polygon = area.AddPolygon();
    // Given anticlockwise on the map (y up): the encoder turns it for the tile.
    std::vector<double> exterior, hole;
    // The first pair is spelled out so that the type of the list can be deduced; the bare braces
    // after it then convert to that type.
    for (const auto& [fx, fy] : {std::pair{0.1, 0.9}, {0.9, 0.9}, {0.9, 0.1}, {0.1, 0.1}, {0.1, 0.9}}) {
        exterior.push_back(at(fx, fy).first);
        exterior.push_back(at(fx, fy).second);
    }
    // The hole runs clockwise on the map, opposite to the exterior, so it has to be turned as
    // well: a tile wants its exterior clockwise as seen on the screen and its holes anticlockwise.
    for (const auto& [fx, fy] : {std::pair{0.4, 0.6}, {0.4, 0.4}, {0.6, 0.4}, {0.6, 0.6}, {0.4, 0.6}}) {
        hole.push_back(at(fx, fy).first);
        hole.push_back(at(fx, fy).second);
    }
    polygon.push_back(exterior);
    polygon.push_back(hole);
    MvtLayer& areas = tile.Layer("depth_areas");
    ASSERT_TRUE(areas.AddFeature(8, {{"drval1", 5.0}}, ProjectToTile(area, address, kDefaultTileExtent)));
    ASSERT_TRUE(areas.AddFeature(9, {{"drval1", 10.0}}, ProjectToTile(area, address, kDefaultTileExtent)));

    TempDir folder("qorvel-mvt");
    // GDAL's MVT driver takes zoom, column and row from the path to place the tile on the map, so
    // these names have to match the address above; otherwise the coordinates compared below would
    // be elsewhere.
    const std::filesystem::path path = folder.Path() / "14" / "4952" / "6061.pbf";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << tile.Encode();

    const Dataset dataset = OpenVector(path.string());
    ASSERT_TRUE(dataset) << CPLGetLastErrorMsg();
    ASSERT_EQ(GDALDatasetGetLayerCount(dataset.get()), 2);
    OGRLayerH buoys = GDALDatasetGetLayerByName(dataset.get(), "buoys");
    ASSERT_NE(buoys, nullptr);
    ASSERT_EQ(OGR_L_GetFeatureCount(buoys, TRUE), 1);
    // Counting with TRUE may walk through the features, so reading starts again from the first.
    OGR_L_ResetReading(buoys);
    const Feature feature(OGR_L_GetNextFeature(buoys));
    ASSERT_TRUE(feature);
    EXPECT_EQ(OGR_F_GetFieldAsString(feature.get(), OGR_F_GetFieldIndex(feature.get(), "name")),
              std::string("Nix's Mate"));
    EXPECT_DOUBLE_EQ(OGR_F_GetFieldAsDouble(feature.get(), OGR_F_GetFieldIndex(feature.get(), "height")), 4.5);
    EXPECT_EQ(OGR_F_GetFieldAsInteger(feature.get(), OGR_F_GetFieldIndex(feature.get(), "lit")), 1);
    EXPECT_EQ(OGR_F_GetFieldAsInteger64(feature.get(), OGR_F_GetFieldIndex(feature.get(), "number")), -3);
    // The null attribute has left no trace: the layer has no field of that name at all, rather
    // than an empty one.
    EXPECT_EQ(OGR_F_GetFieldIndex(feature.get(), "missing"), -1);
    OGRGeometryH point = OGR_F_GetGeometryRef(feature.get());
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(wkbFlatten(OGR_G_GetGeometryType(point)), wkbPoint);
    const auto [x, y] = Metres(at(0.25, 0.25).first, at(0.25, 0.25).second);
    // One tile unit in metres, the tolerance for the point, because the encoder rounds coordinates
    // to whole units.
    const double unit = (Metres(b.east, 0).first - Metres(b.west, 0).first) / kDefaultTileExtent;
    EXPECT_NEAR(OGR_G_GetX(point, 0), x, unit);
    EXPECT_NEAR(OGR_G_GetY(point, 0), y, unit);

    OGRLayerH depthAreas = GDALDatasetGetLayerByName(dataset.get(), "depth_areas");
    ASSERT_NE(depthAreas, nullptr);
    EXPECT_EQ(OGR_L_GetFeatureCount(depthAreas, TRUE), 2);
    OGR_L_ResetReading(depthAreas);
    const Feature first(OGR_L_GetNextFeature(depthAreas));
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(OGR_F_GetFieldAsDouble(first.get(), OGR_F_GetFieldIndex(first.get(), "drval1")), 5.0);
    OGRGeometryH read = OGR_F_GetGeometryRef(first.get());
    ASSERT_NE(read, nullptr);
    // One polygon with its hole: the rings' turns told GDAL which is which. (GDAL gives every
    // polygon of a tile as a multi-polygon.)
    ASSERT_EQ(wkbFlatten(OGR_G_GetGeometryType(read)), wkbMultiPolygon) << OGR_G_GetGeometryName(read);
    ASSERT_EQ(OGR_G_GetGeometryCount(read), 1);
    EXPECT_EQ(OGR_G_GetGeometryCount(OGR_G_GetGeometryRef(read, 0)), 2);
    const double side = Metres(b.east, 0).first - Metres(b.west, 0).first;
    // The exterior covers 0.8 * 0.8 = 0.64 of the tile and the hole 0.2 * 0.2 = 0.04, so 0.60 must
    // remain. A hole read as a second polygon would add its area instead. The tolerance takes up
    // the rounding of the vertices.
    EXPECT_NEAR(OGR_G_Area(read), side * side * (0.64 - 0.04), side * side * 0.002);
}

// A table's rows counted by SQLite itself.
int64_t CountRows(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    // Stays -1 when the statement cannot be prepared or yields no row, so a failed query cannot
    // pass for a count of zero.
    int64_t count = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        // Takes the first column of the first row whatever the query selects, so it also serves to
        // read a single number such as tile_row.
        count = sqlite3_column_int64(statement, 0);
    }
    // The statement has to be finalized first, because sqlite3_close refuses to close a connection
    // that still has one. Finalizing a null statement does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

TEST(TileFormats, GdalReadsAnMbtilesArchiveOfTwoZooms) {
    GDALAllRegister();
    TempDir folder("qorvel-mbtiles");
    const std::string target = (folder.Path() / "charts.mbtiles").string();
    // The writer stays alive while the archive is read back below, so Finish and not the
    // destructor has to complete the file.
    MbtilesWriter writer(target);
    // Zoom 0: one sounding; zoom 1: one sounding in each of three tiles, and a light in one.
    writer.AddTile({0, 0, 0}, SoundingTile(10.0));
    for (const TileAddress& tile : {TileAddress{1, 0, 0}, TileAddress{1, 1, 0}, TileAddress{1, 1, 1}}) {
        MvtTile mvt;
        // The features have no id, and x + y gives the depths 0, 1 and 2, so the three tiles
        // differ in their bytes.
        mvt.Layer("soundings").AddFeature(std::nullopt, {{"depth", double(tile.x + tile.y)}}, Points({100, 200}));
        if (tile.x == 1 && tile.y == 1) mvt.Layer("lights").AddFeature(5, {{"colour", std::string("red")}},
                                                                          Points({2000, 2000}));
        writer.AddTile(tile, GzipBytes(mvt.Encode()));
    }
    TilesetMetadata metadata;
    metadata.name = "two zooms";
    metadata.vectorLayersJson = R"([{"id":"soundings","fields":{"depth":"Number"},"minzoom":0,"maxzoom":1},)"
                                R"({"id":"lights","fields":{"colour":"String"},"minzoom":1,"maxzoom":1}])";
    writer.Finish(metadata);

    EXPECT_EQ(CountRows(target, "SELECT count(*) FROM tiles"), 4);
    // Rows from the south: the north-western tile of zoom 1 is row 1.
    EXPECT_EQ(CountRows(target, "SELECT tile_row FROM tiles WHERE zoom_level = 1 AND tile_column = 0"), 1);
    // Bounds and centre are not set in the metadata above, nor are the zooms, so the writer has to
    // supply these rows itself.
    EXPECT_EQ(CountRows(target, "SELECT count(*) FROM metadata WHERE name IN ('name', 'format', 'json', 'bounds', "
                                "'center', 'minzoom', 'maxzoom')"),
              7);
    // SQLite converts the value to an integer as it is read, so this also holds if the zoom is
    // stored as text.
    EXPECT_EQ(CountRows(target, "SELECT value FROM metadata WHERE name = 'maxzoom'"), 1);

    const struct {
        const char* zoom;
        int64_t soundings, lights;
    } cases[] = {{nullptr, 3, 1}, {"ZOOM_LEVEL=1", 3, 1}, {"ZOOM_LEVEL=0", 1, 0}};
    for (const auto& c : cases) {
        std::vector<const char*> options;
        if (c.zoom != nullptr) options.push_back(c.zoom);
        const Dataset dataset = OpenVector(target, options);
        ASSERT_TRUE(dataset) << CPLGetLastErrorMsg();
        // An MBTiles file is also an SQLite database, so the driver is checked to be sure that the
        // tiles were read as tiles and not as plain tables.
        EXPECT_STREQ(GDALGetDriverShortName(GDALGetDatasetDriver(dataset.get())), "MBTiles");
        // Keyed by name, so the order in which GDAL lists the layers does not matter, while a
        // layer too many or too few still fails the comparison.
        std::map<std::string, int64_t> counts;
        for (int i = 0; i < GDALDatasetGetLayerCount(dataset.get()); ++i) {
            OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), i);
            counts[OGR_L_GetName(layer)] = OGR_L_GetFeatureCount(layer, TRUE);
        }
        const std::map<std::string, int64_t> expected = {{"lights", c.lights}, {"soundings", c.soundings}};
        EXPECT_EQ(counts, expected) << (c.zoom != nullptr ? c.zoom : "the highest zoom");
    }
}

}  // namespace
}  // namespace qorvel
