/*
 * Turns a geometry of one kind into the type and command integers of a vector tile feature. The
 * entry point refuses mixed kinds and hands the geometry to the encoder for its kind, which rounds
 * the coordinates, drops lines and rings that have collapsed and passes the rest to a writer. The
 * writer appends to the result's command list and remembers the last vertex written, so one writer
 * has to serve the whole geometry, part after part. Rounding comes before the tests for length and
 * area, so these judge the shape as it is written.
 */
#include "mvt/MvtGeometry.h"

#include "mvt/TileError.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qorvel {

namespace {

struct Vertex {
    int32_t x, y;
};

bool operator==(const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y; }

int32_t RoundCoordinate(double value) {
    // The finite test is needed beside the range test, since NaN compares false with any limit.
    // Within 2^28 either way a rounded value fits 32 bits and a step between two vertices is at
    // most 2^29.
    if (!std::isfinite(value) || std::fabs(value) > kMaxTileCoordinate) {
        throw TileError("a vertex of a vector tile feature lies at " + std::to_string(value) +
                        ", not within " + std::to_string(static_cast<int64_t>(kMaxTileCoordinate)) +
                        " tile units of the tile");
    }
    return static_cast<int32_t>(std::lround(value));
}

// The line's vertices rounded, each one that repeats the one before it left out.
std::vector<Vertex> RoundedVertices(const Coordinates& coordinates, size_t dimensions) {
    std::vector<Vertex> vertices;
    vertices.reserve(VertexCount(coordinates, dimensions));
    for (size_t i = 0; i + 1 < coordinates.size(); i += dimensions) {
        const Vertex vertex{RoundCoordinate(coordinates[i]), RoundCoordinate(coordinates[i + 1])};
        if (vertices.empty() || !(vertices.back() == vertex)) vertices.push_back(vertex);
    }
    return vertices;
}

// The ring's vertices without the closing one that repeats the first (the close command draws
// that side).
std::vector<Vertex> OpenRing(const Coordinates& ring, size_t dimensions) {
    std::vector<Vertex> vertices = RoundedVertices(ring, dimensions);
    while (vertices.size() > 1 && vertices.back() == vertices.front()) vertices.pop_back();
    return vertices;
}

// Twice the ring's area by the surveyor's formula in tile coordinates: positive for a ring
// that turns clockwise on the screen (y down).
int64_t TwiceSignedArea(const std::vector<Vertex>& ring) {
    int64_t twice = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Vertex& a = ring[i];
        const Vertex& b = ring[(i + 1) % ring.size()];
        // Widened before multiplying, since two coordinates of 2^28 give 2^56. The square (0,0),
        // (10,0), (10,10), (0,10) sums 0 + 100 + 100 + 0 = 200.
        twice += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
    }
    return twice;
}

// Writes the commands, each vertex as its step from the cursor, which carries over from one
// part to the next.
class CommandWriter {
public:
    explicit CommandWriter(std::vector<uint32_t>& commands) : commands_(commands) {}

    void MoveTo(const Vertex* first, size_t count) {
        commands_.push_back(CommandInteger(kMoveTo, static_cast<uint32_t>(count)));
        Steps(first, count);
    }
    void LineTo(const Vertex* first, size_t count) {
        commands_.push_back(CommandInteger(kLineTo, static_cast<uint32_t>(count)));
        Steps(first, count);
    }
    // The cursor stays at the ring's last written vertex, not its first, and the next ring's step
    // counts from there.
    void ClosePath() { commands_.push_back(CommandInteger(kClosePath, 1)); }

private:
    void Steps(const Vertex* first, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            // From (0,0) a vertex at (5,-3) is written as 10, 5, and one at (5,2) after it as 0,
            // 10.
            commands_.push_back(ZigZag(first[i].x - cursor_.x));
            commands_.push_back(ZigZag(first[i].y - cursor_.y));
            cursor_ = first[i];
        }
    }

    std::vector<uint32_t>& commands_;
    Vertex cursor_{0, 0};
};

void EncodePoints(const Geometry& geometry, MvtGeometry& encoded) {
    const Coordinates& points = geometry.Points();
    std::vector<Vertex> vertices;
    for (size_t i = 0; i + 1 < points.size(); i += geometry.Dimensions()) {
        vertices.push_back({RoundCoordinate(points[i]), RoundCoordinate(points[i + 1])});
    }
    encoded.type = MvtGeometryType::kPoint;
    CommandWriter(encoded.commands).MoveTo(vertices.data(), vertices.size());
}

void EncodeLines(const Geometry& geometry, MvtGeometry& encoded) {
    encoded.type = MvtGeometryType::kLineString;
    CommandWriter writer(encoded.commands);
    for (const Coordinates& line : geometry.Lines()) {
        const std::vector<Vertex> vertices = RoundedVertices(line, geometry.Dimensions());
        // Skipped before anything is written, so the next line's step still counts from the last
        // vertex in the list.
        if (vertices.size() < 2) continue;
        writer.MoveTo(vertices.data(), 1);
        writer.LineTo(vertices.data() + 1, vertices.size() - 1);
    }
}

// Writes the ring turned the way asked for; false when it encloses no area and is left out.
bool WriteRing(std::vector<Vertex> ring, bool clockwise, CommandWriter& writer) {
    if (ring.size() < 3) return false;
    const int64_t twice = TwiceSignedArea(ring);
    if (twice == 0) return false;
    // The reversal spares the first vertex, so A, B, C, D becomes A, D, C, B: the same start, with
    // the sign of the area flipped.
    if ((twice > 0) != clockwise) std::reverse(ring.begin() + 1, ring.end());
    writer.MoveTo(ring.data(), 1);
    writer.LineTo(ring.data() + 1, ring.size() - 1);
    writer.ClosePath();
    return true;
}

void EncodePolygons(const Geometry& geometry, MvtGeometry& encoded) {
    encoded.type = MvtGeometryType::kPolygon;
    CommandWriter writer(encoded.commands);
    for (const Polygon& polygon : geometry.Polygons()) {
        if (polygon.empty()) continue;
        // Readers tell an exterior from a hole by its turning direction, so a hole written without
        // its exterior would be taken as part of the polygon before it.
        if (!WriteRing(OpenRing(polygon.front(), geometry.Dimensions()), true, writer)) continue;
        for (size_t hole = 1; hole < polygon.size(); ++hole) {
            WriteRing(OpenRing(polygon[hole], geometry.Dimensions()), false, writer);
        }
    }
}

}  // namespace

MvtGeometry EncodeMvtGeometry(const Geometry& tileCoordinates) {
    const int kinds = (tileCoordinates.Points().empty() ? 0 : 1) + (tileCoordinates.Lines().empty() ? 0 : 1) +
                      (tileCoordinates.Polygons().empty() ? 0 : 1);
    if (kinds > 1) {
        throw TileError("a vector tile feature holds one kind of geometry, not points, lines and polygons mixed");
    }
    MvtGeometry encoded;
    if (!tileCoordinates.Points().empty()) EncodePoints(tileCoordinates, encoded);
    if (!tileCoordinates.Lines().empty()) EncodeLines(tileCoordinates, encoded);
    if (!tileCoordinates.Polygons().empty()) EncodePolygons(tileCoordinates, encoded);
    // An encoder sets its type before it knows whether any part survives, so the type is taken
    // back here when none did.
    if (encoded.commands.empty()) encoded.type = MvtGeometryType::kUnknown;
    return encoded;
}

}  // namespace qorvel
