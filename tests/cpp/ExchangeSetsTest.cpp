/*
 * Tests how a cell file is matched to an exchange catalogue in a folder above it and checked
 * against the CRC listed there. Each test writes a small cell and a CATALOG.031 into a temporary
 * folder, builds ExchangeSets from the cell paths, then passes that object to CheckCellFiles. The
 * catalogue must be on disk before ExchangeSets is built. Outcomes are read from three places: the
 * returned check, the counts in BatchResult and the lines the report recorded.
 */
#include "batch/ExchangeSets.h"

#include "ExchangeCatalogueBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using testing::ExchangeCatalogueBuilder;
using testing::ListedFile;
using testing::TempDir;

// Binary mode keeps the bytes as given, so a CRC taken from the same string holds for the file.
// The temporary stream closes at the end of its statement, so the file is complete on return.
std::string WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

std::string CrcOf(const std::string& bytes) {
    // Eight hex digits and the terminating null; the format pads with zeros, so a small CRC keeps
    // its full width.
    char text[9];
    std::snprintf(text, sizeof text, "%08lX",
                  crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    return text;
}

// Counts lines, not occurrences: a line holding the words twice adds one.
size_t LinesHolding(const RecordingReport& report, const std::string& words) {
    size_t count = 0;
    for (const RecordedLine& line : report.Lines()) count += line.text.find(words) != std::string::npos;
    return count;
}

// Where a catalogue lies above the cell, in folders: the cell's own folder is 0.
struct CatalogueDepthCase {
    int foldersAbove;
    bool found;
};

class CatalogueDepth : public ::testing::TestWithParam<CatalogueDepthCase> {};

TEST_P(CatalogueDepth, IsFoundUpToFourFoldersAboveTheCell) {
    TempDir root("qorvel-sets");
    fs::path folder = root.Path() / "ENC_ROOT";
    std::string relative = "CELL.000";
    // Each pass puts a new folder in front: two passes give F1/F0/CELL.000.
    for (int k = 0; k < GetParam().foldersAbove; ++k) relative = "F" + std::to_string(k) + "/" + relative;
    const std::string cell = WriteFile(folder / relative, "cell bytes");
    std::string listed = relative;
    for (char& c : listed) c = c == '/' ? '\\' : c;
    // The catalogue stays in ENC_ROOT and lists the cell with its right CRC at every depth, so
    // only the distance can make a case fail to find it.
    WriteFile(folder / "CATALOG.031",
              ExchangeCatalogueBuilder().Entry(ListedFile{listed, "BIN", CrcOf("cell bytes"), {}, ""}).Bytes());
    RecordingReport report;
    BatchResult result;
    const ExchangeSets sets(report, {cell}, result);
    const CellFilesCheck check = CheckCellFiles(report, sets, cell, false);

    EXPECT_EQ(result.exchangeSets.catalogues, GetParam().found ? 1u : 0u);
    // Asserted, since files[0] is read below.
    ASSERT_EQ(check.files.size(), GetParam().found ? 1u : 0u);
    if (GetParam().found) {
        EXPECT_EQ(check.files[0].status, kExchangeFileChecked);
    }
    EXPECT_TRUE(check.damaged.empty());
}

// Depths 4 and 5 lie on either side of the limit.
INSTANTIATE_TEST_SUITE_P(ExchangeSets, CatalogueDepth,
                         ::testing::Values(CatalogueDepthCase{0, true}, CatalogueDepthCase{4, true},
                                           CatalogueDepthCase{5, false}));

// A cell's bytes against the catalogue's entry for it.
struct CellCheckCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    bool listed;
    std::string listedCrc;
    const char* status;
    bool damaged;
    std::string line;  // words of the one line said, or empty: none
};

class CellCheck : public ::testing::TestWithParam<CellCheckCase> {};

TEST_P(CellCheck, GivesTheStatusAndOneLine) {
    const CellCheckCase& c = GetParam();
    TempDir root("qorvel-sets");
    const std::string cell = WriteFile(root.Path() / "ENC_ROOT" / "A" / "A.000", "cell bytes");
    ExchangeCatalogueBuilder catalogue;
    catalogue.Entry(ListedFile{"OTHER.TXT", "TXT", "", {}, ""});  // missing: named once, not per cell
    if (c.listed) catalogue.Entry(ListedFile{"a\\a.000", "BIN", c.listedCrc, {}, ""});  // case as Windows wrote it
    WriteFile(root.Path() / "ENC_ROOT" / "CATALOG.031", catalogue.Bytes());
    RecordingReport report;
    BatchResult result;
    // The same cell is given twice, yet the missing file must still be reported and counted once.
    const ExchangeSets sets(report, {cell, cell}, result);
    const CellFilesCheck check = CheckCellFiles(report, sets, cell, true);

    ASSERT_EQ(check.files.size(), 1u);
    EXPECT_EQ(check.files[0].status, c.status);
    EXPECT_EQ(!check.damaged.empty(), c.damaged);
    EXPECT_EQ(LinesHolding(report, "is missing: "), 1u);
    if (!c.line.empty()) {
        EXPECT_EQ(LinesHolding(report, c.line), 1u);
    }
    // The missing-file line is there in every case; a case with words of its own adds the second.
    EXPECT_EQ(report.Lines().size(), c.line.empty() ? 1u : 2u);
    EXPECT_EQ(result.exchangeSets.missing, 1u);
}

std::string Lower(std::string text) {
    // Without the cast to unsigned char, a negative char would be undefined behaviour in tolower.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    ExchangeSets, CellCheck,
    ::testing::Values(
        CellCheckCase{"Matching", true, CrcOf("cell bytes"), kExchangeFileChecked, false, ""},
        CellCheckCase{"MatchingInLowerCase", true, Lower(CrcOf("cell bytes")), kExchangeFileChecked, false, ""},
        CellCheckCase{"Differing", true, "0BADF00D", kExchangeFileDamaged, true,
                      "CRC " + CrcOf("cell bytes") + " found, 0BADF00D listed in "},
        CellCheckCase{"NotListed", false, "", kExchangeFileNotListed, false, "does not list "}),
    [](const ::testing::TestParamInfo<CellCheckCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qorvel
