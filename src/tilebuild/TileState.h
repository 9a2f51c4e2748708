// What a tile archive was built from, kept beside it (OUT.state, a SQLite file): the settings of the
// build, each chart's name with the facts its tiles depend on (version, scale, band) and its coverage,
// and every tile's bytes. A rebuild compares the database's charts with these, re-tiles only where
// charts changed, and writes the archive anew from the kept tiles.
#pragma once

#include "geometry/Geometry.h"
#include "mvt/TileAddress.h"
#include "store/sqlite/Connection.h"
#include "store/sqlite/Statement.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qorvel {

struct KeptChart {
    std::string facts;   // what its tiles depend on, as text: version, scale, band
    Geometry coverage;   // degrees
};

class TileState {
public:
    // Opens (making where missing) the state beside the archive. Throws a StoreError naming it when
    // it cannot be opened or read.
    explicit TileState(const std::string& archivePath);

    const std::string& Path() const { return path_; }
    // The settings the kept tiles were built with; empty when none are kept.
    std::string Settings();
    std::map<std::string, KeptChart> Charts();

    // Begins the one transaction a build's changes go in; Commit keeps them, the owner's going
    // without it undoes them.
    void Begin();
    void Commit();
    void RollBack();

    // Forgets every kept tile, or those of the selection.
    void ForgetTiles(const std::optional<std::set<TileAddress>>& selection);
    void KeepTile(const TileAddress& tile, const std::string& gzipped);
    void KeepCharts(const std::string& settings, const std::map<std::string, KeptChart>& charts);
    // Each kept tile in turn.
    template <class Visit>
    void EachTile(Visit visit);
    uint64_t TileCount();

private:
    std::string path_;
    Connection db_;
    // Prepared at the first tile kept and reused for every other; finalized before the connection closes.
    Statement keepTile_;
    bool inTransaction_ = false;
};

}  // namespace qorvel

#include "store/sqlite/Statement.h"

namespace qorvel {

template <class Visit>
void TileState::EachTile(Visit visit) {
    Statement tiles = PrepareChecked(db_, "SELECT z, x, y, data FROM tiles ORDER BY z, x, y", path_);
    while (tiles.StepChecked(path_)) {
        const TileAddress tile{static_cast<int32_t>(tiles.ColumnInt(0)), static_cast<int32_t>(tiles.ColumnInt(1)),
                               static_cast<int32_t>(tiles.ColumnInt(2))};
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(tiles.get(), 3));
        const int size = sqlite3_column_bytes(tiles.get(), 3);
        visit(tile, std::string_view(bytes != nullptr ? bytes : "", size > 0 ? static_cast<size_t>(size) : 0));
    }
}

}  // namespace qorvel
