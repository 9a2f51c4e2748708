#include "s57/Chart.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace qorvel {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using CatalogueFile = std::unique_ptr<std::FILE, FileCloser>;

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

void LoadCatalogueFile(const std::string& path, std::map<int32_t, std::string>& names) {
    CatalogueFile file(std::fopen(path.c_str(), "r"));
    if (!file) return;
    char piece[1024];
    if (std::fgets(piece, sizeof piece, file.get()) == nullptr) return;  // header
    while (std::fgets(piece, sizeof piece, file.get()) != nullptr) {
        const std::string line(piece);
        const int32_t code = static_cast<int32_t>(std::strtol(line.c_str(), nullptr, 10));
        names[code] = AcronymOf(line);
    }
}

}  // namespace

void Chart::LoadCodeNameSystem(const std::string& resourceFolder) {
    // The folder text must end with a separator: names are appended to it as they are.
    LoadCatalogueFile(resourceFolder + "s57objectclasses.csv", objectClassNames);
    LoadCatalogueFile(resourceFolder + "s57attributes.csv", attributeNames);
}

}  // namespace qorvel
