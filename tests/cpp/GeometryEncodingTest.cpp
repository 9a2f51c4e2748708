// Each backend's encoding of the neutral geometry, held against the library that reads it back:
// the SpatiaLite blob byte for byte as SpatiaLite writes it, the extended hex WKB as SpatiaLite's
// own EWKB writer gives the stored blob, the ISO WKB as GDAL writes it, the text as SpatiaLite's.
#include "geometry/Geometry.h"
#include "geometry/Wkb.h"
#include "store/spatialite/SpatialiteBlob.h"

#include <gtest/gtest.h>
#include <ogr_geometry.h>
#include <sqlite3.h>
#include <spatialite/gaiageo.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <memory>

namespace qorvel {
namespace {

struct GaiaDeleter {
    void operator()(gaiaGeomColl* geometry) const { gaiaFreeGeomColl(geometry); }
};
using GaiaGeometry = std::unique_ptr<gaiaGeomColl, GaiaDeleter>;

void CopyInto(const Coordinates& from, double* to, size_t dimensions) {
    for (size_t v = 0; v < from.size() / dimensions; ++v) {
        if (dimensions == 3) {
            gaiaSetPointXYZ(to, static_cast<int>(v), from[3 * v], from[3 * v + 1], from[3 * v + 2]);
        } else {
            gaiaSetPoint(to, static_cast<int>(v), from[2 * v], from[2 * v + 1]);
        }
    }
}

int GaiaDeclared(GeometryType type) {
    switch (type) {
        case GeometryType::kMultiPoint: return GAIA_MULTIPOINT;
        case GeometryType::kMultiLineString: return GAIA_MULTILINESTRING;
        case GeometryType::kMultiPolygon: return GAIA_MULTIPOLYGON;
        case GeometryType::kCollection: return GAIA_GEOMETRYCOLLECTION;
        default: return GAIA_UNKNOWN;
    }
}

// The same geometry as a SpatiaLite collection.
GaiaGeometry AsGaia(const Geometry& geometry, std::optional<GeometryType> declared) {
    const size_t dimensions = geometry.Dimensions();
    GaiaGeometry gaia(dimensions == 3 ? gaiaAllocGeomCollXYZ() : gaiaAllocGeomColl());
    gaia->Srid = geometry.Srid();
    if (declared) gaia->DeclaredType = GaiaDeclared(*declared);
    const Coordinates& points = geometry.Points();
    for (size_t i = 0; i < geometry.PointCount(); ++i) {
        if (dimensions == 3) {
            gaiaAddPointToGeomCollXYZ(gaia.get(), points[3 * i], points[3 * i + 1], points[3 * i + 2]);
        } else {
            gaiaAddPointToGeomColl(gaia.get(), points[2 * i], points[2 * i + 1]);
        }
    }
    for (const Coordinates& line : geometry.Lines()) {
        gaiaLinestring* target = gaiaAddLinestringToGeomColl(gaia.get(), static_cast<int>(line.size() / dimensions));
        CopyInto(line, target->Coords, dimensions);
    }
    for (const Polygon& polygon : geometry.Polygons()) {
        const int holes = static_cast<int>(polygon.size()) - 1;
        gaiaPolygon* target = gaiaAddPolygonToGeomColl(gaia.get(), static_cast<int>(polygon[0].size() / dimensions), holes);
        CopyInto(polygon[0], target->Exterior->Coords, dimensions);
        for (int h = 0; h < holes; ++h) {
            const Coordinates& hole = polygon[static_cast<size_t>(h) + 1];
            gaiaRing* ring = gaiaAddInteriorRing(target, h, static_cast<int>(hole.size() / dimensions));
            CopyInto(hole, ring->Coords, dimensions);
        }
    }
    return gaia;
}

std::string GaiaBlob(const gaiaGeomColl* gaia) {
    unsigned char* bytes = nullptr;
    int size = 0;
    gaiaToSpatiaLiteBlobWkb(const_cast<gaiaGeomColl*>(gaia), &bytes, &size);
    std::string blob(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    std::free(bytes);
    return blob;
}

// What SpatiaLite's writer gives of the stored blob, read back: its EWKB (upper-cased) or its WKT.
std::string GaiaOutput(const std::string& blob, bool ewkb) {
    const GaiaGeometry stored(gaiaFromSpatiaLiteBlobWkb(reinterpret_cast<const unsigned char*>(blob.data()),
                                                        static_cast<unsigned int>(blob.size())));
    gaiaOutBuffer buffer;
    gaiaOutBufferInitialize(&buffer);
    if (ewkb) {
        gaiaToEWKB(&buffer, stored.get());
    } else {
        gaiaOutWkt(&buffer, stored.get());
    }
    std::string text = buffer.Buffer != nullptr ? std::string(buffer.Buffer, static_cast<size_t>(buffer.WriteOffset)) : "";
    gaiaOutBufferReset(&buffer);
    if (ewkb) std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// GDAL's ISO WKB of the geometry read from ours: a reader that takes what we wrote and gives the
// same bytes back.
std::string OgrIsoWkb(const std::string& wkb) {
    OGRGeometry* read = nullptr;
    if (OGRGeometryFactory::createFromWkb(wkb.data(), nullptr, &read, wkb.size()) != OGRERR_NONE) return "unreadable";
    const std::unique_ptr<OGRGeometry> owned(read);
    std::string out(owned->WkbSize(), '\0');
    owned->exportToWkb(wkbNDR, reinterpret_cast<unsigned char*>(&out[0]), wkbVariantIso);
    return out;
}

Coordinates Square(double x0, double y0) { return {x0, y0, x0 + 1, y0, x0 + 1, y0 + 1, x0, y0 + 1, x0, y0}; }

struct GeometryCase {
    const char* name;
    std::optional<GeometryType> declared;
    std::function<void(Geometry&)> fill;
    bool withDepth = false;
};

const std::vector<GeometryCase>& Cases() {
    static const std::vector<GeometryCase> cases = {
        {"point", std::nullopt, [](Geometry& g) { g.AddPoint(-70.5, 42.25); }},
        {"sounding", std::nullopt, [](Geometry& g) { g.AddPoint(-70.5, 42.25, 12.3); }, true},
        {"two soundings", std::nullopt, [](Geometry& g) { g.AddPoint(1, 2, 3); g.AddPoint(4, 5, 6); }, true},
        {"line", std::nullopt, [](Geometry& g) { g.AddLine(3) = {0, 0, 1, 2, 2, 4}; }},
        {"declared multi-linestring of one line", GeometryType::kMultiLineString,
         [](Geometry& g) { g.AddLine(2) = {0, 0, 1, 1}; }},
        {"two lines", GeometryType::kMultiLineString,
         [](Geometry& g) { g.AddLine(2) = {0, 0, 1, 1}; g.AddLine(2) = {-5, 3, 7, -2}; }},
        {"polygon with a hole", std::nullopt,
         [](Geometry& g) {
             Polygon& polygon = g.AddPolygon();
             polygon.push_back(Square(0, 0));
             polygon.push_back({0.2, 0.2, 0.4, 0.2, 0.3, 0.4, 0.2, 0.2});
         }},
        // An assembled area's later ring need not lie inside the first: the extent is the exterior's.
        {"polygon whose second ring lies outside", std::nullopt,
         [](Geometry& g) {
             Polygon& polygon = g.AddPolygon();
             polygon.push_back(Square(0, 0));
             polygon.push_back(Square(10, 10));
         }},
        {"two polygons", std::nullopt,
         [](Geometry& g) {
             g.AddPolygon().push_back(Square(0, 0));
             g.AddPolygon().push_back(Square(5, 5));
         }},
        {"declared multi-polygon of one", GeometryType::kMultiPolygon, [](Geometry& g) { g.AddPolygon().push_back(Square(0, 0)); }},
        {"point and line", std::nullopt,
         [](Geometry& g) {
             g.AddPoint(3, 4);
             g.AddLine(2) = {0, 0, 1, 1};
         }},
        {"declared collection of one point", GeometryType::kCollection, [](Geometry& g) { g.AddPoint(3, 4); }},
    };
    return cases;
}

Geometry Made(const GeometryCase& c) {
    Geometry geometry = c.withDepth ? Geometry::WithDepth() : Geometry::Flat();
    if (c.declared) geometry.Declare(*c.declared);
    c.fill(geometry);
    return geometry;
}

TEST(GeometryEncoding, EachFormatIsWhatItsOwnLibraryWritesAndReads) {
    for (const GeometryCase& c : Cases()) {
        const Geometry geometry = Made(c);
        const std::string blob = SpatialiteBlob(geometry);
        const GaiaGeometry gaia = AsGaia(geometry, c.declared);
        EXPECT_EQ(blob, GaiaBlob(gaia.get())) << c.name;

        std::string hex;
        ASSERT_TRUE(AppendHexWkb(hex, geometry, WkbFlavour::kExtended)) << c.name;
        EXPECT_EQ(hex, GaiaOutput(blob, true)) << c.name;
        EXPECT_EQ(WellKnownText(geometry), GaiaOutput(blob, false)) << c.name;

        std::string iso;
        ASSERT_TRUE(AppendWkb(iso, geometry, WkbFlavour::kIso)) << c.name;
        EXPECT_EQ(iso, OgrIsoWkb(iso)) << c.name;
    }
}

TEST(GeometryEncoding, AGeometryThatIsNotStorableIsNull) {
    Geometry infinite = Geometry::Flat();
    infinite.AddPoint(std::numeric_limits<double>::infinity(), 2);
    Geometry notANumber = Geometry::Flat();
    notANumber.AddLine(2) = {0, 0, std::nan(""), 1};
    for (const Geometry& geometry : {Geometry::Flat(), Geometry::WithDepth(), infinite, notANumber}) {
        std::string out = "kept";
        EXPECT_FALSE(AppendHexWkb(out, geometry, WkbFlavour::kExtended));
        EXPECT_FALSE(AppendWkb(out, geometry, WkbFlavour::kIso));
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(SpatialiteBlob(geometry), "");
        EXPECT_EQ(WellKnownText(geometry), "");
    }
}

}  // namespace
}  // namespace qorvel
