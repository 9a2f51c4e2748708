// The text files a cell's features name (notes, regulations, caution texts): found in the cell's
// folder by name, whatever the case, and decoded to UTF-8 from whatever encoding their bytes show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qorvel {

// A file larger than this is refused: no real note comes near it, and a table row must stay small.
constexpr uintmax_t kMaxTextFileBytes = uintmax_t{1} << 20;

// What became of one named file.
struct TextFile {
    enum class State { kRead, kMissing, kTooLarge, kUnreadable };
    State state = State::kMissing;
    // The decoded text (kRead), or why it could not be read (kUnreadable).
    std::string text;
    // The file's size in bytes, when known.
    uintmax_t size = 0;
    // The record id of the first feature that names the file, in the order the writers visit
    // features, so that the file's row and lines come once.
    int32_t firstRcid = 0;
};

// The bytes as UTF-8 text: a byte order mark says UTF-16 (either order) or UTF-8; without one, a
// pattern of zero bytes in every other place says UTF-16 without a mark; else bytes that are valid
// UTF-8 are that, and any others are ISO 8859-1. A lone last byte of UTF-16 and an unpaired
// surrogate become U+FFFD; zero characters are dropped, for no database text holds them. Always
// valid UTF-8, and never a read past the bytes.
std::string DecodeText(std::string_view bytes);

// The file of that name in the folder, matched without regard to case (an exact match first),
// read and decoded; a name holding a folder separator, or naming no regular file, is missing.
TextFile ReadTextFileIn(const std::string& folder, const std::string& name);

}  // namespace qorvel
