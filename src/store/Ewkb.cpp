#include "store/Ewkb.h"

#include "store/Geometry.h"

#include <cstdint>
#include <cstring>

namespace qorvel {

namespace {

// Well-known binary type codes, and the extended flags PostGIS adds to them.
constexpr uint32_t kPoint = 1;
constexpr uint32_t kLineString = 2;
constexpr uint32_t kPolygon = 3;
constexpr uint32_t kMultiPoint = 4;
constexpr uint32_t kMultiLineString = 5;
constexpr uint32_t kMultiPolygon = 6;
constexpr uint32_t kCollection = 7;
constexpr uint32_t kHasZ = 0x80000000u;
constexpr uint32_t kHasM = 0x40000000u;
constexpr uint32_t kHasSrid = 0x20000000u;

class HexWriter {
public:
    explicit HexWriter(std::string& out) : out_(out) {}

    void Byte(uint8_t value) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        out_ += kDigits[value >> 4];
        out_ += kDigits[value & 0x0F];
    }
    // Little-endian, as the leading byte order mark (1) says.
    void Word(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<uint8_t>(value >> shift));
    }
    void Real(double value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int shift = 0; shift < 64; shift += 8) Byte(static_cast<uint8_t>(bits >> shift));
    }
    void Count(int count) { Word(static_cast<uint32_t>(count < 0 ? 0 : count)); }

private:
    std::string& out_;
};

struct Layout {
    uint32_t flags = 0;  // kHasZ, kHasM
    int values = 2;      // per vertex
};

Layout LayoutOf(int dimensionModel) {
    switch (dimensionModel) {
        case GAIA_XY_Z: return {kHasZ, 3};
        case GAIA_XY_M: return {kHasM, 3};
        case GAIA_XY_Z_M: return {kHasZ | kHasM, 4};
        default: return {0, 2};
    }
}

void Header(HexWriter& hex, uint32_t type, const Layout& layout, const int* srid) {
    hex.Byte(1);
    hex.Word(type | layout.flags | (srid != nullptr ? kHasSrid : 0));
    if (srid != nullptr) hex.Word(static_cast<uint32_t>(*srid));
}

void Vertices(HexWriter& hex, const double* coords, int vertices, const Layout& layout) {
    hex.Count(vertices);
    const size_t values = static_cast<size_t>(vertices < 0 ? 0 : vertices) * static_cast<size_t>(layout.values);
    for (size_t i = 0; i < values; ++i) hex.Real(coords[i]);
}

void WritePoint(HexWriter& hex, const gaiaPoint& point, const Layout& layout, const int* srid) {
    Header(hex, kPoint, layout, srid);
    hex.Real(point.X);
    hex.Real(point.Y);
    if (layout.flags & kHasZ) hex.Real(point.Z);
    if (layout.flags & kHasM) hex.Real(point.M);
}

void WriteLine(HexWriter& hex, const gaiaLinestring& line, const Layout& layout, const int* srid) {
    Header(hex, kLineString, layout, srid);
    Vertices(hex, line.Coords, line.Points, layout);
}

void WritePolygon(HexWriter& hex, const gaiaPolygon& polygon, const Layout& layout, const int* srid) {
    Header(hex, kPolygon, layout, srid);
    hex.Count(1 + polygon.NumInteriors);
    Vertices(hex, polygon.Exterior->Coords, polygon.Exterior->Points, layout);
    for (int i = 0; i < polygon.NumInteriors; ++i) {
        Vertices(hex, polygon.Interiors[i].Coords, polygon.Interiors[i].Points, layout);
    }
}

template <class Element>
int CountOf(const Element* first) {
    int count = 0;
    for (const Element* element = first; element != nullptr; element = element->Next) ++count;
    return count;
}

}  // namespace

bool AppendHexEwkb(std::string& out, const gaiaGeomColl* geometry) {
    if (!Storable(geometry)) return false;
    const int points = CountOf(geometry->FirstPoint);
    const int lines = CountOf(geometry->FirstLinestring);
    const int polygons = CountOf(geometry->FirstPolygon);
    const int declared = geometry->DeclaredType;
    const Layout layout = LayoutOf(geometry->DimensionModel);
    const int srid = geometry->Srid;
    HexWriter hex(out);

    const bool oneKind = (points > 0) + (lines > 0) + (polygons > 0) == 1;
    const bool single = oneKind && points + lines + polygons == 1;
    const bool declaredMulti = declared == GAIA_MULTIPOINT || declared == GAIA_MULTILINESTRING ||
                               declared == GAIA_MULTIPOLYGON || declared == GAIA_GEOMETRYCOLLECTION;
    if (single && !declaredMulti) {
        if (points == 1) WritePoint(hex, *geometry->FirstPoint, layout, &srid);
        if (lines == 1) WriteLine(hex, *geometry->FirstLinestring, layout, &srid);
        if (polygons == 1) WritePolygon(hex, *geometry->FirstPolygon, layout, &srid);
        return true;
    }
    uint32_t type = kCollection;
    if (oneKind && declared != GAIA_GEOMETRYCOLLECTION) {
        type = points > 0 ? kMultiPoint : lines > 0 ? kMultiLineString : kMultiPolygon;
    }
    Header(hex, type, layout, &srid);
    hex.Count(points + lines + polygons);
    // The parts carry no SRID of their own.
    for (const gaiaPoint* point = geometry->FirstPoint; point != nullptr; point = point->Next) {
        WritePoint(hex, *point, layout, nullptr);
    }
    for (const gaiaLinestring* line = geometry->FirstLinestring; line != nullptr; line = line->Next) {
        WriteLine(hex, *line, layout, nullptr);
    }
    for (const gaiaPolygon* polygon = geometry->FirstPolygon; polygon != nullptr; polygon = polygon->Next) {
        WritePolygon(hex, *polygon, layout, nullptr);
    }
    return true;
}

}  // namespace qorvel
