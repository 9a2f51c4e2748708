#include "store/spatialite/SpatialiteExtension.h"

#include <spatialite.h>

namespace qorvel {

namespace {

class SpatialiteCache final : public ConnectionExtension {
public:
    explicit SpatialiteCache(sqlite3* db) : cache_(spatialite_alloc_connection()) { spatialite_init_ex(db, cache_, 0); }
    ~SpatialiteCache() override { spatialite_cleanup_ex(cache_); }
    SpatialiteCache(const SpatialiteCache&) = delete;
    SpatialiteCache& operator=(const SpatialiteCache&) = delete;

private:
    void* cache_;
};

}  // namespace

std::unique_ptr<ConnectionExtension> LoadSpatialite(sqlite3* db) { return std::make_unique<SpatialiteCache>(db); }

}  // namespace qorvel
