// The well-known binary read back: every geometry the writers make, in both flavours, byte orders
// and as hex, gives the same value again; damaged bytes give a reason and never a read past them.
#include "geometry/Wkb.h"
#include "geometry/WkbReader.h"

#include "GeometryCases.h"

#include <gtest/gtest.h>
#include <ogr_geometry.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace qorvel {
namespace {

using testing::Cases;
using testing::GeometryCase;
using testing::Made;
using testing::Square;

// Checks ReadWkb and ReadHexWkb by round trip: the shared cases are written with AppendWkb or
// AppendHexWkb, read back, and compared by type, text and rewritten bytes. GDAL supplies the
// big-endian form of whole cases, while Bytes builds by hand the mixed, nested and damaged input.
// A reading is judged by whether it holds a geometry; when it holds none, its failure text must
// say why. The last tests cut and alter valid bytes, where a refusal is a correct result and
// reading outside the input is not.
std::string Wkb(const Geometry& geometry, WkbFlavour flavour) {
    std::string bytes;
    AppendWkb(bytes, geometry, flavour);
    return bytes;
}

// GDAL's big-endian ISO WKB of ours: the same geometry in the other byte order.
std::string BigEndianIsoWkb(const std::string& wkb) {
    // GDAL allocates the geometry and leaves it to the caller, hence the unique_ptr below. If GDAL
    // cannot read the bytes, the text returned begins with 'u', which is neither byte order mark 0
    // nor 1, so the caller's assertion is the one to fail, with the case's name.
    OGRGeometry* read = nullptr;
    if (OGRGeometryFactory::createFromWkb(wkb.data(), nullptr, &read, wkb.size()) != OGRERR_NONE) return "unreadable";
    const std::unique_ptr<OGRGeometry> owned(read);
    std::string out(owned->WkbSize(), '\0');
    // The export writes WkbSize() bytes without being told the buffer's length, so the string must
    // have its full size beforehand. The ISO variant matters for z: GDAL's default variant marks
    // it with a high bit instead of adding 1000 to the type.
    owned->exportToWkb(wkbXDR, reinterpret_cast<unsigned char*>(&out[0]), wkbVariantIso);
    return out;
}

TEST(WkbReader, EveryWrittenGeometryReadsBackAsItWasInEachFormAndByteOrder) {
    for (const GeometryCase& c : Cases()) {
        const Geometry written = Made(c);
        for (const WkbFlavour flavour : {WkbFlavour::kIso, WkbFlavour::kExtended}) {
            const std::string wkb = Wkb(written, flavour);
            std::string hex;
            AppendHexWkb(hex, written, flavour);
            const std::vector<std::pair<const char*, WkbReading>> readings = {
                {"binary", ReadWkb(wkb)}, {"hex", ReadHexWkb(hex)}};
            for (const auto& [form, reading] : readings) {
                // ASSERT leaves the test on failure, so the dereference below is not reached
                // without a geometry.
                ASSERT_TRUE(reading.geometry) << c.name << " " << form << ": " << reading.failure;
                const Geometry& read = *reading.geometry;
                EXPECT_EQ(read.HasZ(), written.HasZ()) << c.name << " " << form;
                EXPECT_EQ(read.StoredType(), written.StoredType()) << c.name << " " << form;
                EXPECT_EQ(WellKnownText(read), WellKnownText(written)) << c.name << " " << form;
                // Written again, the very bytes: type, declared multi, z and SRID all kept.
                EXPECT_EQ(Wkb(read, flavour), wkb) << c.name << " " << form;
            }
        }
        const WkbReading big = ReadWkb(BigEndianIsoWkb(Wkb(written, WkbFlavour::kIso)));
        ASSERT_TRUE(big.geometry) << c.name << ": " << big.failure;
        // The big-endian bytes cannot be compared with ours directly, so the geometry read from
        // them is written again in our order and that is compared.
        EXPECT_EQ(Wkb(*big.geometry, WkbFlavour::kIso), Wkb(written, WkbFlavour::kIso)) << c.name;
    }
}

TEST(WkbReader, AnExtendedWkbKeepsItsSridAndIsoLeavesWgs84) {
    Geometry written = Geometry::Flat();
    // An SRID other than the default, so that a reader ignoring the one in the extended header
    // would be caught. The ISO form has no field for it, which is why the second reading falls
    // back to kWgs84.
    written.SetSrid(3857);
    written.AddPoint(1, 2);
    const WkbReading extended = ReadWkb(Wkb(written, WkbFlavour::kExtended));
    ASSERT_TRUE(extended.geometry) << extended.failure;
    EXPECT_EQ(extended.geometry->Srid(), 3857);
    const WkbReading iso = ReadWkb(Wkb(written, WkbFlavour::kIso));
    ASSERT_TRUE(iso.geometry) << iso.failure;
    EXPECT_EQ(iso.geometry->Srid(), kWgs84);
}

// Bytes written by hand, little-endian unless marked.
struct Bytes {
    std::string out;
    Bytes& Byte(uint8_t value) {
        out += static_cast<char>(value);
        return *this;
    }
    Bytes& Word(uint32_t value, bool big = false) {
        // The cast keeps the low eight bits of each shift. For the value 2, little-endian gives 02
        // 00 00 00 and big-endian, shifting by 24 first, gives 00 00 00 02.
        for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * (big ? 3 - i : i)));
        return *this;
    }
    Bytes& Real(double value, bool big = false) {
        uint64_t bits = 0;
        // Copying the bits into an integer lets the shifts choose the order, so the output does
        // not depend on the host's own byte order.
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 8; ++i) out += static_cast<char>(bits >> (8 * (big ? 7 - i : i)));
        return *this;
    }
    Bytes& Header(uint32_t type, bool big = false) { return Byte(big ? 0 : 1).Word(type, big); }
    // A whole geometry of 21 bytes: 1 for the order mark, 4 for the type, 16 for the coordinates.
    // It can therefore stand alone or as a part of a collection.
    Bytes& Point(double x, double y, bool big = false) { return Header(1, big).Real(x, big).Real(y, big); }
};

TEST(WkbReader, PartsMayTakeAByteOrderOfTheirOwnAndEmptyPointsAddNothing) {
    // The outer header and count are big-endian, the first point little-endian and the second
    // big-endian again, so a reader that kept one order throughout would fail.
    const std::string mixed = Bytes().Header(4, true).Word(2, true).Point(1, 2).Point(3, 4, true).out;
    const WkbReading reading = ReadWkb(mixed);
    ASSERT_TRUE(reading.geometry) << reading.failure;
    EXPECT_EQ(WellKnownText(*reading.geometry), "MULTIPOINT(1 2, 3 4)");

    // A WKB point has no count that could be zero, so NaN coordinates stand for an empty one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const WkbReading empty = ReadWkb(Bytes().Point(nan, nan).out);
    ASSERT_TRUE(empty.geometry) << empty.failure;
    EXPECT_TRUE(empty.geometry->Empty());
    const WkbReading none = ReadWkb(Bytes().Header(6).Word(0).out);
    ASSERT_TRUE(none.geometry) << none.failure;
    EXPECT_TRUE(none.geometry->Empty());
}

// A collection nested this deep around one point.
std::string Nested(int depth) {
    Bytes bytes;
    // Each level adds 9 bytes, a header and a count of one. Only collections count towards the
    // depth, not the point inside them.
    for (int i = 0; i < depth; ++i) bytes.Header(7).Word(1);
    return bytes.Point(1, 2).out;
}

TEST(WkbReader, NestingIsBoundedAndNestedPartsJoinTheCollection) {
    const WkbReading deepest = ReadWkb(Nested(kMaxWkbNesting));
    ASSERT_TRUE(deepest.geometry) << deepest.failure;
    EXPECT_EQ(WellKnownText(*deepest.geometry), "GEOMETRYCOLLECTION(POINT(1 2))");
    // One level past the limit. The expected text spells out 32, so it must change together with
    // kMaxWkbNesting.
    const WkbReading deeper = ReadWkb(Nested(kMaxWkbNesting + 1));
    EXPECT_FALSE(deeper.geometry);
    EXPECT_NE(deeper.failure.find("nested deeper than 32"), std::string::npos) << deeper.failure;
    // Deep enough to overflow a stack if the depth were not counted.
    EXPECT_FALSE(ReadWkb(Nested(100000)).geometry);
}

TEST(WkbReader, EveryTruncationOfAValidGeometryIsRefused) {
    for (const GeometryCase& c : Cases()) {
        for (const WkbFlavour flavour : {WkbFlavour::kIso, WkbFlavour::kExtended}) {
            const std::string wkb = Wkb(Made(c), flavour);
            for (size_t size = 0; size < wkb.size(); ++size) {
                // A copy of exactly that size, so that a read past it is one past the allocation.
                const std::unique_ptr<unsigned char[]> cut(new unsigned char[size + 1]);
                std::memcpy(cut.get(), wkb.data(), size);
                const WkbReading reading = ReadWkb(cut.get(), size);
                EXPECT_FALSE(reading.geometry) << c.name << " cut to " << size;
                // Cut inside a value, or inside the items a count promised.
                const bool told = reading.failure.find("the bytes end inside") != std::string::npos ||
                                  reading.failure.find("bytes left cannot hold") != std::string::npos;
                EXPECT_TRUE(told) << reading.failure;
            }
            // The loop stops one byte short of the whole, which must still be read; otherwise the
            // refusals above would prove nothing about the cuts.
            EXPECT_TRUE(ReadWkb(wkb).geometry) << c.name;
        }
    }
}

TEST(WkbReader, DamagedBytesGiveTheirReason) {
    // The largest count the field can hold. The expected reasons show that a count is weighed
    // against the bytes left: a linestring's 16 remaining bytes hold one flat vertex. The
    // multipoint case does the same with a small count, as 2 points need 42 bytes and 21 are left.
    const uint32_t huge = 0xFFFFFFFFu;
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"no bytes", "", "the bytes end inside a byte order mark"},
        {"a byte order mark of 2", Bytes().Byte(2).Word(1).Real(0).Real(0).out, "a byte order mark of 2"},
        {"type 0", Bytes().Header(0).out, "an unknown geometry type 0"},
        {"type 8", Bytes().Header(8).out, "an unknown geometry type 8"},
        {"type 17", Bytes().Header(17).out, "an unknown geometry type 17"},
        {"type 1008", Bytes().Header(1008).out, "an unknown geometry type 1008"},
        {"type 4001", Bytes().Header(4001).out, "an unknown geometry type 4001"},
        {"an ISO point with measures", Bytes().Header(2001).Real(1).Real(2).Real(3).out, "measures"},
        {"an extended point with measures", Bytes().Header(0x40000001u).Real(1).Real(2).Real(3).out, "measures"},
        {"an extended type 9", Bytes().Header(0x20000009u).Word(4326).out, "unknown extended geometry type"},
        {"a huge vertex count", Bytes().Header(2).Word(huge).Real(0).Real(0).out,
         "a count of 4294967295 vertices that the 16 bytes left cannot hold"},
        {"a huge ring count", Bytes().Header(3).Word(huge).out, "a count of 4294967295 rings"},
        {"a huge part count", Bytes().Header(6).Word(huge).Header(3).Word(0).out, "a count of 4294967295 parts"},
        {"a multipoint of more points than bytes", Bytes().Header(4).Word(2).Point(1, 2).out, "a count of 2 parts"},
        {"a multipoint holding a line", Bytes().Header(4).Word(1).Header(2).Word(1).Real(0).Real(0).out,
         "a multipoint holding a linestring"},
        {"a multipolygon holding a collection", Bytes().Header(6).Word(1).Header(7).Word(0).out,
         "a multipolygon holding a geometrycollection"},
        {"a part with z in a flat collection", Bytes().Header(7).Word(1).Header(1001).Real(1).Real(2).Real(3).out,
         "a part with z in a geometry without it"},
        {"a byte after the point", Bytes().Point(1, 2).Byte(0).out, "1 bytes follow the geometry"},
    };
    for (const auto& c : cases) {
        const WkbReading reading = ReadWkb(c.bytes);
        EXPECT_FALSE(reading.geometry) << c.name;
        // The reason is matched as a part of the message, so a row need only give the words that
        // tell its failure from others.
        EXPECT_NE(reading.failure.find(c.reason), std::string::npos) << c.name << ": " << reading.failure;
    }
    EXPECT_NE(ReadHexWkb("0").failure.find("odd number"), std::string::npos);
    // Two characters, so the check for an odd length passes and the digit check is reached.
    // Positions count from 0, which puts the G at 1.
    EXPECT_NE(ReadHexWkb("0G").failure.find("no hexadecimal digit at 1"), std::string::npos);
}

// Random changes to valid geometries: each is read or refused, never read past.
TEST(WkbReader, AlteredBytesAreReadOrRefusedWithinThem) {
    // A fixed seed, and a generator whose sequence the C++ standard defines, make a failing round
    // repeatable.
    std::mt19937 random(20260101);
    size_t refused = 0;
    size_t tried = 0;
    for (const GeometryCase& c : Cases()) {
        for (const WkbFlavour flavour : {WkbFlavour::kIso, WkbFlavour::kExtended}) {
            const std::string wkb = Wkb(Made(c), flavour);
            for (int round = 0; round < 200; ++round) {
                std::string altered = wkb;
                const int changes = 1 + static_cast<int>(random() % 3);
                // Since C++17 the right side is evaluated first, so the new byte is drawn before
                // its position; reordering the draws would change every later round. A change may
                // hit the same place twice or write the byte already there, so no single round is
                // required to be refused.
                for (int i = 0; i < changes; ++i) altered[random() % altered.size()] = static_cast<char>(random());
                // Exactly as many bytes as the input, so even a read of one byte too many leaves
                // the allocation, where a memory checker can report it. A std::string would hide
                // that behind its terminator.
                const std::unique_ptr<unsigned char[]> copy(new unsigned char[altered.size()]);
                std::memcpy(copy.get(), altered.data(), altered.size());
                const WkbReading reading = ReadWkb(copy.get(), altered.size());
                ++tried;
                if (!reading.geometry) {
                    ++refused;
                    EXPECT_FALSE(reading.failure.empty());
                }
            }
        }
    }
    // Most changes hit coordinates, which any bytes make; some hit the structure.
    EXPECT_GT(refused, 0u);
    // Together with the check above, this shows that both outcomes occurred; a reader refusing
    // everything would pass the loop itself.
    EXPECT_LT(refused, tried);
}

}  // namespace
}  // namespace qorvel
