/*
 * Encodes a geometry as well-known binary, raw or in hexadecimal, and as well-known text. The
 * functions at the end ask Geometry::Storable first, which also assures the writers of at least
 * one part. Both writers choose their layout by StoredType and work down from polygon to rings to
 * vertices to single numbers; a collection lists points, then lines, then polygons. The binary
 * writer hands each byte to a sink, so that raw and hexadecimal output share one encoding. Binary
 * keeps each double bit for bit, while text rounds to six decimals.
 */
#include "geometry/Wkb.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace qorvel {

namespace {

constexpr uint32_t kIsoZ = 1000;
// The extended form sets flags in the high bits and leaves the type number below them intact,
// whereas ISO adds a thousand for z.
constexpr uint32_t kExtendedZ = 0x80000000u;
constexpr uint32_t kExtendedSrid = 0x20000000u;

// Bytes as they are.
struct ByteSink {
    std::string& out;
    void Byte(uint8_t value) { out += static_cast<char>(value); }
};

// Bytes as two upper-case hexadecimal digits each.
struct HexSink {
    std::string& out;
    void Byte(uint8_t value) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        // The high half goes first, so 0xE6 becomes "E6".
        out += kDigits[value >> 4];
        out += kDigits[value & 0x0F];
    }
};

// Takes its sink by value, but the sink holds a reference to the output string, so the copy still
// appends to the caller's string. The geometry is held by reference and must outlive the writer.
template <class Sink>
class WkbWriter {
public:
    WkbWriter(Sink sink, const Geometry& geometry, WkbFlavour flavour)
        : sink_(sink), geometry_(geometry), flavour_(flavour), dimensions_(geometry.Dimensions()) {}

    void Write() {
        const GeometryType type = geometry_.StoredType();
        switch (type) {
            case GeometryType::kPoint:
                Header(type, true);
                Vertex(geometry_.Points(), 0);
                return;
            case GeometryType::kLineString:
                Header(type, true);
                Vertices(geometry_.Lines().front());
                return;
            case GeometryType::kPolygon:
                Header(type, true);
                Rings(geometry_.Polygons().front());
                return;
            // The multi types and the collection share one layout: a count, then the parts, each
            // with a header of its own.
            default:
                break;
        }
        Header(type, true);
        // For a multi type two of the three terms are zero; a collection of two points and one
        // polygon gives 3.
        Count(geometry_.PointCount() + geometry_.Lines().size() + geometry_.Polygons().size());
        // The parts carry no reference system of their own.
        for (size_t i = 0; i < geometry_.PointCount(); ++i) {
            Header(GeometryType::kPoint, false);
            Vertex(geometry_.Points(), i * dimensions_);
        }
        for (const Coordinates& line : geometry_.Lines()) {
            Header(GeometryType::kLineString, false);
            Vertices(line);
        }
        for (const Polygon& polygon : geometry_.Polygons()) {
            Header(GeometryType::kPolygon, false);
            Rings(polygon);
        }
    }

private:
    // Little-endian throughout, as the leading byte order mark (1) says.
    void Word(uint32_t value) {
        // Shifting takes the lowest byte first whatever the host's byte order: 4326 (0x10E6) goes
        // out as E6 10 00 00.
        for (int shift = 0; shift < 32; shift += 8) sink_.Byte(static_cast<uint8_t>(value >> shift));
    }
    void Real(double value) {
        uint64_t bits = 0;
        // Copies the bit pattern, so that it can be shifted like an integer without breaking the
        // aliasing rules.
        std::memcpy(&bits, &value, sizeof bits);
        for (int shift = 0; shift < 64; shift += 8) sink_.Byte(static_cast<uint8_t>(bits >> shift));
    }
    void Count(size_t count) { Word(static_cast<uint32_t>(count)); }

    void Header(GeometryType type, bool outer) {
        sink_.Byte(1);
        uint32_t code = static_cast<uint32_t>(type);
        if (flavour_ == WkbFlavour::kIso) {
            // A point with z becomes 1001. The ISO form names no reference system, so outer plays
            // no part here.
            if (geometry_.HasZ()) code += kIsoZ;
            Word(code);
            return;
        }
        if (geometry_.HasZ()) code |= kExtendedZ;
        // This flag announces the reference system written right after the code: an outer point
        // with z gets 0xA0000001, then its SRID. Both tests on outer must agree, or a reader would
        // take the SRID for what follows it, or the reverse.
        if (outer) code |= kExtendedSrid;
        Word(code);
        if (outer) Word(static_cast<uint32_t>(geometry_.Srid()));
    }
    void Vertex(const Coordinates& coordinates, size_t start) {
        for (size_t i = 0; i < dimensions_; ++i) Real(coordinates[start + i]);
    }
    void Vertices(const Coordinates& coordinates) {
        // Rounds down just as the loop takes whole vertices only, so the count matches what
        // follows.
        Count(coordinates.size() / dimensions_);
        for (size_t start = 0; start + dimensions_ <= coordinates.size(); start += dimensions_) {
            Vertex(coordinates, start);
        }
    }
    void Rings(const Polygon& polygon) {
        Count(polygon.size());
        for (const Coordinates& ring : polygon) Vertices(ring);
    }

    Sink sink_;
    const Geometry& geometry_;
    WkbFlavour flavour_;
    size_t dimensions_;
};

// A number with at most six decimals, trailing zeros and a bare point dropped.
void AppendNumber(std::string& out, double value) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.6f", value);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof text) return;
    std::string number(text, static_cast<size_t>(length));
    while (number.back() == '0') number.pop_back();
    // The point has kept the loop above from eating zeros of the whole part: 10.000000 is now
    // "10." and becomes "10", while 12.500000 is already "12.5".
    if (number.back() == '.') number.pop_back();
    // A tiny negative such as -0.0000001 prints as -0.000000 and is trimmed to "-0".
    if (number == "-0") number = "0";
    out += number;
}

// Writes the parts as text, with one pair of brackets per level: Each, Rings and Vertices together
// give MULTIPOLYGON(((0 0, 1 0, 1 1, 0 0))).
class WktWriter {
public:
    WktWriter(std::string& out, const Geometry& geometry)
        : out_(out), geometry_(geometry), dimensions_(geometry.Dimensions()) {}

    void Write() {
        // The dimension follows the type's name, as in "POINT Z(x y z)".
        const char* z = geometry_.HasZ() ? " Z" : "";
        switch (geometry_.StoredType()) {
            case GeometryType::kPoint:
                out_ += "POINT";
                out_ += z;
                out_ += '(';
                Vertex(geometry_.Points(), 0);
                out_ += ')';
                return;
            case GeometryType::kLineString:
                out_ += "LINESTRING";
                out_ += z;
                Vertices(geometry_.Lines().front());
                return;
            case GeometryType::kPolygon:
                out_ += "POLYGON";
                out_ += z;
                Rings(geometry_.Polygons().front());
                return;
            case GeometryType::kMultiPoint:
                out_ += "MULTIPOINT";
                out_ += z;
                out_ += '(';
                for (size_t i = 0; i < geometry_.PointCount(); ++i) {
                    if (i > 0) out_ += ", ";
                    // The points go without brackets of their own, as in MULTIPOINT(1 2, 3 4).
                    Vertex(geometry_.Points(), i * dimensions_);
                }
                out_ += ')';
                return;
            case GeometryType::kMultiLineString:
                out_ += "MULTILINESTRING";
                out_ += z;
                Each(geometry_.Lines(), [this](const Coordinates& line) { Vertices(line); });
                return;
            case GeometryType::kMultiPolygon:
                out_ += "MULTIPOLYGON";
                out_ += z;
                Each(geometry_.Polygons(), [this](const Polygon& polygon) { Rings(polygon); });
                return;
            case GeometryType::kCollection:
                Collection();
                return;
        }
    }

private:
    void Vertex(const Coordinates& coordinates, size_t start) {
        for (size_t i = 0; i < dimensions_; ++i) {
            if (i > 0) out_ += ' ';
            AppendNumber(out_, coordinates[start + i]);
        }
    }
    void Vertices(const Coordinates& coordinates) {
        out_ += '(';
        for (size_t start = 0; start + dimensions_ <= coordinates.size(); start += dimensions_) {
            if (start > 0) out_ += ", ";
            Vertex(coordinates, start);
        }
        out_ += ')';
    }
    void Rings(const Polygon& polygon) {
        Each(polygon, [this](const Coordinates& ring) { Vertices(ring); });
    }
    template <class Parts, class WriteOne>
    void Each(const Parts& parts, WriteOne writeOne) {
        out_ += '(';
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) out_ += ", ";
            writeOne(parts[i]);
        }
        out_ += ')';
    }
    void Collection() {
        out_ += "GEOMETRYCOLLECTION(";
        bool first = true;
        // One flag spans the three loops, so that a comma also falls between the last point and
        // the first line, and none leads the list.
        const auto separate = [&] {
            if (!first) out_ += ", ";
            first = false;
        };
        for (size_t i = 0; i < geometry_.PointCount(); ++i) {
            separate();
            out_ += "POINT(";
            Vertex(geometry_.Points(), i * dimensions_);
            out_ += ')';
        }
        for (const Coordinates& line : geometry_.Lines()) {
            separate();
            out_ += "LINESTRING";
            Vertices(line);
        }
        for (const Polygon& polygon : geometry_.Polygons()) {
            separate();
            out_ += "POLYGON";
            Rings(polygon);
        }
        out_ += ')';
    }

    std::string& out_;
    const Geometry& geometry_;
    size_t dimensions_;
};

}  // namespace

bool AppendWkb(std::string& out, const Geometry& geometry, WkbFlavour flavour) {
    // Checked before anything is written, so that a false result leaves out as it was.
    if (!geometry.Storable()) return false;
    WkbWriter<ByteSink>(ByteSink{out}, geometry, flavour).Write();
    return true;
}

bool AppendHexWkb(std::string& out, const Geometry& geometry, WkbFlavour flavour) {
    if (!geometry.Storable()) return false;
    WkbWriter<HexSink>(HexSink{out}, geometry, flavour).Write();
    return true;
}

std::string WellKnownText(const Geometry& geometry) {
    std::string text;
    // A geometry that is not storable gives an empty string, the only sign of it here.
    if (geometry.Storable()) WktWriter(text, geometry).Write();
    return text;
}

}  // namespace qorvel
