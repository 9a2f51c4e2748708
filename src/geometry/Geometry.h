// A geometry as every backend receives it: points, lines and polygons with their coordinates, the
// reference system and the type the table declares for it. Owned and plain, so that each backend
// encodes it in its own format and nothing of any database's library leaks into the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qorvel {

// WGS 84 longitude/latitude: every stored geometry's reference system.
constexpr int32_t kWgs84 = 4326;

// The seven simple-feature types, numbered as well-known binary numbers them.
enum class GeometryType : uint32_t {
    kPoint = 1,
    kLineString = 2,
    kPolygon = 3,
    kMultiPoint = 4,
    kMultiLineString = 5,
    kMultiPolygon = 6,
    kCollection = 7,
};

// The vertices of one line or ring, their coordinates after each other (x, y, and z where the
// geometry has it).
using Coordinates = std::vector<double>;

// A polygon's rings: the exterior first, then its holes.
using Polygon = std::vector<Coordinates>;

struct Envelope {
    double minX, minY, maxX, maxY;
};

class Geometry {
public:
    // A two-dimensional geometry in WGS 84, or one with depths (z) for soundings.
    static Geometry Flat() { return Geometry(false); }
    static Geometry WithDepth() { return Geometry(true); }

    Geometry() = default;

    bool HasZ() const { return hasZ_; }
    // The coordinates each vertex carries: 2, or 3 with z.
    size_t Dimensions() const { return hasZ_ ? 3 : 2; }
    int32_t Srid() const { return srid_; }
    // The reference system a stored geometry names, when it is read back from a database.
    void SetSrid(int32_t srid) { srid_ = srid; }

    // A multi type or the collection: a geometry of one part of that kind is then stored as the
    // multi type too, so that a table's rows all share it. Nothing declared stores one part as itself.
    void Declare(GeometryType type) { declared_ = type; }
    // The type declared, if any: a geometry derived from this one declares the same.
    std::optional<GeometryType> Declared() const { return declared_; }

    void AddPoint(double x, double y);
    void AddPoint(double x, double y, double z);
    // A new line of room for the vertices, to be filled by the caller.
    Coordinates& AddLine(size_t vertices);
    // A new polygon without rings yet.
    Polygon& AddPolygon();

    const Coordinates& Points() const { return points_; }
    const std::vector<Coordinates>& Lines() const { return lines_; }
    const std::vector<Polygon>& Polygons() const { return polygons_; }
    size_t PointCount() const { return points_.size() / Dimensions(); }

    bool Empty() const { return points_.empty() && lines_.empty() && polygons_.empty(); }
    // Whether the geometry is stored at all: one that holds nothing, or any coordinate that is not
    // finite (a cell without usable scaling factors), is stored as NULL, since it would be
    // meaningless to every reader of the table.
    bool Storable() const;
    // The type it is stored as: one part alone is itself unless a multi type or the collection is
    // declared for its kind; several parts of one kind are that kind's multi type unless the collection is
    // declared; parts of several kinds are a collection. Meaningful only when not Empty.
    GeometryType StoredType() const;
    // The extent of its points, lines and polygons' exterior rings, in x and y. Meaningful only
    // when Storable.
    Envelope Bounds() const;

private:
    explicit Geometry(bool hasZ) : hasZ_(hasZ) {}

    bool hasZ_ = false;
    int32_t srid_ = kWgs84;
    std::optional<GeometryType> declared_;
    Coordinates points_;
    std::vector<Coordinates> lines_;
    std::vector<Polygon> polygons_;
};

// The vertices of a line or ring of a geometry with the given dimensions.
inline size_t VertexCount(const Coordinates& coordinates, size_t dimensions) {
    return coordinates.size() / dimensions;
}

}  // namespace qorvel
