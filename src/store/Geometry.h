// SpatiaLite geometry collections and their blobs, owned so that nothing leaks on any path.
#pragma once

#include <sqlite3.h>
#include <spatialite/gaiageo.h>

#include <cstdlib>
#include <memory>

namespace qorvel {

struct GeomCollDeleter {
    void operator()(gaiaGeomColl* geometry) const { gaiaFreeGeomColl(geometry); }
};
using GeomColl = std::unique_ptr<gaiaGeomColl, GeomCollDeleter>;

// A two-dimensional collection in WGS 84 longitude/latitude.
GeomColl NewGeomColl();
// The same with Z, for soundings.
GeomColl NewGeomCollXYZ();

// Whether a row's geometry is stored at all: a collection that holds nothing, or any coordinate
// that is not finite (a cell without usable scaling factors), is stored as NULL, since such a
// geometry would be meaningless to every reader of the table. A missing collection is NULL too.
bool Storable(const gaiaGeomColl* geometry);

// An encoded SpatiaLite geometry blob; empty means the row's Geometry is NULL.
class GeometryBlob {
public:
    GeometryBlob() = default;
    const unsigned char* data() const { return bytes_.get(); }
    int size() const { return size_; }
    bool empty() const { return bytes_ == nullptr; }

    // Encodes and frees the collection; one that is not Storable gives no blob.
    static GeometryBlob Encode(GeomColl geometry);

private:
    struct FreeDeleter {
        void operator()(unsigned char* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<unsigned char, FreeDeleter> bytes_;
    int size_ = 0;
};

}  // namespace qorvel
