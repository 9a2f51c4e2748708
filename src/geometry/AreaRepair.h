// Areas whose boundary meets itself, made valid before an overlay reads them: an overlay of an
// invalid area has no defined result, and GEOS's retries on one can cost minutes per tile.
#pragma once

#include <ogr_geometry.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qorvel {

// How often the segments of an area's rings meet, counting every pair of segments that are
// not neighbours in one ring and touch or cross, up to a limit.
struct BoundaryMeetings {
    size_t count = 0;
    // False when counting stopped early: more than the limit found, or more segment pairs
    // to compare than the budget allows (many long segments side by side).
    bool complete = true;
};

// Counts with a sweep from west to east, comparing the segments whose longitudes overlap;
// stops after `limit` meetings or `pairBudget` comparisons, so that its cost is bounded
// whatever the area holds.
BoundaryMeetings CountBoundaryMeetings(const OGRPolygon& polygon, size_t limit, uint64_t pairBudget);

// An area as an overlay may read it.
struct ValidArea {
    // The polygon itself when it is valid, its valid form (polygons only) when it was made
    // valid; null when the area is left out.
    const OGRGeometry* geometry = nullptr;
    std::unique_ptr<OGRGeometry> mended;
    // Why the area is left out; empty otherwise.
    std::string leftOut;
};

// A valid polygon is taken as it is, unchanged. An invalid one is made valid by GEOS (shells
// joined, holes cut out) when its boundary meets itself at most a thousand times; one tangled
// more than that, or one GEOS cannot mend, is left out. The polygon must outlive the result.
ValidArea MakeAreaValid(const OGRPolygon& polygon);

}  // namespace qorvel
