#include "s57/UpdateFileNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qorvel {
namespace {

// A path, the update number its name carries (none: no update file) and the base cell it stands for.
struct NamingCase {
    const char* path;
    std::optional<int> number;
    const char* baseCell;
};

const NamingCase kNamingCases[] = {
    {"CELL.001", 1, "CELL.000"},
    {"enc/US5BOSDC/US5BOSDC.042", 42, "enc/US5BOSDC/US5BOSDC.000"},
    {"CELL.999", 999, "CELL.000"},
    {"cell.007", 7, "cell.000"},                        // the name's case is kept
    {"enc\\CELL.003", 3, "enc\\CELL.000"},              // a backslash separates folders too
    {"charts.v2/CELL.002", 2, "charts.v2/CELL.000"},    // a dot in a folder's name
    {"CELL.000", std::nullopt, "CELL.000"},             // the base cell itself
    {"CELL.0001", std::nullopt, "CELL.0001"},           // four digits
    {"CELL.01", std::nullopt, "CELL.01"},               // two digits
    {"CELL.00a", std::nullopt, "CELL.00a"},
    {"CELL.00A", std::nullopt, "CELL.00A"},
    {"CELL.-01", std::nullopt, "CELL.-01"},
    {"CELL", std::nullopt, "CELL"},                     // no extension
    {"charts.001/CELL", std::nullopt, "charts.001/CELL"},  // the folder's extension is not the file's
    {"CELL.001/", std::nullopt, "CELL.001/"},           // a folder, no file named
    {"", std::nullopt, ""},
};

TEST(UpdateFileNames, AnUpdateFileIsNamedByThreeDigitsBesideItsBaseCell) {
    for (const NamingCase& naming : kNamingCases) {
        EXPECT_EQ(UpdateFileNumber(naming.path), naming.number) << naming.path;
        EXPECT_EQ(BaseCellPath(naming.path), naming.baseCell) << naming.path;
    }
}

// A base cell, an update number and the update file's path.
struct UpdatePathCase {
    const char* basePath;
    int number;
    const char* updatePath;
};

const UpdatePathCase kUpdatePathCases[] = {
    {"CELL.000", 1, "CELL.001"},
    {"enc/US5BOSDC/US5BOSDC.000", 42, "enc/US5BOSDC/US5BOSDC.042"},
    {"cell.000", kHighestUpdateNumber, "cell.999"},
    {"charts.v2/CELL.000", 2, "charts.v2/CELL.002"},
    {"charts.v2/CELL", 3, "charts.v2/CELL.003"},  // a name without extension takes one
};

TEST(UpdateFileNames, AnUpdateFileIsNamedAfterItsBaseCell) {
    for (const UpdatePathCase& update : kUpdatePathCases) {
        EXPECT_EQ(UpdateFilePath(update.basePath, update.number), update.updatePath) << update.basePath;
        EXPECT_EQ(UpdateFileNumber(update.updatePath), update.number) << update.updatePath;
    }
}

}  // namespace
}  // namespace qorvel
