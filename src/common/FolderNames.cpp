/*
 * Finds folder entries by name without regard to ASCII case, and orders the matches so that the
 * result is the same on every run.
 */
#include "common/FolderNames.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qorvel {

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    // The size test comes first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // toupper is undefined for negative values, which a plain char can hold for bytes
               // from 0x80 up.
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::vector<std::string> NamesInFolder(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    // With an error_code, a folder that cannot be opened ends the loop instead of throwing.
    for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        std::string entry = it->path().filename().string();
        if (SameIgnoringAsciiCase(entry, name)) names.push_back(std::move(entry));
    }
    std::sort(names.begin(), names.end(), [&name](const std::string& a, const std::string& b) {
        // For "a.txt", the entries "A.txt", "a.txt" and "A.TXT" come out as "a.txt", "A.TXT",
        // "A.txt".
        if ((a == name) != (b == name)) return a == name;
        return a < b;
    });
    return names;
}

}  // namespace qorvel
