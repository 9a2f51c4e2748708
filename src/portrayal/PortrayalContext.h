// What the rules of one chart share beyond a single feature, computed once from the chart.
#pragma once

#include "s57/Chart.h"

#include <vector>

namespace qorvel {

class PortrayalContext {
public:
    // A context without floating aids: what a feature outside any chart sees.
    PortrayalContext() = default;
    // Reads the positions of the chart's floating aids; the chart's set-up must have given
    // its points their positions.
    explicit PortrayalContext(const Chart& chart);

    // Some floating aid of the chart, not deleted, stands at exactly (x, y).
    bool HasFloatingAidAt(double x, double y) const;

private:
    std::vector<Point2> floatingAids_;
};

}  // namespace qorvel
