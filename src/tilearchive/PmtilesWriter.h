// A PMTiles archive (version 3) of vector tiles: one file holding a header, the directories, the
// JSON metadata and the tiles, each distinct tile's bytes once, in the order of the tile ids.
#pragma once

#include "tilearchive/TemporaryFile.h"
#include "tilearchive/TileArchiveWriter.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qorvel {

// How the tiles' bytes are compressed, numbered as the header numbers it.
enum class TileCompression : uint8_t {
    kNone = 1,
    kGzip = 2,
};

class PmtilesWriter : public TileArchiveWriter {
public:
    // Starts an archive for the target path; the tiles' bytes wait in a file beside it until
    // Finish. Throws TileError when that file cannot be made.
    PmtilesWriter(std::string target, TileCompression tileCompression);

    // Bytes equal to those of a tile added before are kept once and shared. Also throws
    // TileError for a tile of no bytes or of 4 GiB or more.
    void AddTile(const TileAddress& tile, std::string_view bytes) override;
    void Finish(const TilesetMetadata& metadata) override;

private:
    // "the archive PATH", for messages.
    std::string Name() const { return "the archive " + target_; }
    struct Content {
        uint64_t spoolOffset;
        uint32_t length;
    };
    struct Placed {
        uint64_t tileId;
        uint32_t content;  // index into contents_
    };

    uint32_t KeepContent(std::string_view bytes);
    std::string MetadataJson(const TilesetMetadata& metadata) const;

    std::string target_;
    TileCompression tileCompression_;
    TemporaryFile spool_;
    std::vector<Content> contents_;
    std::unordered_multimap<size_t, uint32_t> contentsByHash_;
    std::vector<Placed> tiles_;
    std::unordered_set<uint64_t> tileIds_;
    TileCoverage coverage_;
    bool finished_ = false;
};

}  // namespace qorvel
