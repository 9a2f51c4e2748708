#include "batch/CellFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace qorvel {

namespace {

// The kind of entry the path names when it exists but is not a regular file ("a directory",
// "a FIFO", ...), else nullptr. Asked of stat, never by opening: opening a FIFO waits for a writer.
const char* SpecialFileKind(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return nullptr;
    if (S_ISDIR(info.st_mode)) return "a directory";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    return "not a regular file";
}

bool IsReadable(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace

std::string UnreadableChartFile(ReportChannel& channel, const std::string& path) {
    if (const char* kind = SpecialFileKind(path)) {
        Say(channel, "[ERROR] Chart file is %s, not a cell: %s\n", kind, path.c_str());
        return std::string("is ") + kind + ", not a cell";
    }
    if (!IsReadable(path)) {
        Say(channel, "[ERROR] Chart file does not exist: %s\n", path.c_str());
        return "does not exist or cannot be read";
    }
    return std::string();
}

int UpdateNumberOf(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || path.size() - dot != 4) return 0;
    int number = 0;
    for (size_t i = dot + 1; i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9') return 0;
        number = number * 10 + (path[i] - '0');
    }
    return number;
}

std::vector<std::string> ChartFilesToRead(const std::vector<std::string>& chartFiles, const BatchOptions& options) {
    if (!options.applyUpdates) return chartFiles;
    std::vector<std::string> files;
    for (const std::string& path : chartFiles) {
        const std::string base = UpdateNumberOf(path) > 0 ? path.substr(0, path.size() - 3) + "000" : path;
        if (std::find(files.begin(), files.end(), base) == files.end()) files.push_back(base);
    }
    return files;
}

}  // namespace qorvel
