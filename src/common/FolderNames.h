// Names matched as exchange sets written on systems that do not tell case apart mean them.
#pragma once

#include <string>
#include <vector>

namespace qorvel {

// The two texts equal when ASCII letters are compared without regard to case.
bool SameIgnoringAsciiCase(const std::string& a, const std::string& b);

// The entries of the folder named so, whatever their case: the exact spelling first, then the
// others in name order, so that the choice does not hang on the folder's listing order. Empty
// when the folder holds none or cannot be listed.
std::vector<std::string> NamesInFolder(const std::string& folder, const std::string& name);

}  // namespace qorvel
