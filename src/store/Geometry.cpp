#include "store/Geometry.h"

#include <cmath>

namespace qorvel {

namespace {

constexpr int kWgs84 = 4326;

// Counted in size_t: vertices times dimensions may not fit an int.
bool CoordinatesFinite(const double* coords, int vertices, int dimensions) {
    if (vertices <= 0) return true;
    const size_t values = static_cast<size_t>(vertices) * static_cast<size_t>(dimensions);
    for (size_t i = 0; i < values; ++i) {
        if (!std::isfinite(coords[i])) return false;
    }
    return true;
}

int Dimensions(int dimensionModel) {
    switch (dimensionModel) {
        case GAIA_XY_Z:
        case GAIA_XY_M:
            return 3;
        case GAIA_XY_Z_M:
            return 4;
        default:
            return 2;
    }
}

bool AllCoordinatesFinite(const gaiaGeomColl& geometry) {
    for (const gaiaPoint* point = geometry.FirstPoint; point != nullptr; point = point->Next) {
        if (!std::isfinite(point->X) || !std::isfinite(point->Y)) return false;
        if (geometry.DimensionModel == GAIA_XY_Z && !std::isfinite(point->Z)) return false;
    }
    for (const gaiaLinestring* line = geometry.FirstLinestring; line != nullptr; line = line->Next) {
        if (!CoordinatesFinite(line->Coords, line->Points, Dimensions(line->DimensionModel))) return false;
    }
    for (const gaiaPolygon* polygon = geometry.FirstPolygon; polygon != nullptr; polygon = polygon->Next) {
        const gaiaRing* exterior = polygon->Exterior;
        if (!CoordinatesFinite(exterior->Coords, exterior->Points, Dimensions(exterior->DimensionModel))) return false;
        for (int i = 0; i < polygon->NumInteriors; ++i) {
            const gaiaRing& ring = polygon->Interiors[i];
            if (!CoordinatesFinite(ring.Coords, ring.Points, Dimensions(ring.DimensionModel))) return false;
        }
    }
    return true;
}

}  // namespace

GeomColl NewGeomColl() {
    GeomColl geometry(gaiaAllocGeomColl());
    geometry->Srid = kWgs84;
    return geometry;
}

GeomColl NewGeomCollXYZ() {
    GeomColl geometry(gaiaAllocGeomCollXYZ());
    geometry->Srid = kWgs84;
    return geometry;
}

bool Storable(const gaiaGeomColl* geometry) {
    if (geometry == nullptr) return false;
    const bool holdsSomething =
        geometry->FirstPoint != nullptr || geometry->FirstLinestring != nullptr || geometry->FirstPolygon != nullptr;
    return holdsSomething && AllCoordinatesFinite(*geometry);
}

GeometryBlob GeometryBlob::Encode(GeomColl geometry) {
    GeometryBlob blob;
    if (!Storable(geometry.get())) return blob;
    unsigned char* bytes = nullptr;
    int size = 0;
    gaiaToSpatiaLiteBlobWkb(geometry.get(), &bytes, &size);
    blob.bytes_.reset(bytes);
    blob.size_ = size;
    return blob;
}

}  // namespace qorvel
