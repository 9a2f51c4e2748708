// What the tile formats throw: a geometry or value a tile cannot hold, an address off the grid, a
// file that cannot be written.
#pragma once

#include "common/Error.h"

#include <string>

namespace qorvel {

class TileError : public Error {
public:
    explicit TileError(const std::string& message) : Error(message) {}
};

}  // namespace qorvel
