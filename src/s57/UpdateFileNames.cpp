/*
 * Converts between a base cell's path and its update files' paths by text alone, without looking
 * at the disk. UpdateFileNumber parses the digits after the dot that ExtensionDot finds, and
 * BaseCellPath relies on its answer before swapping the last three characters. UpdateFilePath goes
 * the other way.
 */
#include "s57/UpdateFileNames.h"

#include <cstdio>

namespace qorvel {

namespace {

constexpr size_t kNumberDigits = 3;

// Where the extension's dot stands in the path, or npos when the file's own name has none.
size_t ExtensionDot(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    // In folder.d/CELL the last dot comes before the last slash, so it belongs to the folder.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
    return dot;
}

}  // namespace

std::optional<int> UpdateFileNumber(const std::string& path) {
    const size_t dot = ExtensionDot(path);
    if (dot == std::string::npos || path.size() - dot - 1 != kNumberDigits) return std::nullopt;
    int number = 0;
    for (size_t i = dot + 1; i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9') return std::nullopt;
        number = number * 10 + (path[i] - '0');
    }
    if (number == 0) return std::nullopt;
    return number;
}

std::string BaseCellPath(const std::string& path) {
    if (!UpdateFileNumber(path)) return path;
    return path.substr(0, path.size() - kNumberDigits) + "000";
}

std::string UpdateFilePath(const std::string& basePath, int number) {
    const size_t dot = ExtensionDot(basePath);
    const std::string stem = dot == std::string::npos ? basePath : basePath.substr(0, dot);
    char extension[16];
    // Zero padding makes 7 into .007, the three digits UpdateFileNumber requires.
    std::snprintf(extension, sizeof extension, ".%03d", number);
    return stem + extension;
}

}  // namespace qorvel
