#include "store/spatialite/InsertTriggers.h"

#include "store/sqlite/Statement.h"

#include <cstdlib>

namespace qorvel {

namespace {

// A pragma's integer answer, or -1 when it gives none.
int64_t PragmaValue(sqlite3* db, const char* sql) {
    const std::string text = FirstText(db, sql);
    return text.empty() ? -1 : std::strtoll(text.c_str(), nullptr, 10);
}

InsertTriggers ReadTriggers(sqlite3* db, const std::string& table) {
    InsertTriggers found;
    Statement statement(db, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?");
    if (!statement.Prepared()) {
        found.unknown = true;
        return found;
    }
    statement.BindText(1, table);
    const std::string suffix = table + "_Geometry";
    while (statement.StepRow()) {
        const std::string name = statement.ColumnText(0);
        const std::string kind = name.size() == 4 + suffix.size() && name.compare(4, std::string::npos, suffix) == 0
                                     ? name.substr(0, 4)
                                     : std::string();
        if (kind == "gii_") {
            found.index = true;
        } else if (kind == "tmi_") {
            found.time = true;
        } else if (kind == "ggi_") {
            found.constraint = true;
        } else if (kind != "ggu_" && kind != "giu_" && kind != "gid_" && kind != "tmu_" && kind != "tmd_") {
            // Update and delete triggers never fire for an insert; anything else might.
            found.unknown = true;
        }
    }
    return found;
}

void ReadDeclaredGeometry(sqlite3* db, const std::string& table, InsertTriggers& triggers) {
    Statement statement(db, "SELECT geometry_type, srid FROM geometry_columns WHERE Lower(f_table_name) = Lower(?) "
                            "AND Lower(f_geometry_column) = Lower('Geometry')");
    if (!statement.Prepared()) return;
    statement.BindText(1, table);
    if (statement.StepRow() && statement.ColumnIsInteger(0) && statement.ColumnIsInteger(1)) {
        triggers.declaredType = sqlite3_column_int(statement.get(), 0);
        triggers.declaredSrid = sqlite3_column_int(statement.get(), 1);
    }
}

// Whether the probe R-tree holds an entry for pkid equal to that RTreeAlign made (pkid 1).
bool SameAsAligned(sqlite3* db, int pkid) {
    Statement statement(db,
                        "SELECT a.xmin = b.xmin AND a.xmax = b.xmax AND a.ymin = b.ymin AND a.ymax = b.ymax "
                        "FROM temp.qorvel_align_probe a, temp.qorvel_align_probe b WHERE a.pkid = 1 AND b.pkid = ?");
    if (!statement.Prepared()) return false;
    statement.BindInt(1, pkid);
    return statement.StepRow() && statement.ColumnInt(0) == 1;
}

AlignedBound ProbeBoundForm(sqlite3* db) {
    // Both coordinates lie within 1e-12 of a single-precision value without being one: the
    // decimal text lands on that value, the double is rounded outward past it.
    const char* probe =
        "CREATE VIRTUAL TABLE temp.qorvel_align_probe USING rtree(pkid, xmin, xmax, ymin, ymax);"
        "SELECT RTreeAlign('qorvel_align_probe', 1, MakePoint(-176.13281250000003, 42.24999999999958, 4326));"
        "INSERT INTO temp.qorvel_align_probe VALUES (2, CAST(printf('%1.12f', -176.13281250000003) AS REAL), "
        "CAST(printf('%1.12f', -176.13281250000003) AS REAL), CAST(printf('%1.12f', 42.24999999999958) AS REAL), "
        "CAST(printf('%1.12f', 42.24999999999958) AS REAL));"
        "INSERT INTO temp.qorvel_align_probe VALUES (3, -176.13281250000003, -176.13281250000003, "
        "42.24999999999958, 42.24999999999958);";
    AlignedBound form = AlignedBound::kUnknown;
    if (sqlite3_exec(db, probe, nullptr, nullptr, nullptr) == SQLITE_OK) {
        if (SameAsAligned(db, 2)) {
            form = AlignedBound::kDecimal12;
        } else if (SameAsAligned(db, 3)) {
            form = AlignedBound::kDouble;
        }
    }
    sqlite3_exec(db, "DROP TABLE IF EXISTS temp.qorvel_align_probe", nullptr, nullptr, nullptr);
    return form;
}

}  // namespace

AlignedBound InsertTriggerCache::BoundForm(sqlite3* db) {
    if (!boundFormKnown_) {
        boundForm_ = ProbeBoundForm(db);
        boundFormKnown_ = true;
    }
    return boundForm_;
}

const InsertTriggers& InsertTriggerCache::Of(sqlite3* db, const std::string& table) {
    const int64_t schemaVersion = PragmaValue(db, "PRAGMA schema_version");
    const int64_t dataVersion = PragmaValue(db, "PRAGMA data_version");
    if (schemaVersion != schemaVersion_ || dataVersion != dataVersion_ || schemaVersion < 0 || dataVersion < 0) {
        tables_.clear();
        schemaVersion_ = schemaVersion;
        dataVersion_ = dataVersion;
    }
    auto known = tables_.find(table);
    if (known == tables_.end()) {
        InsertTriggers triggers = ReadTriggers(db, table);
        if (triggers.constraint) ReadDeclaredGeometry(db, table, triggers);
        known = tables_.emplace(table, triggers).first;
    }
    return known->second;
}

}  // namespace qorvel
