// An MBTiles archive (version 1.3) of vector tiles: a SQLite file with the tiles in the `tiles`
// table, rows counted from the south, and what the archive holds in the `metadata` table.
#pragma once

#include "tilearchive/TemporaryFile.h"
#include "tilearchive/TileArchiveWriter.h"

#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace qorvel {

class MbtilesWriter : public TileArchiveWriter {
public:
    // Starts the archive in a file beside the target, its tables made and one transaction open;
    // the tiles' bytes are taken as gzip-compressed vector tiles, as map clients expect them of
    // MBTiles. Throws TileError when the file cannot be made.
    explicit MbtilesWriter(std::string target);
    ~MbtilesWriter() override;

    void AddTile(const TileAddress& tile, std::string_view bytes) override;
    void Finish(const TilesetMetadata& metadata) override;

private:
    // "the archive PATH", for messages.
    std::string Name() const { return "the archive " + target_; }
    struct ConnectionCloser {
        void operator()(sqlite3* db) const;
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
    using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

    void Execute(const std::string& sql, const std::string& doing);
    Statement Prepare(const std::string& sql);
    std::string Failure(const std::string& doing) const;

    std::string target_;
    TemporaryFile file_;
    // Declared after the file, so that SQLite lets go of it before it is removed.
    Connection db_;
    Statement insertTile_;
    TileCoverage coverage_;
    bool finished_ = false;
};

}  // namespace qorvel
