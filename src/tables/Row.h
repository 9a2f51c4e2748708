// One row of a described table as every backend receives it: plain values and a geometry, with
// nothing of any database's encoding in it.
#pragma once

#include "geometry/Geometry.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qorvel {

// One column's value: NULL, an integer, a real or a text.
using Value = std::variant<std::monostate, int64_t, double, std::string>;

// The values of the table's written columns, in stored order (ColumnDescription::written), and
// the row's geometry, which each backend encodes as its database stores it. A geometry that is
// not Storable (empty, not finite) is NULL.
struct Row {
    std::vector<Value> values;
    Geometry geometry;
};

}  // namespace qorvel
