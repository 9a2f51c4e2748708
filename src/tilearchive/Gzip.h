// The gzip format around bytes: how vector tiles travel, and how an archive's directories are kept.
#pragma once

#include <string>
#include <string_view>

namespace qorvel {

// The bytes compressed at zlib's default level, in a gzip member. Throws TileError when zlib fails.
std::string GzipBytes(std::string_view bytes);

// The bytes of gzip members, decompressed. Throws TileError for bytes that are no whole gzip data.
std::string GunzipBytes(std::string_view gzipped);

}  // namespace qorvel
