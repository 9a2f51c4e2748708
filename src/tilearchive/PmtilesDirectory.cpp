/*
 * Turns tile entries into the directory bytes of an archive. SerializeDirectory lays out one
 * directory column by column; BuildDirectories compresses that as the root, or, when it is too
 * large, cuts the entries into leaves and serializes a root that points at them. Both rely on
 * entries in ascending tile id.
 */
#include "tilearchive/PmtilesDirectory.h"

#include "mvt/TileError.h"
#include "tilearchive/Gzip.h"

#include <algorithm>
#include <limits>

namespace qorvel {

namespace {

// Seven bits at a time, lowest first, the top bit set on every byte but the last.
void AppendVarint(std::string& bytes, uint64_t value) {
    // 300 goes out as 0xAC 0x02: its low seven bits, 44, with the top bit set, then 300 >> 7 = 2.
    while (value >= 0x80) {
        bytes.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    bytes.push_back(static_cast<char>(value));
}

// Leaf directories start this large; each try that leaves the root too large doubles them.
constexpr size_t kFirstLeafEntries = 4096;

}  // namespace

std::string SerializeDirectory(const std::vector<PmtilesEntry>& entries) {
    std::string bytes;
    AppendVarint(bytes, entries.size());
    uint64_t previousId = 0;
    for (const PmtilesEntry& entry : entries) {
        // Ids 5, 6 and 9 are written as 5, 1 and 3; an id out of order would wrap the unsigned
        // difference.
        AppendVarint(bytes, entry.tileId - previousId);
        previousId = entry.tileId;
    }
    for (const PmtilesEntry& entry : entries) AppendVarint(bytes, entry.runLength);
    for (const PmtilesEntry& entry : entries) AppendVarint(bytes, entry.length);
    for (size_t i = 0; i < entries.size(); ++i) {
        // The first entry has none before it, so it states its offset; the added 1 keeps a real
        // offset 0 apart from the marker 0.
        const bool follows = i > 0 && entries[i].offset == entries[i - 1].offset + entries[i - 1].length;
        AppendVarint(bytes, follows ? 0 : entries[i].offset + 1);
    }
    return bytes;
}

PmtilesDirectories BuildDirectories(const std::vector<PmtilesEntry>& entries, size_t rootLimit) {
    PmtilesDirectories directories;
    directories.root = GzipBytes(SerializeDirectory(entries));
    if (directories.root.size() <= rootLimit) return directories;
    // With 10000 entries the first try makes leaves of 4096, 4096 and 1808, the next of 8192 and
    // 1808.
    for (size_t leafEntries = kFirstLeafEntries;; leafEntries *= 2) {
        std::vector<PmtilesEntry> rootEntries;
        std::string leaves;
        for (size_t first = 0; first < entries.size(); first += leafEntries) {
            const auto begin = entries.begin() + static_cast<std::ptrdiff_t>(first);
            const size_t last = std::min(first + leafEntries, entries.size());
            const auto end = entries.begin() + static_cast<std::ptrdiff_t>(last);
            const std::string leaf = GzipBytes(SerializeDirectory(std::vector<PmtilesEntry>(begin, end)));
            if (leaf.size() > std::numeric_limits<uint32_t>::max()) {
                throw TileError("a leaf directory of " + std::to_string(end - begin) + " entries takes " +
                                std::to_string(leaf.size()) + " bytes, more than an entry can address");
            }
            // Run length 0 marks a leaf; its offset is the size of the leaves before this one is
            // appended.
            rootEntries.push_back({begin->tileId, leaves.size(), static_cast<uint32_t>(leaf.size()), 0});
            leaves += leaf;
        }
        std::string root = GzipBytes(SerializeDirectory(rootEntries));
        // One leaf gives a root of one entry, which always fits: the loop ends there at the latest.
        if (root.size() <= rootLimit || rootEntries.size() == 1) {
            directories.root = std::move(root);
            directories.leaves = std::move(leaves);
            directories.leafCount = rootEntries.size();
            return directories;
        }
    }
}

}  // namespace qorvel
