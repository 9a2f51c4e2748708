// How update files are named: CELL.001 to CELL.999 lie beside the base cell CELL.000 they
// update, the number in three digits in place of the base cell's extension. The one place that
// says which file belongs to which cell.
#pragma once

#include <optional>
#include <string>

namespace qorvel {

// The last number an update file's name can carry.
constexpr int kHighestUpdateNumber = 999;

// The update number of the file the path names (CELL.001 gives 1, cell.042 gives 42): its
// extension is three digits other than 000. None for a base cell (.000) and any other name,
// .0001 or .00a among them; a dot in a folder's name is not an extension.
std::optional<int> UpdateFileNumber(const std::string& path);

// The base cell beside the update file the path names (folder/CELL.000 for folder/CELL.001);
// any other path as it is.
std::string BaseCellPath(const std::string& path);

// The update file `number` (1 to kHighestUpdateNumber) beside the base cell the path names:
// folder/CELL.000 and 2 give folder/CELL.002; a name without extension takes one.
std::string UpdateFilePath(const std::string& basePath, int number);

}  // namespace qorvel
