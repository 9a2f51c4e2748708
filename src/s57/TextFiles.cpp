#include "s57/TextFiles.h"

#include "common/FolderNames.h"
#include "common/Utf8.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qorvel {

namespace {

namespace fs = std::filesystem;

constexpr char32_t kReplacement = 0xFFFD;

// The UTF-16 code units of the bytes, in the order given; a lone last byte is U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool littleEndian) {
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return littleEndian ? static_cast<char32_t>(first | (second << 8))
                            : static_cast<char32_t>((first << 8) | second);
    };
    size_t at = 0;
    while (at + 1 < bytes.size()) {
        const char32_t c = unit(at);
        at += 2;
        if (c >= 0xD800 && c <= 0xDBFF && at + 1 < bytes.size()) {
            const char32_t low = unit(at);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                at += 2;
                AppendUtf8(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), out);
                continue;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            AppendUtf8(kReplacement, out);
        } else if (c != 0) {
            AppendUtf8(c, out);
        }
    }
    if (at < bytes.size()) AppendUtf8(kReplacement, out);
    return out;
}

std::string Latin1WithoutZeros(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        if (byte != '\0') AppendUtf8(static_cast<unsigned char>(byte), out);
    }
    return out;
}

std::string WithoutZeros(std::string_view text) {
    std::string out(text);
    out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
    return out;
}

bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

// Which half of the 16-bit units holds zero bytes in a text without a byte order mark: UTF-16 text
// of Latin letters has a zero in every unit's high byte, and 8-bit text has almost none. Returns
// +1 for little-endian, -1 for big-endian, 0 for no pattern.
int SixteenBitPattern(std::string_view bytes) {
    if (bytes.size() < 2) return 0;
    size_t zerosEven = 0;
    size_t zerosOdd = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0') ++(i % 2 == 0 ? zerosEven : zerosOdd);
    }
    const size_t units = bytes.size() / 2;
    // At least a third of the units with the zero on one side, and at most a tenth as many on the other.
    if (zerosOdd * 3 >= units && zerosEven * 10 <= zerosOdd) return +1;
    if (zerosEven * 3 >= units && zerosOdd * 10 <= zerosEven) return -1;
    return 0;
}

// The path of the folder's regular file of that name, the exact spelling before any other case;
// empty when there is none.
fs::path FindInFolder(const std::string& folder, const std::string& name) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..") return {};
    std::error_code error;
    const fs::path exact = fs::path(folder) / name;
    if (fs::is_regular_file(exact, error)) return exact;
    for (const std::string& entry : NamesInFolder(folder, name)) {
        const fs::path found = fs::path(folder) / entry;
        std::error_code typeError;
        if (fs::is_regular_file(found, typeError)) return found;
    }
    return {};
}

}  // namespace

std::string DecodeText(std::string_view bytes) {
    if (StartsWith(bytes, "\xFF\xFE")) return Utf16ToUtf8(bytes.substr(2), true);
    if (StartsWith(bytes, "\xFE\xFF")) return Utf16ToUtf8(bytes.substr(2), false);
    if (StartsWith(bytes, "\xEF\xBB\xBF") && IsValidUtf8(bytes.substr(3))) return WithoutZeros(bytes.substr(3));
    const int pattern = SixteenBitPattern(bytes);
    if (pattern != 0) return Utf16ToUtf8(bytes, pattern > 0);
    if (IsValidUtf8(bytes)) return WithoutZeros(bytes);
    return Latin1WithoutZeros(bytes);
}

TextFile ReadTextFileIn(const std::string& folder, const std::string& name) {
    TextFile file;
    const fs::path path = FindInFolder(folder, name);
    if (path.empty()) return file;
    std::error_code error;
    file.size = fs::file_size(path, error);
    if (error) {
        file.state = TextFile::State::kUnreadable;
        file.text = error.message();
        return file;
    }
    if (file.size > kMaxTextFileBytes) {
        file.state = TextFile::State::kTooLarge;
        return file;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(file.size), '\0');
    // A file that grew since its size was read is taken up to that size; one that shrank is short.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) && !in.eof()) {
        file.state = TextFile::State::kUnreadable;
        file.text = "it cannot be read";
        return file;
    }
    bytes.resize(static_cast<size_t>(in.gcount()));
    file.state = TextFile::State::kRead;
    file.text = DecodeText(bytes);
    return file;
}

}  // namespace qorvel
