// The real cells of the shared data folder and GDAL's reader of them, for comparison tests.
#pragma once

#include "TestSupport.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qorvel::testing {

namespace fs = std::filesystem;

inline fs::path SharedCells() {
    const char* overridden = std::getenv("QORVEL_SHARED_ENC");
    return overridden != nullptr ? fs::path(overridden) : fs::path(QORVEL_SHARED_ENC);
}

inline std::vector<fs::path> CellsWithExtension(const std::string& extension) {
    std::vector<fs::path> cells;
    if (!fs::is_directory(SharedCells())) return cells;
    for (const auto& entry : fs::recursive_directory_iterator(SharedCells())) {
        if (entry.is_regular_file() && entry.path().extension() == extension) cells.push_back(entry.path());
    }
    std::sort(cells.begin(), cells.end());
    return cells;
}

inline std::string CatalogueFolder() {
    const char* found = CPLFindFile("gdal", "s57objectclasses.csv");
    return found == nullptr ? std::string() : fs::path(found).parent_path().string() + "/";
}

// GDAL's reading of a cell; with applyUpdates, of the cell with its update files applied.
struct GdalDataset {
    explicit GdalDataset(const fs::path& cell, bool applyUpdates = false) {
        GDALAllRegister();
        const char* options[] = {applyUpdates ? "UPDATES=APPLY" : "UPDATES=IGNORE", "SPLIT_MULTIPOINT=ON", "ADD_SOUNDG_DEPTH=ON",
                                 "RETURN_PRIMITIVES=OFF", nullptr};
        ReportCollector quiet;
        dataset.reset(GDALDataset::Open(cell.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, options));
    }
    std::unique_ptr<GDALDataset> dataset;
};

// Skips when the shared cells or GDAL's catalogue files are not at hand.
class RealCells : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(SharedCells())) GTEST_SKIP() << "no shared cells at " << SharedCells();
        catalogue = CatalogueFolder();
        if (catalogue.empty()) GTEST_SKIP() << "GDAL's s57objectclasses.csv not found";
    }
    std::string catalogue;
};

}  // namespace qorvel::testing
