/*
 * Builds an MBTiles archive as an SQLite database in a temporary file, which gets the target's
 * name once it is complete. The constructor opens the file, makes the tables and begins a
 * transaction; AddTile stores a tile in it and notes it in coverage_; Finish takes zooms, bounds
 * and center from that coverage, writes the metadata, commits, closes and renames. Once Finish has
 * begun its work, the writer takes neither tiles nor a second Finish.
 */
#include "tilearchive/MbtilesWriter.h"

#include "mvt/TileError.h"

#include <sqlite3.h>

#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace qorvel {

namespace {

// The tables as MBTiles readers look for them; each name appears once in `metadata`, and each
// tile once in `tiles`.
constexpr const char* kSchema =
    "CREATE TABLE metadata (name TEXT, value TEXT);"
    "CREATE UNIQUE INDEX metadata_name ON metadata (name);"
    "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);"
    "CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row);";

// Degrees as metadata text: enough digits to give back the double.
std::string DegreesText(double degrees) {
    // Seventeen significant digits make at most 24 characters, as in -1.2345678901234567e-308, so
    // 32 hold them and the final NUL. 0.1 becomes 0.10000000000000001.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", degrees);
    return text;
}

}  // namespace

void MbtilesWriter::ConnectionCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void MbtilesWriter::StatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

MbtilesWriter::MbtilesWriter(std::string target) : target_(std::move(target)), file_(target_) {
    // SQLite opens the file by its name; the empty file mkstemp made is an empty database to it.
    file_.Close();
    sqlite3* db = nullptr;
    const int status = sqlite3_open_v2(file_.Path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite usually hands back a connection even when opening fails, and that one must be closed
    // too, so db_ owns it before the status is looked at.
    db_.reset(db);
    if (status != SQLITE_OK) {
        throw TileError("cannot open " + file_.Path() + " for the archive " + target_ + ": " +
                        (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(status)));
    }
    // No journal: the file is the archive only once it is complete and renamed, so a failed
    // write is undone by removing it, not by rolling back.
    Execute("PRAGMA journal_mode=OFF", "turning the journal off");
    Execute("PRAGMA application_id=0x4d504258", "marking the file as MBTiles");
    // One transaction spans the schema, the tiles and the metadata, up to the COMMIT in Finish;
    // without it each insert would be a transaction of its own.
    Execute("BEGIN", "beginning the transaction");
    Execute(kSchema, "making the tables");
    // Prepared after the schema has run, since SQLite looks up the table while preparing.
    insertTile_ = Prepare("INSERT INTO tiles (zoom_level, tile_column, tile_row, tile_data) VALUES (?, ?, ?, ?)");
}

// The members go in reverse order: the statement, the connection, then the file.
MbtilesWriter::~MbtilesWriter() = default;

// Reads the connection's latest error, so it must be called before another SQLite call replaces
// it.
std::string MbtilesWriter::Failure(const std::string& doing) const {
    return "the archive " + target_ + " failed " + doing + ": " + sqlite3_errmsg(db_.get());
}

void MbtilesWriter::Execute(const std::string& sql, const std::string& doing) {
    if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throw TileError(Failure(doing));
}

MbtilesWriter::Statement MbtilesWriter::Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw TileError(Failure("preparing " + sql));
    }
    return Statement(statement);
}

void MbtilesWriter::AddTile(const TileAddress& tile, std::string_view bytes) {
    if (finished_) throw TileError("tile " + TileName(tile) + " comes after " + Name() + " was finished");
    CheckOnGrid(tile, Name());
    // The length is bound as an int: 2147483648 bytes would turn negative in the cast.
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        throw TileError("tile " + TileName(tile) + " for " + Name() + " has " + std::to_string(bytes.size()) +
                        " bytes, more than a SQLite value holds");
    }
    sqlite3_stmt* insert = insertTile_.get();
    sqlite3_reset(insert);
    sqlite3_bind_int(insert, 1, tile.z);
    sqlite3_bind_int(insert, 2, tile.x);
    // MBTiles counts rows from the south: of level 3's eight rows, row 1 from the north is row 6.
    sqlite3_bind_int(insert, 3, RowFromSouth(tile));
    // SQLITE_STATIC makes SQLite read the caller's bytes in place. They are needed only until the
    // step is done, and clearing the bindings drops the pointer before this method returns.
    sqlite3_bind_blob(insert, 4, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    const int status = sqlite3_step(insert);
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
    if (status == SQLITE_CONSTRAINT) throw TileError("tile " + TileName(tile) + " comes twice to " + Name());
    if (status != SQLITE_DONE) throw TileError(Failure("storing tile " + TileName(tile)));
    coverage_.Add(tile);
}

void MbtilesWriter::Finish(const TilesetMetadata& metadata) {
    if (finished_) throw TileError("the archive " + target_ + " is finished already");
    if (coverage_.Empty()) throw TileError("the archive " + target_ + " would hold no tiles");
    // Set before the work, so that a Finish failing partway can be neither repeated nor followed
    // by more tiles.
    finished_ = true;
    const LonLatBounds bounds = coverage_.BoundsOf(metadata);
    const MapCenter center = coverage_.CenterOf(metadata);
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"name", metadata.name},
        {"format", "pbf"},
        {"type", "overlay"},
        {"version", "1"},
        {"description", metadata.description},
        {"minzoom", std::to_string(coverage_.MinZoom())},
        {"maxzoom", std::to_string(coverage_.MaxZoom())},
        {"bounds", DegreesText(bounds.west) + "," + DegreesText(bounds.south) + "," + DegreesText(bounds.east) +
                       "," + DegreesText(bounds.north)},
        {"center", DegreesText(center.lon) + "," + DegreesText(center.lat) + "," + std::to_string(center.zoom)},
        {"json", "{\"vector_layers\":" + metadata.vectorLayersJson + "}"},
    };
    {
        // The block finalizes this statement before the connection is closed. Its bound texts
        // point into `rows`, which outlives it.
        const Statement insert = Prepare("INSERT INTO metadata (name, value) VALUES (?, ?)");
        for (const auto& [name, value] : rows) {
            sqlite3_reset(insert.get());
            sqlite3_bind_text(insert.get(), 1, name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert.get(), 2, value.c_str(), static_cast<int>(value.size()), SQLITE_STATIC);
            if (sqlite3_step(insert.get()) != SQLITE_DONE) throw TileError(Failure("storing the metadata " + name));
        }
    }
    Execute("COMMIT", "committing the tiles");
    // Every statement finalized first: SQLite closes no connection with one still open.
    insertTile_.reset();
    // release() keeps the deleter from closing the connection a second time. It also leaves db_
    // empty, so Failure could no longer fetch SQLite's message here.
    if (sqlite3_close(db_.release()) != SQLITE_OK) {
        throw TileError("the archive " + target_ + " failed closing " + file_.Path());
    }
    file_.RenameOver(target_);
}

}  // namespace qorvel
