/*
 * Collects tiles in any order and writes them out as one archive in tile id order. AddTile puts
 * each distinct content in a spool file and remembers only which id uses which content. Finish
 * sorts the ids, gives each content its place in the tile data, merges repeats into runs, and
 * builds the directories and metadata, since the header needs all their lengths. It then writes
 * everything to a second temporary file and renames that over the target.
 */
#include "tilearchive/PmtilesWriter.h"

#include "mvt/TileError.h"
#include "tilearchive/Gzip.h"
#include "tilearchive/PmtilesDirectory.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace qorvel {

namespace {

constexpr uint8_t kVersion = 3;
constexpr uint8_t kGzipInternally = 2;
constexpr uint8_t kVectorTiles = 1;
// Marks a content that has no place in the tile data yet; 0 would not do, being the first
// content's offset.
constexpr uint64_t kUnplaced = std::numeric_limits<uint64_t>::max();

void AppendLittleEndian(std::string& bytes, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Degrees as the header keeps them: ten-millionths in a signed 32-bit number.
void AppendDegrees(std::string& bytes, double degrees) {
    // The clamp keeps the product within 1.8e9, which fits 32 bits; 13.4 degrees becomes
    // 134000000.
    const auto scaled = static_cast<int32_t>(std::lround(std::clamp(degrees, -180.0, 180.0) * 1e7));
    AppendLittleEndian(bytes, static_cast<uint32_t>(scaled), 4);
}

struct Layout {
    uint64_t rootOffset, rootLength;
    uint64_t metadataOffset, metadataLength;
    uint64_t leavesOffset, leavesLength;
    uint64_t dataOffset, dataLength;
};

struct Counts {
    uint64_t addressedTiles, tileEntries, tileContents;
};

// The fields add up to kPmtilesHeaderLength: 7 + 1 for name and version, 11 * 8 for the numbers, 6
// single bytes, 16 for the bounds and 9 for the center make 127. Finish places the root by that
// constant, so the two must agree.
std::string Header(const Layout& layout, const Counts& counts, TileCompression tileCompression,
                   const TileCoverage& coverage, const LonLatBounds& bounds, const MapCenter& center) {
    std::string header = "PMTiles";
    header.push_back(static_cast<char>(kVersion));
    for (const uint64_t value : {layout.rootOffset, layout.rootLength, layout.metadataOffset, layout.metadataLength,
                                 layout.leavesOffset, layout.leavesLength, layout.dataOffset, layout.dataLength,
                                 counts.addressedTiles, counts.tileEntries, counts.tileContents}) {
        AppendLittleEndian(header, value, 8);
    }
    header.push_back(1);  // clustered: the tile data follows the tile ids
    header.push_back(static_cast<char>(kGzipInternally));
    header.push_back(static_cast<char>(tileCompression));
    header.push_back(static_cast<char>(kVectorTiles));
    header.push_back(static_cast<char>(coverage.MinZoom()));
    header.push_back(static_cast<char>(coverage.MaxZoom()));
    AppendDegrees(header, bounds.west);
    AppendDegrees(header, bounds.south);
    AppendDegrees(header, bounds.east);
    AppendDegrees(header, bounds.north);
    header.push_back(static_cast<char>(std::clamp(center.zoom, 0, 255)));
    AppendDegrees(header, center.lon);
    AppendDegrees(header, center.lat);
    return header;
}

}  // namespace

// The spool is named from target_, as the parameter has been moved from; target_ must stay
// declared before spool_.
PmtilesWriter::PmtilesWriter(std::string target, TileCompression tileCompression)
    : target_(std::move(target)), tileCompression_(tileCompression), spool_(target_) {}

uint32_t PmtilesWriter::KeepContent(std::string_view bytes) {
    const size_t hash = std::hash<std::string_view>{}(bytes);
    const auto [first, last] = contentsByHash_.equal_range(hash);
    for (auto candidate = first; candidate != last; ++candidate) {
        const Content& content = contents_[candidate->second];
        // Equal hashes do not prove equal bytes, so the candidate is read back from the spool;
        // comparing lengths first spares most needless reads.
        if (content.length == bytes.size() && spool_.ReadAt(content.spoolOffset, content.length) == bytes) {
            return candidate->second;
        }
    }
    const auto index = static_cast<uint32_t>(contents_.size());
    // The spool's size is the new content's offset only until the bytes are appended.
    contents_.push_back({spool_.Size(), static_cast<uint32_t>(bytes.size())});
    spool_.Append(bytes);
    contentsByHash_.emplace(hash, index);
    return index;
}

void PmtilesWriter::AddTile(const TileAddress& tile, std::string_view bytes) {
    if (finished_) throw TileError("tile " + TileName(tile) + " comes after " + Name() + " was finished");
    CheckOnGrid(tile, Name());
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) {
        throw TileError("tile " + TileName(tile) + " for " + Name() + " has " + std::to_string(bytes.size()) +
                        " bytes: a tile needs 1 byte to 4 GiB");
    }
    const uint64_t tileId = HilbertTileId(tile);
    if (!tileIds_.insert(tileId).second) throw TileError("tile " + TileName(tile) + " comes twice to " + Name());
    tiles_.push_back({tileId, KeepContent(bytes)});
    coverage_.Add(tile);
}

// Name and description are escaped here, while the layers go in as raw JSON.
std::string PmtilesWriter::MetadataJson(const TilesetMetadata& metadata) const {
    return "{\"name\":" + JsonString(metadata.name) + ",\"description\":" + JsonString(metadata.description) +
           ",\"format\":\"pbf\",\"vector_layers\":" + metadata.vectorLayersJson + "}";
}

void PmtilesWriter::Finish(const TilesetMetadata& metadata) {
    if (finished_) throw TileError("the archive " + target_ + " is finished already");
    if (tiles_.empty()) throw TileError("the archive " + target_ + " would hold no tiles");
    // Set after the two checks, so a call refused for lack of tiles leaves the writer open, but
    // one that fails later cannot be repeated.
    finished_ = true;
    // Both the run merging below and the id steps in the directories need ascending ids.
    std::sort(tiles_.begin(), tiles_.end(), [](const Placed& a, const Placed& b) { return a.tileId < b.tileId; });

    // Each content at its first tile along the curve; a tile that repeats the one just before it
    // lengthens that entry's run.
    std::vector<uint64_t> dataOffsets(contents_.size(), kUnplaced);
    std::vector<uint32_t> dataOrder;
    uint64_t dataLength = 0;
    std::vector<PmtilesEntry> entries;
    uint64_t addressed = 0;
    for (const Placed& tile : tiles_) {
        uint64_t& offset = dataOffsets[tile.content];
        if (offset == kUnplaced) {
            offset = dataLength;
            dataLength += contents_[tile.content].length;
            dataOrder.push_back(tile.content);
        }
        ++addressed;
        if (!entries.empty()) {
            PmtilesEntry& last = entries.back();
            // Equal offsets mean equal content, as no content is empty. Tiles 5, 6, 7 and 9 with
            // the same bytes give an entry for 5 with run length 3, then, as 5 + 3 is not 9, a
            // second entry with the same offset: 4 addressed tiles, 2 entries, 1 content.
            if (last.tileId + last.runLength == tile.tileId && last.offset == offset &&
                last.runLength < std::numeric_limits<uint32_t>::max()) {
                ++last.runLength;
                continue;
            }
        }
        entries.push_back({tile.tileId, offset, contents_[tile.content].length, 1});
    }

    const PmtilesDirectories directories = BuildDirectories(entries);
    const std::string metadataBytes = GzipBytes(MetadataJson(metadata));
    Layout layout{};
    // Sections follow each other without gaps: a root of 1000 bytes and metadata of 300 put the
    // metadata at 1127 and the leaves at 1427, where the data starts too if there are no leaves.
    layout.rootOffset = kPmtilesHeaderLength;
    layout.rootLength = directories.root.size();
    layout.metadataOffset = layout.rootOffset + layout.rootLength;
    layout.metadataLength = metadataBytes.size();
    layout.leavesOffset = layout.metadataOffset + layout.metadataLength;
    layout.leavesLength = directories.leaves.size();
    layout.dataOffset = layout.leavesOffset + layout.leavesLength;
    layout.dataLength = dataLength;
    const Counts counts{addressed, entries.size(), dataOrder.size()};

    TemporaryFile archive(target_);
    archive.Append(Header(layout, counts, tileCompression_, coverage_, coverage_.BoundsOf(metadata),
                          coverage_.CenterOf(metadata)));
    // These appends must keep the order in which the layout was computed, or the header's offsets
    // point at the wrong bytes.
    archive.Append(directories.root);
    archive.Append(metadataBytes);
    archive.Append(directories.leaves);
    // The same order in which the offsets were handed out above.
    for (const uint32_t content : dataOrder) {
        archive.Append(spool_.ReadAt(contents_[content].spoolOffset, contents_[content].length));
    }
    archive.RenameOver(target_);
}

}  // namespace qorvel
