#include "store/spatialite/SpatialiteBlob.h"

#include <cstdint>
#include <cstring>

namespace qorvel {

namespace {

constexpr uint8_t kStart = 0x00;
constexpr uint8_t kLittleEndian = 0x01;
constexpr uint8_t kExtentEnd = 0x7C;
constexpr uint8_t kPartMark = 0x69;
constexpr uint8_t kEnd = 0xFE;
constexpr uint32_t kZ = 1000;

class BlobWriter {
public:
    BlobWriter(std::string& out, const Geometry& geometry)
        : out_(out), geometry_(geometry), dimensions_(geometry.Dimensions()) {}

    void Write() {
        const Envelope extent = geometry_.Bounds();
        Byte(kStart);
        Byte(kLittleEndian);
        Word(static_cast<uint32_t>(geometry_.Srid()));
        Real(extent.minX);
        Real(extent.minY);
        Real(extent.maxX);
        Real(extent.maxY);
        Byte(kExtentEnd);
        const GeometryType type = geometry_.StoredType();
        Type(type);
        switch (type) {
            case GeometryType::kPoint: Vertex(geometry_.Points(), 0); break;
            case GeometryType::kLineString: Vertices(geometry_.Lines().front()); break;
            case GeometryType::kPolygon: Rings(geometry_.Polygons().front()); break;
            default: Parts(); break;
        }
        Byte(kEnd);
    }

private:
    void Byte(uint8_t value) { out_ += static_cast<char>(value); }
    void Word(uint32_t value) {
        char bytes[4];
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
        out_.append(bytes, 4);
    }
    void Real(double value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        char bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(bits >> (8 * i));
        out_.append(bytes, 8);
    }
    void Type(GeometryType type) { Word(static_cast<uint32_t>(type) + (geometry_.HasZ() ? kZ : 0)); }
    void Vertex(const Coordinates& coordinates, size_t start) {
        for (size_t i = 0; i < dimensions_; ++i) Real(coordinates[start + i]);
    }
    void Vertices(const Coordinates& coordinates) {
        Word(static_cast<uint32_t>(coordinates.size() / dimensions_));
        for (size_t start = 0; start + dimensions_ <= coordinates.size(); start += dimensions_) {
            Vertex(coordinates, start);
        }
    }
    void Rings(const Polygon& polygon) {
        Word(static_cast<uint32_t>(polygon.size()));
        for (const Coordinates& ring : polygon) Vertices(ring);
    }
    void Parts() {
        Word(static_cast<uint32_t>(geometry_.PointCount() + geometry_.Lines().size() + geometry_.Polygons().size()));
        for (size_t i = 0; i < geometry_.PointCount(); ++i) {
            Byte(kPartMark);
            Type(GeometryType::kPoint);
            Vertex(geometry_.Points(), i * dimensions_);
        }
        for (const Coordinates& line : geometry_.Lines()) {
            Byte(kPartMark);
            Type(GeometryType::kLineString);
            Vertices(line);
        }
        for (const Polygon& polygon : geometry_.Polygons()) {
            Byte(kPartMark);
            Type(GeometryType::kPolygon);
            Rings(polygon);
        }
    }

    std::string& out_;
    const Geometry& geometry_;
    size_t dimensions_;
};

}  // namespace

std::string SpatialiteBlob(const Geometry& geometry) {
    std::string blob;
    if (!geometry.Storable()) return blob;
    BlobWriter(blob, geometry).Write();
    return blob;
}

}  // namespace qorvel
