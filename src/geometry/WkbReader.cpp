/*
 * Decodes well-known binary into a Geometry by recursive descent over one cursor. A header is read
 * first and its type picks the body reader; a multi type or collection loops over its parts, each
 * again a header and a body, and all of them add to the same Geometry. A failing step records its
 * reason and returns false, which the callers pass straight up, so a partly filled Geometry is
 * dropped. Hexadecimal input is turned into bytes first and then takes the same path.
 */
#include "geometry/WkbReader.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qorvel {

namespace {

// An ISO code splits by division: 1003 / 1000 = 1 says z, and 1003 % 1000 = 3 is the base type.
constexpr uint32_t kIsoZ = 1000;
constexpr uint32_t kExtendedZ = 0x80000000u;
constexpr uint32_t kExtendedM = 0x40000000u;
constexpr uint32_t kExtendedSrid = 0x20000000u;
// Any of these bits in a code marks it as the extended form; clearing them leaves the base type.
constexpr uint32_t kExtendedFlags = kExtendedZ | kExtendedM | kExtendedSrid;

constexpr size_t kHeaderBytes = 1 + 4;  // byte order, type
constexpr size_t kCountBytes = 4;
constexpr size_t kRealBytes = 8;

const char* TypeName(GeometryType type) {
    switch (type) {
        case GeometryType::kPoint: return "point";
        case GeometryType::kLineString: return "linestring";
        case GeometryType::kPolygon: return "polygon";
        case GeometryType::kMultiPoint: return "multipoint";
        case GeometryType::kMultiLineString: return "multilinestring";
        case GeometryType::kMultiPolygon: return "multipolygon";
        case GeometryType::kCollection: return "geometrycollection";
    }
    return "geometry";
}

bool IsMulti(GeometryType type) {
    return type == GeometryType::kMultiPoint || type == GeometryType::kMultiLineString ||
           type == GeometryType::kMultiPolygon || type == GeometryType::kCollection;
}

// The one part type a multi type holds; any for the collection.
bool Holds(GeometryType container, GeometryType part) {
    // ReadParts is the only caller and passes multi types alone, so the default arm stands for the
    // collection.
    switch (container) {
        case GeometryType::kMultiPoint: return part == GeometryType::kPoint;
        case GeometryType::kMultiLineString: return part == GeometryType::kLineString;
        case GeometryType::kMultiPolygon: return part == GeometryType::kPolygon;
        default: return true;
    }
}

// What one geometry's header says.
struct Header {
    GeometryType type = GeometryType::kPoint;
    bool hasZ = false;
    bool littleEndian = true;
    // Stays unset for an ISO header. A part may carry its own SRID, which is read to move the
    // cursor past it, but only the outer one reaches the Geometry.
    std::optional<int32_t> srid;
};

// Reads one geometry from the bytes into a value, refusing at the first thing out of place: the
// first failure is kept and every read after it fails too.
class WkbParser {
public:
    // The bytes are not copied and must outlive the parser. begin_ is kept so that failures can
    // give an offset.
    WkbParser(const unsigned char* bytes, size_t size) : begin_(bytes), at_(bytes), end_(bytes + size) {}

    WkbReading Parse() {
        WkbReading reading;
        Header outer;
        // A default string_view has a null pointer, so this is tested before the header is read
        // through it.
        if (begin_ == nullptr) {
            reading.failure = "no bytes";
            return reading;
        }
        if (!ReadHeader(outer)) return Failed();
        Geometry geometry = outer.hasZ ? Geometry::WithDepth() : Geometry::Flat();
        if (outer.srid) geometry.SetSrid(*outer.srid);
        // Declared before the parts are read, since the parts join the value as plain points,
        // lines and polygons and would not show which container held them.
        if (IsMulti(outer.type)) geometry.Declare(outer.type);
        // Must be set before ReadBody: the vertex size, the count limits and the check of each
        // part's z all depend on it.
        hasZ_ = outer.hasZ;
        if (!ReadBody(geometry, outer, 0)) return Failed();
        if (at_ != end_) {
            Fail(std::to_string(end_ - at_) + " bytes follow the geometry");
            return Failed();
        }
        reading.geometry = std::move(geometry);
        return reading;
    }

private:
    WkbReading Failed() const {
        WkbReading reading;
        reading.failure = failure_;
        return reading;
    }

    // Returns false so that a caller can write "return Fail(...)". The offset is where the cursor
    // stands: at the start of a value cut short, but past a count that was read and then refused.
    bool Fail(const std::string& reason) {
        if (failure_.empty()) {
            failure_ = reason + " (at byte " + std::to_string(at_ - begin_) + " of " +
                       std::to_string(end_ - begin_) + ")";
        }
        return false;
    }

    size_t Left() const { return static_cast<size_t>(end_ - at_); }

    bool Take(size_t bytes, const char* what) {
        if (Left() < bytes) return Fail(std::string("the bytes end inside ") + what);
        return true;
    }

    bool ReadWord(uint32_t& value, bool littleEndian, const char* what) {
        if (!Take(4, what)) return false;
        value = 0;
        // Shifting bytes into place gives the same result on a host of either byte order. For the
        // big-endian bytes 00 00 00 01, i = 0 picks at_[3], so the value is 1.
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(at_[littleEndian ? i : 3 - i]) << (8 * i);
        at_ += 4;
        return true;
    }

    bool ReadReal(double& value, bool littleEndian) {
        if (!Take(kRealBytes, "a coordinate")) return false;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(at_[littleEndian ? i : 7 - i]) << (8 * i);
        // Copies the bit pattern into the double; a pointer cast would break the aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        at_ += kRealBytes;
        return true;
    }

    // A count of items of at least minimumBytes each, which the bytes left must be able to hold.
    bool ReadCount(uint32_t& count, bool littleEndian, size_t minimumBytes, const char* what) {
        if (!ReadWord(count, littleEndian, what)) return false;
        // Dividing avoids the overflow that count * minimumBytes could have. With 40 bytes left
        // and 16 per vertex, a count of 2 passes and 3 is refused.
        if (count > Left() / minimumBytes) {
            return Fail("a count of " + std::to_string(count) + " " + what + " that the " + std::to_string(Left()) +
                        " bytes left cannot hold");
        }
        return true;
    }

    bool ReadHeader(Header& header) {
        if (!Take(1, "a byte order mark")) return false;
        const uint8_t order = *at_;
        if (order > 1) return Fail("a byte order mark of " + std::to_string(order) + ", neither 0 nor 1");
        ++at_;
        header.littleEndian = order == 1;
        uint32_t code = 0;
        if (!ReadWord(code, header.littleEndian, "a geometry type")) return false;
        uint32_t base = code;
        // 0xA0000001 has the z and SRID flags set: hasZ becomes true, base becomes 1, and the next
        // word is the SRID.
        if ((code & kExtendedFlags) != 0) {
            if ((code & kExtendedM) != 0) return Fail("a geometry with measures (M), which no table holds");
            header.hasZ = (code & kExtendedZ) != 0;
            base = code & ~kExtendedFlags;
            // The two ways of marking z do not mix: 0x800003E9 leaves a base of 1001 and is
            // refused here.
            if (base < 1 || base > 7) return Fail("an unknown extended geometry type " + std::to_string(code));
            if ((code & kExtendedSrid) != 0) {
                uint32_t srid = 0;
                if (!ReadWord(srid, header.littleEndian, "an SRID")) return false;
                header.srid = static_cast<int32_t>(srid);
            }
        } else {
            // The thousands digit is 0 for flat, 1 for z, 2 for measures and 3 for both, so codes
            // from 2001 to 2007 and 3001 to 3007 are told apart from unknown ones.
            const uint32_t dimensions = base / kIsoZ;
            base %= kIsoZ;
            if (dimensions > 3 || base < 1 || base > 7) return Fail("an unknown geometry type " + std::to_string(code));
            if (dimensions >= 2) return Fail("a geometry with measures (M), which no table holds");
            header.hasZ = dimensions == 1;
        }
        // The cast relies on the enumerators having the values 1 to 7 of the binary's type codes.
        header.type = static_cast<GeometryType>(base);
        return true;
    }

    size_t VertexBytes() const { return (hasZ_ ? 3 : 2) * kRealBytes; }

    // The body after a header: the geometry's coordinates, or its parts.
    bool ReadBody(Geometry& geometry, const Header& header, int depth) {
        switch (header.type) {
            case GeometryType::kPoint: return ReadPoint(geometry, header.littleEndian);
            case GeometryType::kLineString: return ReadVertices(geometry.AddLine(0), header.littleEndian);
            case GeometryType::kPolygon: return ReadRings(geometry.AddPolygon(), header.littleEndian);
            default: return ReadParts(geometry, header, depth);
        }
    }

    // A point has no count, just its numbers. z is read before the test for an empty point, so the
    // cursor is past the whole vertex either way and the next part starts in the right place.
    bool ReadPoint(Geometry& geometry, bool littleEndian) {
        double x = 0, y = 0, z = 0;
        if (!ReadReal(x, littleEndian) || !ReadReal(y, littleEndian)) return false;
        if (hasZ_ && !ReadReal(z, littleEndian)) return false;
        // The empty point, as writers mark it.
        if (std::isnan(x) && std::isnan(y)) return true;
        if (hasZ_) {
            geometry.AddPoint(x, y, z);
        } else {
            geometry.AddPoint(x, y);
        }
        return true;
    }

    bool ReadVertices(Coordinates& coordinates, bool littleEndian) {
        uint32_t count = 0;
        if (!ReadCount(count, littleEndian, VertexBytes(), "vertices")) return false;
        // Cannot overflow, as ReadCount has already matched the count to the bytes left. Numbers
        // lie flat: 2 vertices with z make 6 values.
        const size_t values = static_cast<size_t>(count) * (hasZ_ ? 3 : 2);
        coordinates.resize(values);
        for (double& value : coordinates) {
            if (!ReadReal(value, littleEndian)) return false;
        }
        return true;
    }

    bool ReadRings(Polygon& polygon, bool littleEndian) {
        uint32_t count = 0;
        // An empty ring is just its own count, so 4 bytes is the least each ring takes.
        if (!ReadCount(count, littleEndian, kCountBytes, "rings")) return false;
        polygon.resize(count);
        for (Coordinates& ring : polygon) {
            if (!ReadVertices(ring, littleEndian)) return false;
        }
        return true;
    }

    bool ReadParts(Geometry& geometry, const Header& header, int depth) {
        // The outermost geometry is at depth 0, so containers at depths 0 to 31 are read and one
        // at 32 is refused. This bounds the recursion and with it the stack.
        if (depth >= kMaxWkbNesting) {
            return Fail("collections nested deeper than " + std::to_string(kMaxWkbNesting));
        }
        // The smallest part: a header and a count (an empty line or polygon), or a point's vertex.
        const size_t smallest =
            header.type == GeometryType::kMultiPoint ? kHeaderBytes + VertexBytes() : kHeaderBytes + kCountBytes;
        uint32_t count = 0;
        // Without z, a multipoint part takes at least 5 + 16 = 21 bytes; in other containers a
        // part takes at least 5 + 4 = 9.
        if (!ReadCount(count, header.littleEndian, smallest, "parts")) return false;
        for (uint32_t i = 0; i < count; ++i) {
            // Each part has its own byte order mark, so its body is read by the part's header and
            // not by the container's.
            Header part;
            if (!ReadHeader(part)) return false;
            if (!Holds(header.type, part.type)) {
                return Fail(std::string("a ") + TypeName(header.type) + " holding a " + TypeName(part.type));
            }
            // The whole value has one vertex size, hasZ_, so a part that differs would be read out
            // of step.
            if (part.hasZ != hasZ_) {
                return Fail(std::string("a part ") + (part.hasZ ? "with" : "without") + " z in a geometry " +
                            (hasZ_ ? "with" : "without") + " it");
            }
            if (!ReadBody(geometry, part, depth + 1)) return false;
        }
        return true;
    }

    const unsigned char* begin_;
    const unsigned char* at_;
    const unsigned char* end_;
    bool hasZ_ = false;
    std::string failure_;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

WkbReading ReadWkb(const unsigned char* bytes, size_t size) { return WkbParser(bytes, size).Parse(); }

WkbReading ReadWkb(std::string_view bytes) {
    return ReadWkb(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

WkbReading ReadHexWkb(std::string_view hex) {
    WkbReading reading;
    if (hex.size() % 2 != 0) {
        reading.failure = "an odd number of hexadecimal digits (" + std::to_string(hex.size()) + ")";
        return reading;
    }
    std::string bytes(hex.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            // The position counts characters of the text, not decoded bytes; when both digits of a
            // pair are bad, the first is named.
            const size_t at = high < 0 ? 2 * i : 2 * i + 1;
            reading.failure = "a character that is no hexadecimal digit at " + std::to_string(at);
            return reading;
        }
        bytes[i] = static_cast<char>(high * 16 + low);
    }
    return ReadWkb(bytes);
}

}  // namespace qorvel
