// GDAL's and GEOS's complaints silenced for a scope, on this thread: for work whose outcome is said
// by its caller, once (an area made valid, a feature cut made valid). GDAL keeps a thread's handlers
// apart from another's, so every thread that needs the quiet makes its own.
#pragma once

#include <cpl_error.h>

namespace qorvel {

class QuietGdalErrors {
public:
    QuietGdalErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGdalErrors() { CPLPopErrorHandler(); }
    QuietGdalErrors(const QuietGdalErrors&) = delete;
    QuietGdalErrors& operator=(const QuietGdalErrors&) = delete;
};

}  // namespace qorvel
