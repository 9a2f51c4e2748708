// The directories of a PMTiles archive (version 3): which tile ids lie where in the tile data,
// serialized as columns of varints and compressed with gzip; a root small enough for a client's
// first read, and leaf directories behind it when all entries would not fit there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qorvel {

struct PmtilesEntry {
    uint64_t tileId;
    uint64_t offset;     // in the tile data, or for a leaf directory in the leaf directories
    uint32_t length;     // bytes, never 0
    uint32_t runLength;  // how many tile ids from tileId on share the bytes; 0 for a leaf directory
};

// The entries (in ascending tile id) serialized: their count, then the tile ids as steps from the
// one before, the run lengths, the lengths, and the offsets (0 for one that starts where the entry
// before ends, else offset + 1), every number a varint. Uncompressed.
std::string SerializeDirectory(const std::vector<PmtilesEntry>& entries);

// The bytes a client reads first: the header and the root directory.
constexpr size_t kPmtilesHeaderLength = 127;
constexpr size_t kPmtilesFirstRead = 16384;

struct PmtilesDirectories {
    std::string root;    // gzip-compressed
    std::string leaves;  // the leaf directories after each other, each gzip-compressed; empty when none
    size_t leafCount = 0;
};

// The directories for the entries (ascending tile id, at least one): the root alone when its
// compressed bytes fit rootLimit, else leaf directories of as few entries as keep the root within
// it, each named in the root by its first tile id. Throws TileError when a leaf would pass 4 GiB.
PmtilesDirectories BuildDirectories(const std::vector<PmtilesEntry>& entries,
                                    size_t rootLimit = kPmtilesFirstRead - kPmtilesHeaderLength);

}  // namespace qorvel
