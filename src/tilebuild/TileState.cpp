/*
 * Keeps, in a SQLite file beside the archive, the build settings, the charts and the tile bytes
 * that a later build can compare with and reuse. The constructor opens the file and creates
 * missing tables, so the other methods can count on them. Reads and writes share one connection.
 * The writing methods open no transaction themselves: changes that must stand or fall together go
 * between Begin and Commit.
 */
#include "tilebuild/TileState.h"

#include "geometry/Wkb.h"
#include "geometry/WkbReader.h"
#include "tables/StoreError.h"

namespace qorvel {

namespace {

constexpr char kSettingsTable[] = "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)";
constexpr char kChartsTable[] =
    "CREATE TABLE IF NOT EXISTS charts (name TEXT PRIMARY KEY, facts TEXT NOT NULL, coverage BLOB)";
// Without a rowid the rows lie in primary key order, the order EachTile reads them in.
constexpr char kTilesTable[] =
    "CREATE TABLE IF NOT EXISTS tiles (z INTEGER NOT NULL, x INTEGER NOT NULL, y INTEGER NOT NULL, "
    "data BLOB NOT NULL, PRIMARY KEY (z, x, y)) WITHOUT ROWID";
const char* const kSchema[] = {kSettingsTable, kChartsTable, kTilesTable};

}  // namespace

TileState::TileState(const std::string& archivePath) : path_(archivePath + ".state") {
    const std::string problem = db_.Open(path_, kBusyTimeoutMilliseconds);
    if (!problem.empty()) throw StoreError(path_, problem);
    for (const char* sql : kSchema) ExecuteChecked(db_, sql, path_);
}

std::string TileState::Settings() {
    Statement read = PrepareChecked(db_, "SELECT value FROM settings WHERE key = 'build'", path_);
    return read.StepChecked(path_) ? read.ColumnText(0) : std::string();
}

std::map<std::string, KeptChart> TileState::Charts() {
    std::map<std::string, KeptChart> charts;
    Statement read = PrepareChecked(db_, "SELECT name, facts, coverage FROM charts", path_);
    while (read.StepChecked(path_)) {
        KeptChart chart;
        chart.facts = read.ColumnText(1);
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(read.get(), 2));
        const int size = sqlite3_column_bytes(read.get(), 2);
        WkbReading coverage = ReadWkb(bytes, size > 0 ? static_cast<size_t>(size) : 0);
        // A coverage that cannot be read becomes an empty geometry, so the chart is still listed
        // with its name and facts.
        chart.coverage = coverage.geometry ? std::move(*coverage.geometry) : Geometry::Flat();
        charts[read.ColumnText(0)] = std::move(chart);
    }
    return charts;
}

void TileState::Begin() {
    // IMMEDIATE takes the write lock now, so a competing writer is met here and not halfway
    // through the changes.
    ExecuteChecked(db_, "BEGIN IMMEDIATE", path_);
    inTransaction_ = true;
}

void TileState::Commit() {
    ExecuteChecked(db_, "COMMIT", path_);
    // Cleared only after COMMIT returns: if that throws, RollBack still sees a transaction to
    // undo.
    inTransaction_ = false;
}

void TileState::RollBack() {
    if (!inTransaction_) return;
    inTransaction_ = false;
    // The result is ignored because SQLite may have rolled back by itself after a grave error, and
    // ROLLBACK then fails.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void TileState::ForgetTiles(const std::optional<std::set<TileAddress>>& selection) {
    // No selection clears the table; an empty one forgets nothing.
    if (!selection) {
        ExecuteChecked(db_, "DELETE FROM tiles", path_);
        return;
    }
    Statement forget = PrepareChecked(db_, "DELETE FROM tiles WHERE z = ? AND x = ? AND y = ?", path_);
    for (const TileAddress& tile : *selection) {
        // SQLite refuses new bindings on a stepped statement until it is reset.
        sqlite3_reset(forget.get());
        forget.BindInt(1, tile.z);
        forget.BindInt(2, tile.x);
        forget.BindInt(3, tile.y);
        forget.StepChecked(path_);
    }
}

void TileState::KeepTile(const TileAddress& tile, const std::string& gzipped) {
    if (!keepTile_.Prepared()) {
        keepTile_ = PrepareChecked(db_, "INSERT OR REPLACE INTO tiles (z, x, y, data) VALUES (?, ?, ?, ?)", path_);
    }
    Statement& keep = keepTile_;
    sqlite3_reset(keep.get());
    keep.BindInt(1, tile.z);
    keep.BindInt(2, tile.x);
    keep.BindInt(3, tile.y);
    sqlite3_bind_blob(keep.get(), 4, gzipped.data(), static_cast<int>(gzipped.size()), SQLITE_STATIC);
    keep.StepChecked(path_);
    // The bytes were bound without a copy and go with the caller.
    sqlite3_clear_bindings(keep.get());
}

// Replaces the whole list, so a chart absent from the map is forgotten. Outside a transaction, a
// failure after the DELETE would leave the old list lost.
void TileState::KeepCharts(const std::string& settings, const std::map<std::string, KeptChart>& charts) {
    ExecuteChecked(db_, "DELETE FROM charts", path_);
    Statement keep = PrepareChecked(db_, "INSERT INTO charts (name, facts, coverage) VALUES (?, ?, ?)", path_);
    for (const auto& [name, chart] : charts) {
        std::string wkb;
        AppendWkb(wkb, chart.coverage, WkbFlavour::kIso);
        sqlite3_reset(keep.get());
        keep.BindText(1, name);
        keep.BindText(2, chart.facts);
        // SQLite must copy the bytes: wkb ends with this pass, while the binding lasts until the
        // next one.
        sqlite3_bind_blob(keep.get(), 3, wkb.data(), static_cast<int>(wkb.size()), SQLITE_TRANSIENT);
        keep.StepChecked(path_);
    }
    Statement setting = PrepareChecked(db_, "INSERT OR REPLACE INTO settings (key, value) VALUES ('build', ?)", path_);
    setting.BindText(1, settings);
    setting.StepChecked(path_);
}

uint64_t TileState::TileCount() {
    Statement count = PrepareChecked(db_, "SELECT count(*) FROM tiles", path_);
    return count.StepChecked(path_) ? static_cast<uint64_t>(count.ColumnInt(0)) : 0;
}

}  // namespace qorvel
