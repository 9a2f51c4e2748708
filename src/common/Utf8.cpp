/*
 * Checks, writes and repairs UTF-8. SequenceLength judges one sequence at a time, and both
 * IsValidUtf8 and EscapedUtf8 step through the bytes by the length it returns, so the two agree on
 * what is well formed. AppendUtf8 stands apart and encodes a single code point.
 */
#include "common/Utf8.h"

#include <cstddef>
#include <cstdint>

namespace qorvel {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// The length of the well-formed sequence that starts at bytes[i], or 0 when the byte there starts
// none. The second byte's range rules out overlong forms, surrogates and code points above
// U+10FFFF, as the Unicode standard's table of well-formed sequences does.
size_t SequenceLength(std::string_view bytes, size_t i) noexcept {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // Bounds for the second byte, narrowed below for four lead bytes. For example, e0 80 80 is
    // refused because 0x80 lies under 0xa0.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        // Continuation bytes, 0xc0, 0xc1 and everything from 0xf5 up end here.
        return 0;
    }
    // Has to come before the reads below, because indexing a string_view is unchecked. It relies
    // on i being less than the size.
    if (bytes.size() - i < length) return 0;
    if (at(i + 1) < low || at(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if (!IsContinuation(at(i + k))) return 0;
    }
    return length;
}

}  // namespace

// The range of c is left to the caller and not checked. U+00E9 takes the two-byte branch: 0xe9 >>
// 6 is 3, giving 0xc3, and the low six bits, 0x29, give 0xa9.
void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | c >> 12);
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | c >> 18);
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

bool IsValidUtf8(std::string_view bytes) noexcept {
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = SequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string EscapedUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() + 16);
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = SequenceLength(bytes, i);
        if (length > 0) {
            text.append(bytes, i, length);
            i += length;
            continue;
        }
        // Only one byte is consumed, so the scan resumes at the very next one: e2 82 41 becomes
        // \xe2\x82A, and the letter survives. A backslash already in the text is not escaped, so
        // the result cannot be turned back into the original bytes with certainty.
        const auto byte = static_cast<unsigned char>(bytes[i++]);
        text += "\\x";
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0f];
    }
    return text;
}

}  // namespace qorvel
