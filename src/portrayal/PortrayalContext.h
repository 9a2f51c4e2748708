// What the rules of one chart share beyond a single feature, computed once from the chart.
#pragma once

#include "portrayal/DepthAreas.h"
#include "s57/Chart.h"

#include <map>
#include <string>
#include <vector>

namespace qorvel {

class PortrayalContext {
public:
    // A context without floating aids: what a feature outside any chart sees.
    PortrayalContext() = default;
    // Reads the positions of the chart's floating aids, its depth areas and its lights; the chart's
    // set-up must have given its points their positions and framed its edges.
    explicit PortrayalContext(const Chart& chart);

    // Some floating aid of the chart, not deleted, stands at exactly (x, y).
    bool HasFloatingAidAt(double x, double y) const;

    // The chart's depth areas and what borders them.
    const DepthAreas& Depths() const { return depths_; }

    // The description of the light with this record id; empty for one that has none.
    std::string LightDescriptionOf(int32_t rcid) const;

private:
    std::vector<Point2> floatingAids_;
    DepthAreas depths_;
    std::map<int32_t, std::string> lightDescriptions_;
};

}  // namespace qorvel
