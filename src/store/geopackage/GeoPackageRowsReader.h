// A GeoPackage read back: its geometries decoded from the format's blob (the header, then ISO
// well-known binary), without SpatiaLite.
#pragma once

#include "store/sqlite/SqliteRowsReader.h"

namespace qorvel {

class GeoPackageRowsReader final : public SqliteRowsReader {
public:
    // Opens the file to read only; throws UnreadableDatabase naming it when it cannot be read as ours.
    explicit GeoPackageRowsReader(const std::string& path);

private:
    std::string GeometryExpression() const override;
    WkbReading DecodeGeometry(const unsigned char* bytes, size_t size) const override;
};

}  // namespace qorvel
