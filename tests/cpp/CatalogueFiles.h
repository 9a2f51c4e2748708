// Catalogue files for tests: the entries a test cares about under their own codes, and every
// other class and attribute the rules use under spare codes, so that the catalogue is whole.
#pragma once

#include "catalogue/RuleAcronyms.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qorvel::testing {

using CatalogueEntries = std::vector<std::pair<int32_t, std::string>>;

// Codes from here on are given to no class or attribute of the test cells.
constexpr int32_t kFirstSpareCode = 30000;

// A catalogue file's text: the header, the given entries, then each needed acronym not given.
inline std::string WholeCatalogueText(const std::string& header, const CatalogueEntries& entries,
                                      const std::vector<std::string>& needed) {
    std::string text = header + "\n";
    std::set<std::string> given;
    for (const auto& [code, acronym] : entries) {
        text += std::to_string(code) + ",Entry of the test," + acronym + ",\n";
        given.insert(acronym);
    }
    int32_t spare = kFirstSpareCode;
    for (const std::string& acronym : needed) {
        if (given.count(acronym) == 0) text += std::to_string(spare++) + ",Spare," + acronym + ",\n";
    }
    return text;
}

inline std::string WholeObjectClassText(const CatalogueEntries& entries = {}) {
    return WholeCatalogueText("Code,ObjectClass,Acronym,Primitives", entries, ObjectClassesTheRulesName());
}

inline std::string WholeAttributeText(const CatalogueEntries& entries = {}) {
    return WholeCatalogueText("Code,Attribute,Acronym,Attributetype", entries, AttributesTheRulesName());
}

// Writes both catalogue files into the folder.
inline void WriteWholeCatalogue(const std::filesystem::path& folder, const CatalogueEntries& classes,
                                const CatalogueEntries& attributes) {
    std::ofstream(folder / "s57objectclasses.csv") << WholeObjectClassText(classes);
    std::ofstream(folder / "s57attributes.csv") << WholeAttributeText(attributes);
}

}  // namespace qorvel::testing
