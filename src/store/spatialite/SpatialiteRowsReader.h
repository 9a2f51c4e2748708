// A SpatiaLite database read back: its geometries as SpatiaLite's own AsBinary gives them, on a
// connection that loads SpatiaLite as the store's does.
#pragma once

#include "store/sqlite/SqliteRowsReader.h"

namespace qorvel {

class SpatialiteRowsReader final : public SqliteRowsReader {
public:
    // Opens the file to read only; throws UnreadableDatabase naming it when it cannot be read as ours.
    explicit SpatialiteRowsReader(const std::string& path);

private:
    std::string GeometryExpression() const override;
    WkbReading DecodeGeometry(const unsigned char* bytes, size_t size) const override;
};

}  // namespace qorvel
