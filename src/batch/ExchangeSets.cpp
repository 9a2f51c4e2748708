#include "batch/ExchangeSets.h"

#include "common/FolderNames.h"
#include "s57/Updates.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>

namespace qorvel {

namespace {

namespace fs = std::filesystem;

// How many folders above a cell's own are searched for its catalogue: a set's cells lie at most a
// few folders below it (ENC_ROOT/US5/US5BOSDC/1/...).
constexpr int kFoldersAboveCell = 4;

constexpr const char* kCatalogueNames[] = {"CATALOG.031", "catalog.031"};

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The name in the folder that is the wanted one, compared without regard to case; empty when
// there is none.
std::string NameInFolder(const std::string& folder, const std::string& wanted) {
    const std::vector<std::string> names = NamesInFolder(folder, wanted);
    return names.empty() ? std::string() : names.front();
}

// Whether the listed file lies in the set: by its name as listed, or with any of its names in
// another case.
bool ListedFileExists(const std::string& folder, const std::string& relative) {
    if (IsRegularFile(folder + relative)) return true;
    std::string path = folder;
    size_t start = 0;
    while (start <= relative.size()) {
        const size_t slash = std::min(relative.find('/', start), relative.size());
        const std::string name = NameInFolder(path, relative.substr(start, slash - start));
        if (name.empty()) return false;
        path += name + (slash < relative.size() ? "/" : "");
        start = slash + 1;
    }
    return IsRegularFile(path);
}

// The catalogue's path in the cell's folder or one above it, absolute, and the cell's name
// relative to its folder; false when there is none.
bool FindCatalogue(const std::string& cellPath, std::string& cataloguePath, std::string& relativePath) {
    std::error_code failed;
    const fs::path cell = fs::absolute(fs::path(cellPath), failed).lexically_normal();
    if (failed) return false;
    fs::path folder = cell.parent_path();
    for (int level = 0; level <= kFoldersAboveCell; ++level) {
        for (const char* name : kCatalogueNames) {
            const fs::path candidate = folder / name;
            if (IsRegularFile(candidate.string())) {
                cataloguePath = candidate.string();
                relativePath = cell.lexically_relative(folder).generic_string();
                return true;
            }
        }
        if (folder == folder.root_path() || !folder.has_parent_path()) break;
        folder = folder.parent_path();
    }
    return false;
}

size_t ComponentCount(const std::string& relativePath) {
    return static_cast<size_t>(std::count(relativePath.begin(), relativePath.end(), '/')) + 1;
}

// The catalogue's folder as the cell's path shows it ("enc/ENC_ROOT/" for enc/ENC_ROOT/US5/X.000
// and US5/X.000); the absolute folder where the given path does not reach up to it.
std::string ShownFolder(const std::string& cellPath, const std::string& relativePath, const std::string& absolute) {
    std::string shown = cellPath;
    for (size_t k = ComponentCount(relativePath); k > 0; --k) {
        const size_t slash = shown.find_last_of('/');
        if (slash == std::string::npos) {
            if (k > 1) return fs::path(absolute).parent_path().string() + "/";
            return std::string();
        }
        shown.resize(slash);
    }
    return shown + "/";
}

// Reads the catalogue, says the listed files that are missing, and files them in the result.
std::unique_ptr<ReadCatalogue> ReadOnce(ReportChannel& channel, const std::string& shownPath,
                                        const std::string& shownFolder, BatchResult& result) {
    ExchangeCatalogue read;
    try {
        read = ReadExchangeCatalogue(shownPath, channel);
    } catch (const std::exception& error) {
        Say(channel, "[ERROR] Exchange set catalogue not used, its cells are read without CRC checks: %s\n",
            error.what());
        AddExchangeSetFile(result, shownPath, kExchangeCatalogueUnreadable);
        return nullptr;
    }
    auto catalogue = std::make_unique<ReadCatalogue>();
    catalogue->shownPath = shownPath;
    catalogue->folder = shownFolder;
    ++result.exchangeSets.catalogues;
    result.exchangeSets.listed += read.entries.size();
    for (const RefusedEntry& refused : read.refused) AddExchangeSetFile(result, refused.file, kExchangeFileRefused);
    for (const CatalogueEntry& entry : read.entries) {
        if (!ListedFileExists(shownFolder, entry.file)) {
            Say(channel, "[ERROR] Exchange set file listed in %s is missing: %s%s\n", shownPath.c_str(),
                shownFolder.c_str(), entry.file.c_str());
            AddExchangeSetFile(result, shownFolder + entry.file, kExchangeFileMissing);
        }
        catalogue->entries.emplace(CatalogueKey(entry.file), entry);
    }
    return catalogue;
}

// Checks one file of a cell (the cell itself or an update file) against its catalogue entry and
// adds it to the check: a file not listed is said and goes unchecked; one whose CRC differs, or
// cannot be computed, is said, and the check's `damaged` says why the cell is not converted.
void CheckFile(ReportChannel& channel, const ReadCatalogue& catalogue, const std::string& path,
               const std::string& relativePath, const std::string& cellPath, CellFilesCheck& check) {
    const auto entry = catalogue.entries.find(CatalogueKey(relativePath));
    if (entry == catalogue.entries.end()) {
        Say(channel, "[WARNING] Exchange set catalogue %s does not list %s; it is converted unchecked\n",
            catalogue.shownPath.c_str(), path.c_str());
        check.files.push_back({path, kExchangeFileNotListed});
        return;
    }
    if (!entry->second.crc) return;  // listed without CRC: nothing to check it against
    const std::string& listed = *entry->second.crc;
    std::string found;
    try {
        found = FileCrc32(path);
    } catch (const std::exception&) {
        found = "(unreadable)";
    }
    if (SameCrcText(listed, found)) {
        check.files.push_back({path, kExchangeFileChecked});
        return;
    }
    const std::string mismatch = "CRC " + found + " found, " + listed + " listed in " + catalogue.shownPath +
                                 ": the file is damaged";
    check.files.push_back({path, kExchangeFileDamaged});
    if (path == cellPath) {
        Say(channel, "[ERROR] %s: %s; not converted\n", path.c_str(), mismatch.c_str());
        check.damaged = mismatch;
    } else {
        Say(channel, "[ERROR] %s: %s; its cell %s is not converted\n", path.c_str(), mismatch.c_str(),
            cellPath.c_str());
        check.damaged = "update file " + path + ": " + mismatch;
    }
}

// The name of a file beside the cell relative to the catalogue's folder: the cell's folder part
// and the file's own name.
std::string BesideCell(const std::string& cellRelative, const std::string& path) {
    const size_t slash = cellRelative.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : cellRelative.substr(0, slash + 1);
    const size_t nameStart = path.find_last_of('/');
    return folder + (nameStart == std::string::npos ? path : path.substr(nameStart + 1));
}

}  // namespace

std::string CatalogueKey(const std::string& relativePath) { return Upper(relativePath); }

ExchangeSets::ExchangeSets(ReportChannel& channel, const std::vector<std::string>& chartFiles, BatchResult& result) {
    for (const std::string& cellPath : chartFiles) {
        std::string absolute;
        std::string relative;
        if (cells_.count(cellPath) != 0 || !FindCatalogue(cellPath, absolute, relative)) continue;
        auto known = catalogues_.find(absolute);
        if (known == catalogues_.end()) {
            const std::string folder = ShownFolder(cellPath, relative, absolute);
            const std::string shown = folder + fs::path(absolute).filename().string();
            known = catalogues_.emplace(absolute, ReadOnce(channel, shown, folder, result)).first;
        }
        if (known->second) cells_[cellPath] = CellPlace{known->second.get(), relative};
    }
}

const ReadCatalogue* ExchangeSets::CatalogueOf(const std::string& cellPath, std::string& relativePath) const {
    const auto cell = cells_.find(cellPath);
    if (cell == cells_.end()) return nullptr;
    relativePath = cell->second.relativePath;
    return cell->second.catalogue;
}

CellFilesCheck CheckCellFiles(ReportChannel& channel, const ExchangeSets& sets, const std::string& cellPath,
                              bool withUpdates) {
    CellFilesCheck check;
    std::string relative;
    const ReadCatalogue* catalogue = sets.CatalogueOf(cellPath, relative);
    if (catalogue == nullptr) return check;
    CheckFile(channel, *catalogue, cellPath, relative, cellPath, check);
    if (!withUpdates) return check;
    for (const std::string& update : ListUpdateFiles(cellPath).paths) {
        if (!check.damaged.empty()) break;  // the cell is not converted: its later files are not read
        CheckFile(channel, *catalogue, update, BesideCell(relative, update), cellPath, check);
    }
    return check;
}

void AddToResult(BatchResult& result, const CellFilesCheck& check) {
    for (const ExchangeSetFile& file : check.files) AddExchangeSetFile(result, file.path, file.status);
}

}  // namespace qorvel
