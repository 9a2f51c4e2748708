// UTF-8 as every text that leaves the converter must be: a cell's bytes and a file name on Linux
// may be anything, but Python, PostgreSQL and a log reader take only well-formed UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace qorvel {

// Appends one code point (below 0x110000, no surrogate) in its UTF-8 form.
void AppendUtf8(char32_t c, std::string& out);

// True when the bytes are well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF, no sequence cut short.
bool IsValidUtf8(std::string_view bytes) noexcept;

// The bytes as valid UTF-8: every well-formed sequence as it is, every other byte written as the
// four characters \xNN (lower-case hex), as Python's "backslashreplace" shows it. Nothing is
// dropped, and a text that is valid already comes back unchanged.
std::string EscapedUtf8(std::string_view bytes);

}  // namespace qorvel
