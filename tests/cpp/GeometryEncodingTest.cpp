// Each backend's encoding of the neutral geometry, held against the library that reads it back:
// the SpatiaLite blob byte for byte as SpatiaLite writes it, the extended hex WKB as SpatiaLite's
// own EWKB writer gives the stored blob, the ISO WKB as GDAL writes it, the text as SpatiaLite's, the
// GeoPackage blob as SpatiaLite reads it back; and the GeoPackage header read safely from any bytes.
#include "geometry/Geometry.h"
#include "geometry/Wkb.h"
#include "store/geopackage/GeoPackageBlob.h"
#include "store/spatialite/SpatialiteBlob.h"

#include "GeometryCases.h"

#include <gtest/gtest.h>
#include <ogr_geometry.h>
#include <sqlite3.h>
#include <spatialite/gaiageo.h>
#include <spatialite/geopackage.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <memory>

namespace qorvel {
namespace {

// Freeing the collection also frees the points, lines and rings added to it, so the raw pointers
// AsGaia gets back from the library must not be freed on their own.
struct GaiaDeleter {
    void operator()(gaiaGeomColl* geometry) const { gaiaFreeGeomColl(geometry); }
};
using GaiaGeometry = std::unique_ptr<gaiaGeomColl, GaiaDeleter>;

// Writes flat coordinates into an array the library allocated, which must already have room for
// from.size() / dimensions vertices. Six numbers are two vertices with three dimensions and three
// vertices with two, so the wrong `dimensions` would misplace every value after the first few.
void CopyInto(const Coordinates& from, double* to, size_t dimensions) {
    for (size_t v = 0; v < from.size() / dimensions; ++v) {
        if (dimensions == 3) {
            gaiaSetPointXYZ(to, static_cast<int>(v), from[3 * v], from[3 * v + 1], from[3 * v + 2]);
        } else {
            gaiaSetPoint(to, static_cast<int>(v), from[2 * v], from[2 * v + 1]);
        }
    }
}

// Only the multi kinds and the collection have a counterpart here. Any other kind becomes
// GAIA_UNKNOWN, which leaves SpatiaLite to derive the type from what the collection holds.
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
    // The choice of allocator fixes the dimension model of the whole collection. Lines and rings
    // added later get their coordinate arrays sized by it, so it must match the `dimensions`
    // handed to CopyInto.
    const size_t dimensions = geometry.Dimensions();
    GaiaGeometry gaia(dimensions == 3 ? gaiaAllocGeomCollXYZ() : gaiaAllocGeomColl());
    // The SRID is part of the stored blob, so it has to be carried over for the byte comparison to
    // hold.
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
        // The library wants the number of vertices, not of coordinates: {0, 0, 5, 1, 2, 6} with
        // depth is two.
        gaiaLinestring* target = gaiaAddLinestringToGeomColl(gaia.get(), static_cast<int>(line.size() / dimensions));
        CopyInto(line, target->Coords, dimensions);
    }
    for (const Polygon& polygon : geometry.Polygons()) {
        // A polygon needs at least one ring, since polygon[0] is read as the exterior. Interior
        // ring h is polygon[h + 1]: the case with a hole has two rings, so `holes` is 1 and ring 0
        // is filled from polygon[1].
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
    // The library allocates the bytes and leaves them to the caller, so they are copied into the
    // string before being freed. The cast is needed because the C function takes a non-const
    // pointer.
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
    // The buffer must be initialised before a writer uses it and reset afterwards, which releases
    // its memory. The text is therefore copied out in between, by WriteOffset as its length, and a
    // buffer nothing was written to gives an empty text.
    gaiaOutBufferInitialize(&buffer);
    if (ewkb) {
        gaiaToEWKB(&buffer, stored.get());
    } else {
        gaiaOutWkt(&buffer, stored.get());
    }
    std::string text = buffer.Buffer != nullptr ? std::string(buffer.Buffer, static_cast<size_t>(buffer.WriteOffset)) : "";
    gaiaOutBufferReset(&buffer);
    // The lambda takes an unsigned char because std::toupper is undefined for negative values,
    // which a plain char may hold.
    if (ewkb) std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// GDAL's ISO WKB of the geometry read from ours: a reader that takes what we wrote and gives the
// same bytes back.
std::string OgrIsoWkb(const std::string& wkb) {
    OGRGeometry* read = nullptr;
    // A failed read returns a word that no WKB equals, so the caller's comparison fails with a
    // readable difference and no null geometry is used.
    if (OGRGeometryFactory::createFromWkb(wkb.data(), nullptr, &read, wkb.size()) != OGRERR_NONE) return "unreadable";
    const std::unique_ptr<OGRGeometry> owned(read);
    std::string out(owned->WkbSize(), '\0');
    // wkbNDR asks for little-endian numbers. The ISO variant marks depth by adding 1000 to the
    // type code, so a point with depth is 1001, where the extended form sets a high bit instead.
    owned->exportToWkb(wkbNDR, reinterpret_cast<unsigned char*>(&out[0]), wkbVariantIso);
    return out;
}

using testing::Cases;
using testing::GeometryCase;
using testing::Made;
using testing::Square;

TEST(GeometryEncoding, EachFormatIsWhatItsOwnLibraryWritesAndReads) {
    for (const GeometryCase& c : Cases()) {
        const Geometry geometry = Made(c);
        const std::string blob = SpatialiteBlob(geometry);
        // The declared type is passed from the table and not read from the geometry, so a type
        // that Declare had lost would show up as a difference between the blobs.
        const GaiaGeometry gaia = AsGaia(geometry, c.declared);
        // This comparison comes first because the hex and text checks below start from the same
        // blob, which SpatiaLite parses and writes out again.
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

// SpatiaLite's text of a GeoPackage blob, read by its own GeoPackage reader.
std::string GaiaTextOfGeoPackage(const std::string& blob) {
    const GaiaGeometry read(gaiaFromGeoPackageGeometryBlob(reinterpret_cast<const unsigned char*>(blob.data()),
                                                          static_cast<unsigned int>(blob.size())));
    if (read == nullptr) return "unreadable";
    // Goes through a SpatiaLite blob so that the text comes from the same writer as in the test
    // above and can be compared with WellKnownText in the same way.
    return GaiaOutput(GaiaBlob(read.get()), false);
}

TEST(GeometryEncoding, TheGeoPackageBlobIsTheIsoWkbBehindAHeaderWithTheWholeExtent) {
    for (const GeometryCase& c : Cases()) {
        const Geometry geometry = Made(c);
        const std::string blob = GeoPackageBlob(geometry);
        std::string iso;
        ASSERT_TRUE(AppendWkb(iso, geometry, WkbFlavour::kIso));
        // The 40 bytes are 8 of fixed header (two for the mark, one each for version and flags,
        // four for the SRID) and 32 for an envelope of four doubles. The WKB therefore starts at
        // offset 40.
        ASSERT_EQ(blob.size(), 40 + iso.size()) << c.name;
        // The length is given because the version byte is zero and would end a plain literal. In
        // the flags 0x03, bit 0 means little-endian and bits 1 to 3 hold envelope kind 1, the one
        // with x and y only.
        EXPECT_EQ(blob.substr(0, 4), std::string("GP\0\x03", 4)) << c.name;
        EXPECT_EQ(blob.substr(40), iso) << c.name;
        EXPECT_EQ(GaiaTextOfGeoPackage(blob), WellKnownText(geometry)) << c.name;

        const auto extent = ReadGeoPackageExtent(reinterpret_cast<const unsigned char*>(blob.data()), blob.size());
        // There are two levels of absence: no extent at all when the header is not accepted, and
        // an extent without envelope when it is accepted but gives no bounds.
        ASSERT_TRUE(extent && extent->envelope) << c.name;
        EXPECT_FALSE(extent->empty);
        // Every vertex lies within it, the holes' too.
        OGRGeometry* read = nullptr;
        ASSERT_EQ(OGRGeometryFactory::createFromWkb(iso.data(), nullptr, &read, iso.size()), OGRERR_NONE);
        const std::unique_ptr<OGRGeometry> owned(read);
        OGREnvelope envelope;
        owned->getEnvelope(&envelope);
        // Exact equality is right here, since each bound is one of the coordinates picked
        // unchanged and not a computed value.
        EXPECT_EQ(extent->envelope->minX, envelope.MinX) << c.name;
        EXPECT_EQ(extent->envelope->maxX, envelope.MaxX) << c.name;
        EXPECT_EQ(extent->envelope->minY, envelope.MinY) << c.name;
        EXPECT_EQ(extent->envelope->maxY, envelope.MaxY) << c.name;
    }
}

// The index triggers read the header of whatever a table holds: bytes of any length and any flags
// give an answer or none, never a read past their end.
TEST(GeometryEncoding, AGeoPackageHeaderIsReadFromAnyBytesWithinThem) {
    Geometry polygon = Geometry::Flat();
    polygon.AddPolygon().push_back(Square(2, 3));
    const std::string blob = GeoPackageBlob(polygon);
    // Every length short of header plus envelope must be refused, zero included. Each cut is
    // copied into a vector of just that many bytes, so that a memory checker can see a read past
    // the end.
    for (size_t length = 0; length < 40; ++length) {
        const std::vector<unsigned char> cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(ReadGeoPackageExtent(cut.data(), cut.size())) << length;
    }
    // Most rows change the flag byte at offset 3. 0x23 adds bit 5, the extended type; 0x0B holds
    // envelope kind 5 in bits 1 to 3, where kinds stop at 4; 0x13 is the usual 0x03 with the empty
    // bit 0x10; 0x01 says no envelope follows, so the WKB starts at offset 8. The byte counts
    // beside the literals keep their embedded zeros and must change along with them.
    const struct {
        const char* name;
        std::string bytes;
        bool read;
        bool empty;
        bool hasEnvelope;
    } cases[] = {
        {"no mark", "XP" + blob.substr(2), false, false, false},
        {"extended type", blob.substr(0, 3) + "\x23" + blob.substr(4), false, false, false},
        {"unknown envelope kind", blob.substr(0, 3) + "\x0B" + blob.substr(4), false, false, false},
        {"empty flag", blob.substr(0, 3) + std::string(1, '\x13') + blob.substr(4), true, true, false},
        // A point without envelope: its extent is the point; a polygon without one has none.
        {"point, no envelope", std::string("GP\0\x01\xE6\x10\0\0", 8) + std::string("\x01\x01\0\0\0", 5) +
                                   std::string(16, '\0'),
         true, false, true},
        {"point, no envelope, cut short", std::string("GP\0\x01\xE6\x10\0\0\x01\x01\0\0\0", 13), true, false, false},
        {"polygon, no envelope", std::string("GP\0\x01\xE6\x10\0\0", 8) + blob.substr(40), true, false, false},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> bytes(c.bytes.begin(), c.bytes.end());
        const auto extent = ReadGeoPackageExtent(bytes.data(), bytes.size());
        ASSERT_EQ(extent.has_value(), c.read) << c.name;
        // A refused header has nothing more to compare, so `empty` and `hasEnvelope` count only in
        // rows where `read` is true.
        if (!extent) continue;
        EXPECT_EQ(extent->empty, c.empty) << c.name;
        EXPECT_EQ(extent->envelope.has_value(), c.hasEnvelope) << c.name;
    }
    // A null pointer is refused whatever length comes with it.
    EXPECT_FALSE(ReadGeoPackageExtent(nullptr, 100));
}

// Covers the two ways to be unstorable: no parts at all, with or without depth, and a coordinate
// that is infinite or not a number, in a point as well as inside a line.
TEST(GeometryEncoding, AGeometryThatIsNotStorableIsNull) {
    Geometry infinite = Geometry::Flat();
    infinite.AddPoint(std::numeric_limits<double>::infinity(), 2);
    Geometry notANumber = Geometry::Flat();
    notANumber.AddLine(2) = {0, 0, std::nan(""), 1};
    for (const Geometry& geometry : {Geometry::Flat(), Geometry::WithDepth(), infinite, notANumber}) {
        // The text put in beforehand shows that a failed append leaves earlier output as it was,
        // with no half-written geometry behind it. The functions that return a string signal the
        // same failure by an empty one.
        std::string out = "kept";
        EXPECT_FALSE(AppendHexWkb(out, geometry, WkbFlavour::kExtended));
        EXPECT_FALSE(AppendWkb(out, geometry, WkbFlavour::kIso));
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(SpatialiteBlob(geometry), "");
        EXPECT_EQ(GeoPackageBlob(geometry), "");
        EXPECT_EQ(WellKnownText(geometry), "");
    }
}

}  // namespace
}  // namespace qorvel
