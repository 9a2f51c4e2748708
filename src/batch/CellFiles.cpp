#include "batch/CellFiles.h"

#include "batch/EncryptedCells.h"
#include "s57/UpdateFileNames.h"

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
    if (IsEncryptedCell(path)) {
        // Read, it would give a reader error for every record; one line says what to do instead.
        Say(channel, "[ERROR] Chart file is encrypted (S-63), decrypt it with the data provider's tools first: %s\n",
            path.c_str());
        return kEncryptedCellReason;
    }
    return std::string();
}

std::vector<std::string> ChartFilesToRead(const std::vector<std::string>& chartFiles, const BatchOptions& options) {
    if (!options.applyUpdates) return chartFiles;
    std::vector<std::string> files;
    for (const std::string& path : chartFiles) {
        const std::string base = BaseCellPath(path);
        if (std::find(files.begin(), files.end(), base) == files.end()) files.push_back(base);
    }
    return files;
}

}  // namespace qorvel
