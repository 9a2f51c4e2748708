#include "store/geopackage/GeoPackageFunctions.h"

#include "store/geopackage/GeoPackageBlob.h"

namespace qorvel {

namespace {

std::optional<GeoPackageExtent> ExtentOf(sqlite3_value* value) {
    if (sqlite3_value_type(value) != SQLITE_BLOB) return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(value));
    const int size = sqlite3_value_bytes(value);
    if (size <= 0) return std::nullopt;
    return ReadGeoPackageExtent(bytes, static_cast<size_t>(size));
}

// NULL for anything that is no GeoPackage geometry: the triggers then index nothing for it.
void IsEmpty(sqlite3_context* context, int, sqlite3_value** arguments) {
    const std::optional<GeoPackageExtent> extent = ExtentOf(arguments[0]);
    if (!extent) return sqlite3_result_null(context);
    sqlite3_result_int(context, extent->empty || !extent->envelope ? 1 : 0);
}

template <double Envelope::*bound>
void Bound(sqlite3_context* context, int, sqlite3_value** arguments) {
    const std::optional<GeoPackageExtent> extent = ExtentOf(arguments[0]);
    if (!extent || extent->empty || !extent->envelope) return sqlite3_result_null(context);
    sqlite3_result_double(context, (*extent->envelope).*bound);
}

}  // namespace

std::string RegisterGeoPackageFunctions(sqlite3* db) {
    using Function = void (*)(sqlite3_context*, int, sqlite3_value**);
    const struct {
        const char* name;
        Function function;
    } functions[] = {{"ST_IsEmpty", IsEmpty},
                     {"ST_MinX", Bound<&Envelope::minX>},
                     {"ST_MaxX", Bound<&Envelope::maxX>},
                     {"ST_MinY", Bound<&Envelope::minY>},
                     {"ST_MaxY", Bound<&Envelope::maxY>}};
    for (const auto& entry : functions) {
        if (sqlite3_create_function_v2(db, entry.name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, entry.function,
                                       nullptr, nullptr, nullptr) != SQLITE_OK) {
            return std::string(entry.name) + ": " + sqlite3_errmsg(db);
        }
    }
    return std::string();
}

}  // namespace qorvel
