// The code-to-acronym catalogue of a resource folder, read once and checked before a batch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace qorvel {

// The two maps a chart takes its class and attribute acronyms from.
struct CodeNames {
    std::map<int32_t, std::string> objectClasses;
    std::map<int32_t, std::string> attributes;
};

// A resource folder's catalogue and what is wrong with it: problem is empty when both files
// are readable regular files of well-formed lines that give every class and attribute the
// rules use; otherwise it names the first faulty file and its fault ("<path>: <fault>", or
// "<path> line <n>: <fault>"), and the maps hold whatever could be read.
struct CheckedCatalogue {
    CodeNames names;
    std::string problem;
};

// The catalogue file paths of a folder, given with or without a trailing separator.
std::filesystem::path ObjectClassCataloguePath(const std::string& resourceFolder);
std::filesystem::path AttributeCataloguePath(const std::string& resourceFolder);

// Reads and checks both catalogue files of the folder; never throws for what the files hold.
CheckedCatalogue LoadCheckedCatalogue(const std::string& resourceFolder);

}  // namespace qorvel
