// What fires when a row goes into a geometry table, read from the schema.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>

namespace qorvel {

struct InsertTriggers {
    bool index = false;       // "gii_<table>_Geometry": the R-tree entry
    bool time = false;        // "tmi_<table>_Geometry": the last-insert time
    bool constraint = false;  // "ggi_<table>_Geometry": geometry type and SRID
    bool unknown = false;     // any other trigger of the table, or a schema that couldn't be read
    // The column's declared geometry type and SRID, as the constraint reads them; -1 when unknown.
    int declaredType = -1;
    int declaredSrid = -1;
};

// How the index trigger's RTreeAlign hands a bound to the R-tree, which then rounds it outward to
// single precision: as decimal text of 12 places (SpatiaLite 5.0), as the double itself, or in
// some other way, which nothing but the trigger itself can reproduce.
enum class AlignedBound { kUnknown, kDecimal12, kDouble };

// Reading the schema costs as much as writing a few rows, and every writer of every chart needs
// its table's triggers: they are read once and again only when the schema may have changed
// (its version, or a commit by another connection).
class InsertTriggerCache {
public:
    const InsertTriggers& Of(sqlite3* db, const std::string& table);
    // Found out once per connection, by letting RTreeAlign and each candidate index one point
    // whose bounds lie a hair off single-precision values; must run inside a transaction.
    AlignedBound BoundForm(sqlite3* db);

private:
    int64_t schemaVersion_ = -1;
    int64_t dataVersion_ = -1;
    std::map<std::string, InsertTriggers> tables_;
    bool boundFormKnown_ = false;
    AlignedBound boundForm_ = AlignedBound::kUnknown;
};

}  // namespace qorvel
