#include "store/DeferredSpatialIndex.h"

#include <cstring>

namespace qorvel {

namespace {

// A SpatiaLite blob: 0x00, byte order, SRID, MBR (4 doubles), 0x7C, class type, ..., 0xFE.
constexpr int kBlobHeader = 43;

int32_t ReadInt32(const unsigned char* bytes, bool littleEndian) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int shift = littleEndian ? 8 * i : 8 * (3 - i);
        value |= static_cast<uint32_t>(bytes[i]) << shift;
    }
    int32_t signedValue = 0;
    std::memcpy(&signedValue, &value, sizeof value);
    return signedValue;
}

}  // namespace

DeferredSpatialIndex::InsertTriggers DeferredSpatialIndex::ReadTriggers() const {
    InsertTriggers found;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?", -1,
                           &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        found.unknown = true;
        return found;
    }
    sqlite3_bind_text(statement, 1, table_.c_str(), -1, SQLITE_TRANSIENT);
    const std::string suffix = table_ + "_Geometry";
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        const std::string name = text != nullptr ? reinterpret_cast<const char*>(text) : "";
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
    sqlite3_finalize(statement);
    return found;
}

void DeferredSpatialIndex::ReadDeclaredGeometry() {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_,
                           "SELECT geometry_type, srid FROM geometry_columns WHERE Lower(f_table_name) = Lower(?) "
                           "AND Lower(f_geometry_column) = Lower('Geometry')",
                           -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(statement, 1, table_.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_INTEGER &&
            sqlite3_column_type(statement, 1) == SQLITE_INTEGER) {
            declaredType_ = sqlite3_column_int(statement, 0);
            declaredSrid_ = sqlite3_column_int(statement, 1);
        }
    }
    sqlite3_finalize(statement);
}

void DeferredSpatialIndex::Defer() {
    // Only inside a transaction, so that the index entries land in the same commit as the rows.
    if (deferred_ || finished_ || db_ == nullptr || sqlite3_get_autocommit(db_) != 0) return;
    triggers_ = ReadTriggers();
    if (triggers_.unknown) return;
    if (triggers_.constraint) ReadDeclaredGeometry();
    if (sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &triggersWereOn_) != SQLITE_OK ||
        triggersWereOn_ == 0) {
        return;
    }
    int now = 1;
    if (sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &now) != SQLITE_OK || now != 0) return;
    deferred_ = true;
}

bool DeferredSpatialIndex::Admits(const GeometryBlob& blob) const {
    if (!triggers_.constraint || blob.empty()) return true;
    if (declaredType_ < 0 || blob.size() < kBlobHeader + 1) return false;
    const unsigned char* bytes = blob.data();
    const unsigned char order = bytes[1];
    if (bytes[0] != 0x00 || (order != 0x00 && order != 0x01) || bytes[38] != 0x7C || bytes[blob.size() - 1] != 0xFE) {
        return false;
    }
    const bool littleEndian = order == 0x01;
    return ReadInt32(bytes + 2, littleEndian) == declaredSrid_ && ReadInt32(bytes + 39, littleEndian) == declaredType_;
}

void DeferredSpatialIndex::RowInserted() {
    if (!Deferred() || anyRowInserted_) return;
    anyRowInserted_ = true;
    firstRowInserted_ = sqlite3_last_insert_rowid(db_);
}

DeferredSpatialIndex::~DeferredSpatialIndex() { Finish(); }

void DeferredSpatialIndex::Finish() {
    if (!Deferred()) {
        finished_ = true;
        return;
    }
    finished_ = true;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, triggersWereOn_, nullptr);
    if (!anyRowInserted_) return;
    // Rows of an AUTOINCREMENT table only grow: everything from the first row inserted on is ours.
    const std::string from = std::to_string(firstRowInserted_);
    if (triggers_.index) {
        // The R-tree stores single-precision bounds, rounding minimums down and maximums up:
        // the same entries that the trigger's RTreeAlign makes, in one statement.
        const std::string fill = "INSERT INTO \"idx_" + table_ + "_Geometry\" (pkid, xmin, xmax, ymin, ymax) "
                                 "SELECT ROWID, MbrMinX(Geometry), MbrMaxX(Geometry), MbrMinY(Geometry), "
                                 "MbrMaxY(Geometry) FROM \"" + table_ + "\" WHERE ROWID >= " + from +
                                 " AND Geometry IS NOT NULL";
        sqlite3_exec(db_, fill.c_str(), nullptr, nullptr, nullptr);
    }
    if (triggers_.time) {
        const std::string touch =
            "UPDATE geometry_columns_time SET last_insert = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE "
            "Lower(f_table_name) = Lower('" + table_ + "') AND Lower(f_geometry_column) = Lower('Geometry')";
        sqlite3_exec(db_, touch.c_str(), nullptr, nullptr, nullptr);
    }
}

}  // namespace qorvel
