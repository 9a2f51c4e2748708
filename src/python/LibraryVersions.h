// The versions of the libraries the core was built with and those it runs with, which may differ
// when a library was upgraded since the build.
#pragma once

#include <string>
#include <vector>

namespace qorvel {

struct LibraryVersion {
    std::string library;  // "GDAL", "SQLite", "SpatiaLite", "PostgreSQL client (libpq)"
    std::string built;    // as the headers said at build time; empty where they say none
    std::string running;  // as the loaded library says
};

// GDAL, SQLite, SpatiaLite and libpq, in that order.
std::vector<LibraryVersion> LibraryVersions();

}  // namespace qorvel
