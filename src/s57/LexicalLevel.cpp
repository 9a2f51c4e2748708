/*
 * Decodes the bytes of attribute values into UTF-8. The two public entry points pick the decoder:
 * attribute text goes to Latin1ToUtf8, national text to that or to Ucs2ToUtf8 by its level. Both
 * decoders stop at a zero character and build the result through AppendUtf8.
 */
#include "s57/LexicalLevel.h"

#include "common/Utf8.h"
#include "iso8211/Iso8211.h"

namespace qorvel {

namespace {

constexpr char32_t kReplacementCharacter = 0xfffd;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xd800 && unit <= 0xdbff; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

// Low byte first: 0x41 0x00 gives 0x41. The caller keeps index below the number of whole units.
char32_t UnitAt(std::string_view bytes, size_t index) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * index]) |
                                 static_cast<unsigned char>(bytes[2 * index + 1]) << 8);
}

}  // namespace

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == '\0') break;
        AppendUtf8(static_cast<unsigned char>(c), result);
    }
    return result;
}

std::string Ucs2ToUtf8(std::string_view bytes) {
    // Six bytes give two units, the third being the terminator; the test for empty keeps size() -
    // 1 from wrapping around.
    const size_t units = bytes.empty() ? 0 : (bytes.size() - 1) / 2;
    std::string result;
    for (size_t i = 0; i < units; ++i) {
        const char32_t unit = UnitAt(bytes, i);
        if (unit == 0) break;
        if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(UnitAt(bytes, i + 1))) {
            const char32_t low = UnitAt(bytes, ++i);
            // Example: 0xd83d and 0xde00 give 0x10000 + 0xf400 + 0x200 = 0x1f600.
            AppendUtf8(0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00), result);
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(kReplacementCharacter, result);
        } else {
            AppendUtf8(unit, result);
        }
    }
    return result;
}

std::string AttributeTextToUtf8(std::string_view bytes) { return Latin1ToUtf8(bytes); }

std::string NationalTextToUtf8(std::string_view bytes, int32_t nall) {
    if (NationalTextIsSixteenBit(nall)) return Ucs2ToUtf8(bytes);
    const char ends[] = {'\0', kUnitTerminator, kFieldTerminator};
    // The length is passed because the set begins with a zero byte. If none is found, end is npos
    // and substr takes everything.
    const size_t end = bytes.find_first_of(std::string_view(ends, sizeof ends));
    return Latin1ToUtf8(bytes.substr(0, end));
}

}  // namespace qorvel
