/*
 * Quotes text for JSON, escaping quotes, backslashes and control characters.
 */
#include "tilearchive/TilesetMetadata.h"

#include <cstdio>

namespace qorvel {

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

}  // namespace qorvel
