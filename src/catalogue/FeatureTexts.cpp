/*
 * Collects the file names that features carry in two text attributes and reads those files into
 * chart.textFiles. ReadTextFilesOf sends areas, lines and points in turn through AddNamesOf, which
 * asks TextReferencesOf for the names of each feature and keys a map by them. Reading starts only
 * once the map is complete, so a file that many features name is read once.
 */
#include "catalogue/FeatureTexts.h"

#include "catalogue/AttributeAccess.h"
#include "s57/RecordCodes.h"

#include <filesystem>

namespace qorvel {

namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Areas, lines and points, each by class code and then in load order: the order the writers visit.
template <class FeatureMap>
void AddNamesOf(const Chart& chart, const FeatureMap& features, std::map<std::string, TextFile>& files) {
    for (const auto& [objl, group] : features) {
        for (const Feature& feature : group) {
            if (feature.ruin == Instruction::kDelete) continue;
            for (TextReference& reference : TextReferencesOf(chart, feature)) {
                // emplace leaves an existing entry alone, so the first feature visited keeps its
                // number: when rcid 7 and then rcid 12 name one file, firstRcid stays 7.
                const auto [file, added] = files.emplace(std::move(reference.fileName), TextFile{});
                if (added) file->second.firstRcid = feature.rcid;
            }
        }
    }
}

}  // namespace

std::vector<TextReference> TextReferencesOf(const Chart& chart, const Feature& feature) {
    std::vector<TextReference> references;
    std::string latin = Trimmed(GetAttributeValue(chart, feature, "TXTDSC"));
    if (!latin.empty()) references.push_back({"TXTDSC", std::move(latin)});
    std::string national = Trimmed(GetNationalAttributeValue(chart, feature, "NTXTDS"));
    if (!national.empty()) references.push_back({"NTXTDS", std::move(national)});
    return references;
}

void ReadTextFilesOf(Chart& chart, const std::string& cellPath) {
    std::map<std::string, TextFile> files;
    AddNamesOf(chart, chart.records.areaFeatures, files);
    AddNamesOf(chart, chart.records.lineFeatures, files);
    AddNamesOf(chart, chart.records.pointFeatures, files);
    const std::string folder = std::filesystem::path(cellPath).parent_path().string();
    for (auto& [name, file] : files) {
        // The assignment below replaces the whole entry, so the number is set aside and put back.
        const int32_t firstRcid = file.firstRcid;
        // A bare cell name such as "A.000" has an empty parent path, which stands for the current
        // folder.
        file = ReadTextFileIn(folder.empty() ? "." : folder, name);
        file.firstRcid = firstRcid;
    }
    chart.textFiles = std::move(files);
}

}  // namespace qorvel
