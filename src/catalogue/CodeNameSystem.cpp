#include "catalogue/Catalogue.h"
#include "catalogue/RuleAcronyms.h"
#include "s57/Chart.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qorvel {

namespace fs = std::filesystem;

namespace {

// Lines are read in pieces of at most this many bytes less one; a longer line falls apart
// into several pieces, each taken for a line of its own.
constexpr size_t kPieceSize = 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using CatalogueFile = std::unique_ptr<std::FILE, FileCloser>;

// One catalogue file as read: the fault that kept it from being read, or its lines (header
// first, each with its line ending).
struct CatalogueText {
    std::string fault;
    std::vector<std::string> lines;
};

// Only a regular file is opened: opening a FIFO would wait for a writer that never comes.
CatalogueText ReadCatalogueText(const fs::path& path) {
    CatalogueText text;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        text.fault = std::string("cannot be read (") + std::strerror(errno) + ")";
        return text;
    }
    if (!S_ISREG(info.st_mode)) {
        text.fault = "not a regular file";
        return text;
    }
    CatalogueFile file(std::fopen(path.c_str(), "r"));
    if (!file) {
        text.fault = std::string("cannot be read (") + std::strerror(errno) + ")";
        return text;
    }
    char piece[kPieceSize];
    while (std::fgets(piece, sizeof piece, file.get()) != nullptr) text.lines.emplace_back(piece);
    if (std::ferror(file.get()) != 0) text.fault = "cannot be read (read error)";
    return text;
}

std::string UpToComma(const std::string& line, size_t start) {
    if (start >= line.size()) return std::string();
    const size_t comma = line.find(',', start);
    return line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
}

// Column 3 of a catalogue line; column 2 may be quoted and hold commas.
std::string AcronymOf(const std::string& line) {
    const size_t openQuote = line.find('"');
    if (openQuote == std::string::npos) {
        const size_t first = line.find(',');
        const size_t second = first == std::string::npos ? first : line.find(',', first + 1);
        return second == std::string::npos ? std::string() : UpToComma(line, second + 1);
    }
    const size_t closeQuote = line.find('"', openQuote + 1);
    return closeQuote == std::string::npos ? std::string() : UpToComma(line, closeQuote + 2);
}

// Every line after the header, keyed by its leading number (none reads as 0); a later line
// of the same code wins.
void FillNames(const CatalogueText& text, std::map<int32_t, std::string>& names) {
    for (size_t i = 1; i < text.lines.size(); ++i) {
        const std::string& line = text.lines[i];
        names[static_cast<int32_t>(std::strtol(line.c_str(), nullptr, 10))] = AcronymOf(line);
    }
}

bool IsCutShort(const std::string& piece) { return piece.size() == kPieceSize - 1 && piece.back() != '\n'; }

bool IsBlank(const std::string& line) {
    return line.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The header's first column is Code, quoted or not.
bool IsHeaderLine(const std::string& line) {
    std::string first = UpToComma(line, 0);
    first.erase(std::remove(first.begin(), first.end(), '"'), first.end());
    return first == "Code";
}

bool IsPrintable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c < '\x7f'; });
}

// A decimal code that fits 32 bits, a comma, a name and an acronym of printable characters
// (a line ending in it means the acronym was the last column). The acronym may be empty: the
// catalogues carry remarks as lines of code 0 with nothing after the name.
bool IsCatalogueLine(const std::string& line) {
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits == 0 || digits > 9 || digits >= line.size() || line[digits] != ',') return false;
    return IsPrintable(AcronymOf(line));
}

// What is wrong with the lines of a file that could be read, as the text that follows its
// path; empty when nothing is.
std::string LineFault(const CatalogueText& text) {
    if (text.lines.empty()) return ": empty";
    size_t entries = 0;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        const std::string& line = text.lines[i];
        const std::string where = " line " + std::to_string(i + 1) + ": ";
        if (IsCutShort(line)) return where + "longer than " + std::to_string(kPieceSize - 1) + " bytes";
        if (i == 0) {
            if (!IsHeaderLine(line)) return where + "not a header line (Code,...)";
            continue;
        }
        if (IsBlank(line)) continue;
        if (!IsCatalogueLine(line)) return where + "not a catalogue line (code,name,acronym,...)";
        ++entries;
    }
    return entries == 0 ? ": no entries after the header line" : std::string();
}

// The acronyms the rules need and the map does not give, as the text that follows the path.
std::string MissingFault(const std::map<int32_t, std::string>& names, const std::vector<std::string>& needed,
                         const char* what) {
    std::set<std::string> given;
    for (const auto& entry : names) given.insert(entry.second);
    std::vector<std::string> missing;
    for (const std::string& acronym : needed) {
        if (given.count(acronym) == 0) missing.push_back(acronym);
    }
    if (missing.empty()) return std::string();
    constexpr size_t kShown = 5;
    std::string fault = ": lacks " + std::to_string(missing.size()) + " of the " + what + " that the rules use: ";
    for (size_t i = 0; i < missing.size() && i < kShown; ++i) fault += (i == 0 ? "" : ", ") + missing[i];
    if (missing.size() > kShown) fault += " and " + std::to_string(missing.size() - kShown) + " more";
    return fault;
}

// Reads one file into names and gives its fault ("" when whole).
std::string LoadCheckedFile(const fs::path& path, const std::vector<std::string>& needed, const char* what,
                            std::map<int32_t, std::string>& names) {
    const CatalogueText text = ReadCatalogueText(path);
    if (!text.fault.empty()) return path.string() + ": " + text.fault;
    FillNames(text, names);
    std::string fault = LineFault(text);
    if (fault.empty()) fault = MissingFault(names, needed, what);
    return fault.empty() ? fault : path.string() + fault;
}

}  // namespace

fs::path ObjectClassCataloguePath(const std::string& resourceFolder) {
    return fs::path(resourceFolder) / "s57objectclasses.csv";
}

fs::path AttributeCataloguePath(const std::string& resourceFolder) {
    return fs::path(resourceFolder) / "s57attributes.csv";
}

CheckedCatalogue LoadCheckedCatalogue(const std::string& resourceFolder) {
    CheckedCatalogue catalogue;
    const std::string classFault = LoadCheckedFile(ObjectClassCataloguePath(resourceFolder),
                                                   ObjectClassesTheRulesName(), "object classes",
                                                   catalogue.names.objectClasses);
    const std::string attributeFault = LoadCheckedFile(AttributeCataloguePath(resourceFolder),
                                                       AttributesTheRulesName(), "attributes",
                                                       catalogue.names.attributes);
    catalogue.problem = classFault.empty() ? attributeFault : classFault;
    return catalogue;
}

void Chart::LoadCodeNameSystem(const std::string& resourceFolder) {
    // Unchecked: a file that cannot be read leaves its map as it was.
    for (const auto& [path, names] : {std::make_pair(ObjectClassCataloguePath(resourceFolder), &objectClassNames),
                                      std::make_pair(AttributeCataloguePath(resourceFolder), &attributeNames)}) {
        const CatalogueText text = ReadCatalogueText(path);
        if (text.fault.empty()) FillNames(text, *names);
    }
}

}  // namespace qorvel
