// The text files a feature names in its TXTDSC (Latin text) and NTXTDS (national text)
// attributes, and the chart's named files read from beside its cell.
#pragma once

#include "s57/Chart.h"

#include <string>
#include <vector>

namespace qorvel {

struct TextReference {
    // "TXTDSC" or "NTXTDS".
    const char* attribute;
    // The file name as the attribute gives it, in UTF-8, without surrounding blanks.
    std::string fileName;
};

// The files the feature names, TXTDSC first; an attribute that is absent or blank names none.
std::vector<TextReference> TextReferencesOf(const Chart& chart, const Feature& feature);

// Reads every file that a feature of the chart (deleted ones aside) names into chart.textFiles,
// each once, from the folder of the cell at `cellPath`.
void ReadTextFilesOf(Chart& chart, const std::string& cellPath);

}  // namespace qorvel
