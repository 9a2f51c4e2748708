/*
 * Packs bytes into a gzip member and unpacks gzip members, wholly in memory, over zlib's streaming
 * calls. Both directions run the same loop: hand over the next piece once the last is used up,
 * make room at the end of the output string, call zlib, count what it wrote. `given` and `used`
 * carry the progress across pieces. The z_stream sits in a small owner that ends it also when a
 * TileError leaves the loop.
 */
#include "tilearchive/Gzip.h"

#include "mvt/TileError.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace qorvel {

namespace {

// zlib's window with 16 added: a gzip header and trailer rather than zlib's own.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;
// zlib counts in unsigned int: larger buffers are handed over in pieces of at most this.
constexpr size_t kPiece = 1u << 30;

uInt PieceOf(size_t remaining) { return static_cast<uInt>(std::min(remaining, kPiece)); }

// A z_stream set up for one direction, ended however the work ends.
class Deflater {
public:
    Deflater() {
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw TileError("zlib cannot start a gzip compression");
        }
    }
    ~Deflater() { deflateEnd(&stream); }
    // A copy would share zlib's internal state, and both would end it.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    z_stream stream{};
};

class Inflater {
public:
    Inflater() {
        if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) throw TileError("zlib cannot start a gzip decompression");
    }
    ~Inflater() { inflateEnd(&stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream stream{};
};

// Room for more output at the end of the string, handed to the stream.
void GrowOutput(std::string& out, size_t& used, z_stream& stream) {
    // Runs before each zlib call, as a resize may move the string and leave next_out pointing into
    // freed memory. A full string of 4096 bytes doubles to 8192 and offers 4096 more.
    if (used == out.size()) out.resize(std::max<size_t>(out.size() * 2, 4096));
    stream.next_out = reinterpret_cast<Bytef*>(&out[used]);
    stream.avail_out = PieceOf(out.size() - used);
}

}  // namespace

std::string GzipBytes(std::string_view bytes) {
    Deflater deflater;
    z_stream& stream = deflater.stream;
    std::string out(deflateBound(&stream, static_cast<uLong>(std::min<size_t>(bytes.size(), ULONG_MAX))) + 32, '\0');
    size_t used = 0;
    size_t given = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0 && given < bytes.size()) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + given));
            stream.avail_in = PieceOf(bytes.size() - given);
            given += stream.avail_in;
        }
        GrowOutput(out, used, stream);
        const uInt room = stream.avail_out;
        // Z_FINISH applies once the last piece is handed over: 2.5 GiB go in as 1, 1 and 0.5 GiB,
        // the third with Z_FINISH. Empty input gets it on the first call and still yields a whole
        // member. Z_BUF_ERROR only says that this call made no progress, so the loop goes round
        // again.
        status = deflate(&stream, given == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
        used += room - stream.avail_out;
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            throw TileError("zlib failed to gzip " + std::to_string(bytes.size()) + " bytes (status " +
                            std::to_string(status) + ")");
        }
    }
    out.resize(used);
    return out;
}

std::string GunzipBytes(std::string_view gzipped) {
    Inflater inflater;
    z_stream& stream = inflater.stream;
    std::string out(std::max<size_t>(gzipped.size() * 4, 4096), '\0');
    size_t used = 0;
    size_t given = 0;
    for (;;) {
        if (stream.avail_in == 0 && given < gzipped.size()) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzipped.data() + given));
            stream.avail_in = PieceOf(gzipped.size() - given);
            given += stream.avail_in;
        }
        GrowOutput(out, used, stream);
        const uInt room = stream.avail_out;
        const uInt before = stream.avail_in;
        const int status = inflate(&stream, Z_NO_FLUSH);
        used += room - stream.avail_out;
        if (status == Z_STREAM_END) {
            // Another member may follow, as gzip allows; anything else after the trailer is no gzip data.
            if (stream.avail_in == 0 && given == gzipped.size()) break;
            // The reset keeps the unread input, and `used` stays as it is, so the next member's
            // bytes are appended to the last one's.
            if (inflateReset(&stream) != Z_OK) throw TileError("zlib cannot restart a gzip decompression");
            continue;
        }
        // All input is consumed and no trailer came: the data is cut short. Empty input ends here
        // too, on the first call.
        const bool stuck = status == Z_BUF_ERROR && stream.avail_in == 0 && given == gzipped.size();
        if ((status != Z_OK && status != Z_BUF_ERROR) || stuck ||
            (status == Z_BUF_ERROR && before == stream.avail_in && room == stream.avail_out)) {
            throw TileError("the " + std::to_string(gzipped.size()) + " bytes given are no whole gzip data (zlib: " +
                            (stream.msg != nullptr ? stream.msg : std::to_string(status)) + ")");
        }
    }
    out.resize(used);
    return out;
}

}  // namespace qorvel
