#include "store/geopackage/GeoPackageBlob.h"

#include "geometry/Wkb.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qorvel {

namespace {

constexpr uint8_t kVersion = 0;
constexpr uint8_t kLittleEndian = 0x01;
// Envelope kind 1: minimum and maximum x, then y.
constexpr uint8_t kEnvelopeXY = 0x01 << 1;
constexpr uint8_t kEmpty = 0x01 << 4;
constexpr uint8_t kExtendedType = 0x01 << 5;
constexpr size_t kFixedHeader = 8;  // "GP", version, flags, SRS id

void AppendWord(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

void AppendReal(std::string& out, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) out += static_cast<char>(bits >> (8 * i));
}

// Every vertex counts, holes too: readers take the envelope as the geometry's whole extent.
Envelope FullExtent(const Geometry& geometry) {
    Envelope extent{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    const size_t dimensions = geometry.Dimensions();
    const auto cover = [&](const Coordinates& coordinates) {
        for (size_t i = 0; i + 1 < coordinates.size(); i += dimensions) {
            extent.minX = std::min(extent.minX, coordinates[i]);
            extent.maxX = std::max(extent.maxX, coordinates[i]);
            extent.minY = std::min(extent.minY, coordinates[i + 1]);
            extent.maxY = std::max(extent.maxY, coordinates[i + 1]);
        }
    };
    cover(geometry.Points());
    for (const Coordinates& line : geometry.Lines()) cover(line);
    for (const Polygon& polygon : geometry.Polygons()) {
        for (const Coordinates& ring : polygon) cover(ring);
    }
    return extent;
}

// Reads a double or a word in the byte order given; the caller has checked the room.
double ReadReal(const unsigned char* at, bool littleEndian) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        const uint64_t byte = at[littleEndian ? i : 7 - i];
        bits |= byte << (8 * i);
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t ReadWord(const unsigned char* at, bool littleEndian) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(at[littleEndian ? i : 3 - i]) << (8 * i);
    return value;
}

// The point of a well-known binary point, when the bytes are one: its extent is itself.
std::optional<Envelope> PointExtent(const unsigned char* wkb, size_t size) {
    if (size < 1 + 4 + 16) return std::nullopt;
    const bool littleEndian = wkb[0] == 1;
    if (wkb[0] > 1) return std::nullopt;
    const uint32_t type = ReadWord(wkb + 1, littleEndian);
    // ISO codes 1, 1001, 2001, 3001, and the extended flags on 1.
    if (type % 1000 != 1 && (type & 0x0FFFFFFFu) != 1) return std::nullopt;
    const double x = ReadReal(wkb + 5, littleEndian);
    const double y = ReadReal(wkb + 13, littleEndian);
    if (std::isnan(x) || std::isnan(y)) return std::nullopt;  // the empty point
    return Envelope{x, y, x, y};
}

// What a blob's header says: its length, the SRS id, whether the geometry is empty, the envelope.
struct BlobHeader {
    size_t size = 0;
    int32_t srsId = 0;
    bool empty = false;
    std::optional<Envelope> envelope;
};

// The header of any bytes; nothing, and why, for bytes that are no GeoPackage geometry (too
// short, a wrong mark, an extended geometry type, an envelope kind the format does not know).
std::optional<BlobHeader> ReadHeader(const unsigned char* bytes, size_t size, std::string& failure) {
    if (bytes == nullptr || size < kFixedHeader || bytes[0] != 'G' || bytes[1] != 'P') {
        failure = "no GeoPackage geometry header (\"GP\" and four bytes)";
        return std::nullopt;
    }
    const uint8_t flags = bytes[3];
    if ((flags & kExtendedType) != 0) {
        failure = "an extended GeoPackage geometry type";
        return std::nullopt;
    }
    const bool littleEndian = (flags & kLittleEndian) != 0;
    static constexpr size_t kEnvelopeSizes[] = {0, 32, 48, 48, 64};
    const unsigned kind = (flags >> 1) & 0x07;
    if (kind >= sizeof kEnvelopeSizes / sizeof kEnvelopeSizes[0]) {
        failure = "an envelope of unknown kind " + std::to_string(kind);
        return std::nullopt;
    }
    BlobHeader header;
    header.size = kFixedHeader + kEnvelopeSizes[kind];
    if (size < header.size) {
        failure = "a header of " + std::to_string(header.size) + " bytes in a blob of " + std::to_string(size);
        return std::nullopt;
    }
    header.srsId = static_cast<int32_t>(ReadWord(bytes + 4, littleEndian));
    header.empty = (flags & kEmpty) != 0;
    if (kind != 0) {
        const unsigned char* at = bytes + kFixedHeader;
        header.envelope = Envelope{ReadReal(at, littleEndian), ReadReal(at + 16, littleEndian),
                                   ReadReal(at + 8, littleEndian), ReadReal(at + 24, littleEndian)};
    }
    return header;
}

}  // namespace

std::string GeoPackageBlob(const Geometry& geometry) {
    std::string blob;
    if (!geometry.Storable()) return blob;
    const Envelope extent = FullExtent(geometry);
    blob += 'G';
    blob += 'P';
    blob += static_cast<char>(kVersion);
    blob += static_cast<char>(kLittleEndian | kEnvelopeXY);
    AppendWord(blob, static_cast<uint32_t>(geometry.Srid()));
    AppendReal(blob, extent.minX);
    AppendReal(blob, extent.maxX);
    AppendReal(blob, extent.minY);
    AppendReal(blob, extent.maxY);
    AppendWkb(blob, geometry, WkbFlavour::kIso);
    return blob;
}

std::optional<GeoPackageExtent> ReadGeoPackageExtent(const unsigned char* bytes, size_t size) {
    std::string failure;
    const std::optional<BlobHeader> header = ReadHeader(bytes, size, failure);
    if (!header) return std::nullopt;
    GeoPackageExtent extent;
    extent.empty = header->empty;
    if (extent.empty) return extent;
    if (header->envelope) {
        extent.envelope = header->envelope;
        return extent;
    }
    extent.envelope = PointExtent(bytes + header->size, size - header->size);
    return extent;
}

WkbReading ReadGeoPackageGeometry(const unsigned char* bytes, size_t size) {
    WkbReading reading;
    const std::optional<BlobHeader> header = ReadHeader(bytes, size, reading.failure);
    if (!header) return reading;
    reading = ReadWkb(bytes + header->size, size - header->size);
    if (reading.geometry) reading.geometry->SetSrid(header->srsId);
    return reading;
}

}  // namespace qorvel
