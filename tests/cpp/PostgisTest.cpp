// What the PostGIS backend makes without a server: geometries as PostGIS reads them, the schema
// name it accepts, the table text it creates, and what its messages say of a connection URI.
#include "store/Ewkb.h"
#include "store/PgHandles.h"
#include "store/PostgisChartRows.h"
#include "store/PostgisDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <tuple>

namespace qorvel {
namespace {

// The hex EWKB SpatiaLite itself gives the geometry once stored as a blob: the type the blob
// takes, written by SpatiaLite's own EWKB writer.
std::string SpatialiteHexEwkb(GeomColl geometry) {
    const GeometryBlob blob = GeometryBlob::Encode(std::move(geometry));
    const GeomColl stored(gaiaFromSpatiaLiteBlobWkb(blob.data(), static_cast<unsigned int>(blob.size())));
    gaiaOutBuffer buffer;
    gaiaOutBufferInitialize(&buffer);
    gaiaToEWKB(&buffer, stored.get());
    std::string text = buffer.Buffer != nullptr ? std::string(buffer.Buffer, static_cast<size_t>(buffer.WriteOffset)) : "";
    gaiaOutBufferReset(&buffer);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

void AddRing(gaiaPolygon* polygon, double x0, double y0) {
    gaiaRing* ring = polygon->Exterior;
    const double corners[5][2] = {{x0, y0}, {x0 + 1, y0}, {x0 + 1, y0 + 1}, {x0, y0 + 1}, {x0, y0}};
    for (int i = 0; i < 5; ++i) gaiaSetPoint(ring->Coords, i, corners[i][0], corners[i][1]);
}

struct GeometryCase {
    const char* name;
    std::function<GeomColl()> make;
};

const std::vector<GeometryCase>& GeometryCases() {
    static const std::vector<GeometryCase> cases = {
        {"point", [] {
             GeomColl g = NewGeomColl();
             gaiaAddPointToGeomColl(g.get(), -70.5, 42.25);
             return g;
         }},
        {"sounding", [] {
             GeomColl g = NewGeomCollXYZ();
             gaiaAddPointToGeomCollXYZ(g.get(), -70.5, 42.25, 12.3);
             return g;
         }},
        {"line", [] {
             GeomColl g = NewGeomColl();
             gaiaLinestring* line = gaiaAddLinestringToGeomColl(g.get(), 3);
             for (int i = 0; i < 3; ++i) gaiaSetPoint(line->Coords, i, 1.0 * i, 2.0 * i);
             return g;
         }},
        {"declared multi-linestring of one line", [] {
             GeomColl g = NewGeomColl();
             g->DeclaredType = GAIA_MULTILINESTRING;
             gaiaLinestring* line = gaiaAddLinestringToGeomColl(g.get(), 2);
             gaiaSetPoint(line->Coords, 0, 0, 0);
             gaiaSetPoint(line->Coords, 1, 1, 1);
             return g;
         }},
        {"polygon with a hole", [] {
             GeomColl g = NewGeomColl();
             gaiaPolygon* polygon = gaiaAddPolygonToGeomColl(g.get(), 5, 1);
             AddRing(polygon, 0, 0);
             gaiaRing* hole = gaiaAddInteriorRing(polygon, 0, 4);
             const double corners[4][2] = {{0.2, 0.2}, {0.4, 0.2}, {0.3, 0.4}, {0.2, 0.2}};
             for (int i = 0; i < 4; ++i) gaiaSetPoint(hole->Coords, i, corners[i][0], corners[i][1]);
             return g;
         }},
        {"two polygons", [] {
             GeomColl g = NewGeomColl();
             AddRing(gaiaAddPolygonToGeomColl(g.get(), 5, 0), 0, 0);
             AddRing(gaiaAddPolygonToGeomColl(g.get(), 5, 0), 5, 5);
             return g;
         }},
        {"declared multi-polygon of one", [] {
             GeomColl g = NewGeomColl();
             g->DeclaredType = GAIA_MULTIPOLYGON;
             AddRing(gaiaAddPolygonToGeomColl(g.get(), 5, 0), 0, 0);
             return g;
         }},
        {"point and line", [] {
             GeomColl g = NewGeomColl();
             gaiaAddPointToGeomColl(g.get(), 3, 4);
             gaiaLinestring* line = gaiaAddLinestringToGeomColl(g.get(), 2);
             gaiaSetPoint(line->Coords, 0, 0, 0);
             gaiaSetPoint(line->Coords, 1, 1, 1);
             return g;
         }},
    };
    return cases;
}

TEST(HexEwkb, IsWhatSpatialiteWritesForTheStoredBlob) {
    for (const GeometryCase& geometryCase : GeometryCases()) {
        std::string ours;
        ASSERT_TRUE(AppendHexEwkb(ours, geometryCase.make().get())) << geometryCase.name;
        EXPECT_EQ(ours, SpatialiteHexEwkb(geometryCase.make())) << geometryCase.name;
    }
}

TEST(HexEwkb, AGeometryThatIsNotStorableAppendsNothing) {
    std::string out = "kept";
    EXPECT_FALSE(AppendHexEwkb(out, nullptr));
    EXPECT_FALSE(AppendHexEwkb(out, NewGeomColl().get()));
    GeomColl infinite = NewGeomColl();
    gaiaAddPointToGeomColl(infinite.get(), std::numeric_limits<double>::infinity(), 2);
    EXPECT_FALSE(AppendHexEwkb(out, infinite.get()));
    EXPECT_EQ(out, "kept");
}

TEST(PostgisNames, SchemaNamesArePlainIdentifiersFoldedToLowerCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"public", "public"}, {"Charts", "charts"}, {"_x1$", "_x1$"}, {std::string(63, 'a'), std::string(63, 'a')},
        {"", ""}, {std::string(64, 'a'), ""}, {"1abc", ""}, {"a-b", ""}, {"a b", ""}, {"a\"b", ""},
        {"x; DROP TABLE y", ""}, {"\xc3\xa9t\xc3\xa9", ""}, {std::string("a\0b", 3), ""},
    };
    for (const auto& [given, plain] : cases) EXPECT_EQ(PlainSchemaName(given), plain) << given;
}

TEST(PostgisNames, TablesAreCreatedWithLowerCaseNamesTypedGeometryAndAUniqueKey) {
    EXPECT_EQ(PostgisCreateTable(DescribedTable("POINT_SOUNDG_"), "10", "public"),
              "CREATE TABLE IF NOT EXISTS \"public\".point_soundg_10 (pk_uid bigint GENERATED BY DEFAULT AS IDENTITY "
              "PRIMARY KEY, chartid bigint, rcid bigint, objl bigint, objnam text, nobjnm text, "
              "geometry geometry(POINTZ, 4326), UNIQUE (chartid, rcid))");
    EXPECT_EQ(PostgisCreateTable(DescribedTable("CHART_FILE_NAME"), "", "charts"),
              "CREATE TABLE IF NOT EXISTS \"charts\".chart_file_name (chart_uid bigint GENERATED BY DEFAULT AS "
              "IDENTITY PRIMARY KEY, chart_name text, chart_scale bigint, chart_level bigint, edtn bigint, updn bigint, "
              "isdt text, uadt text, UNIQUE (chart_name))");
}

TEST(PostgresUri, SelectsPostgisAndIsSaidWithoutUserOrPassword) {
    EXPECT_TRUE(IsPostgresUri("postgresql:///charts?host=/tmp/x"));
    EXPECT_TRUE(IsPostgresUri("postgres://db.example/charts"));
    EXPECT_FALSE(IsPostgresUri("charts.sqlite"));
    EXPECT_FALSE(IsPostgresUri("/data/postgresql://x"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"postgresql://chartuser:s3cret@db.example:5433/charts",
         "PostgreSQL database charts on db.example port 5433"},
        {"postgres://u:s3cret@/charts?host=/tmp/sockets", "PostgreSQL database charts on /tmp/sockets"},
        {"postgresql:///charts?password=s3cret", "PostgreSQL database charts on the local socket"},
        {"postgresql://u:s3cret@host/db?bad%zzoption=1",
         "PostgreSQL database (a connection URI that cannot be read)"},
    };
    for (const auto& [uri, label] : cases) {
        EXPECT_EQ(PostgresLabel(uri), label) << uri;
        EXPECT_EQ(PostgresLabel(uri).find("s3cret"), std::string::npos);
    }
}

TEST(PostgresUri, AFailedConnectionNamesNeitherUserNorPassword) {
    PgConnection connection;
    const std::string problem = connection.Open("postgresql://u:s3cret@/charts?host=/nonexistent-qorvel-socket-dir");
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(problem.find("s3cret"), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    EXPECT_EQ(connection.Open("postgresql://u:s3cret@host/db?bad%zzoption=1"),
              "not a PostgreSQL connection URI that libpq can read");
}

TEST(PostgisChartRows, ADatabaseThatCannotBeReadIsNamedWithoutItsPassword) {
    const std::string unreachable = "postgresql://u:s3cret@/charts?host=/nonexistent-qorvel-socket-dir";
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {unreachable, "public", "cannot connect to the PostgreSQL database charts on /nonexistent-qorvel-socket-dir ("},
        {unreachable, "x; DROP TABLE y", "the schema name is not a plain identifier: x; DROP TABLE y"},
        {"postgresql://u:s3cret@host/db?bad%zzoption=1", "public",
         "cannot connect to the PostgreSQL database (a connection URI that cannot be read) (not a PostgreSQL "
         "connection URI that libpq can read)"},
    };
    for (const auto& [uri, schema, message] : cases) {
        try {
            PostgisChartRows(uri, schema);
            ADD_FAILURE() << uri << " was read";
        } catch (const UnreadableDatabase& error) {
            const std::string what = error.what();
            EXPECT_EQ(what.substr(0, message.size()), message) << what;
            EXPECT_EQ(what.find("s3cret"), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace qorvel
