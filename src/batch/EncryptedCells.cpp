#include "batch/EncryptedCells.h"

#include "common/FolderNames.h"
#include "iso8211/Iso8211.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace qorvel {

namespace {

namespace fs = std::filesystem;

// The cell's folder and this many folders above it are searched for a marker file: a cell sits in
// ENC_ROOT/cell/edition/update/, in some sets under a producer's folder too, with the permit file in
// ENC_ROOT and the serial file there or in the folder that holds ENC_ROOT.
constexpr int kFoldersAboveCell = 5;
constexpr size_t kLeaderSize = 24;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Whether the file holds at least a leader's length of bytes and they are no ISO 8211 leader. A
// shorter file is cut short, not encrypted: an encrypted cell is never that small.
bool BeginsWithOtherBytes(const std::string& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    std::array<char, kLeaderSize> leader{};
    const size_t read = std::fread(leader.data(), 1, leader.size(), file.get());
    return read == leader.size() && !LooksLikeIso8211Leader(leader.data(), read);
}

// Whether the folder holds SERIAL.ENC or PERMIT.TXT. A folder that cannot be listed holds none.
bool HoldsS63MarkerFile(const fs::path& folder) {
    return !NamesInFolder(folder.string(), "SERIAL.ENC").empty() ||
           !NamesInFolder(folder.string(), "PERMIT.TXT").empty();
}

// Whether a marker file is in the cell's folder or above it: the search ends with the folder that
// holds ENC_ROOT, where the serial file is, or after kFoldersAboveCell folders.
bool NearS63MarkerFile(const std::string& path) {
    std::error_code error;
    fs::path folder = fs::absolute(fs::path(path), error).parent_path();
    if (error) return false;
    for (int level = 0; level <= kFoldersAboveCell && !folder.empty(); ++level) {
        if (HoldsS63MarkerFile(folder)) return true;
        const bool wasEncRoot = SameIgnoringAsciiCase(folder.filename().string(), "ENC_ROOT");
        if (folder == folder.parent_path()) break;
        folder = folder.parent_path();
        if (wasEncRoot) return HoldsS63MarkerFile(folder);
    }
    return false;
}

}  // namespace

bool IsEncryptedCell(const std::string& path) {
    // An ISO 8211 file was not encrypted, even beside a permit file: S-63 encrypts a cell whole.
    return BeginsWithOtherBytes(path) && NearS63MarkerFile(path);
}

}  // namespace qorvel
