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

// An encoded SpatiaLite geometry blob; empty means the row's Geometry is NULL.
class GeometryBlob {
public:
    GeometryBlob() = default;
    const unsigned char* data() const { return bytes_.get(); }
    int size() const { return size_; }
    bool empty() const { return bytes_ == nullptr; }

    // Encodes and frees the collection. A collection that holds nothing, or any coordinate
    // that is not finite (a cell without usable scaling factors), gives no blob: such a
    // geometry would be meaningless to every reader of the table.
    static GeometryBlob Encode(GeomColl geometry);

private:
    struct FreeDeleter {
        void operator()(unsigned char* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<unsigned char, FreeDeleter> bytes_;
    int size_ = 0;
};

}  // namespace qorvel
