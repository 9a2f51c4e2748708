// What the fuzz targets do with a loaded chart: set it up, then read what the writers read
// of its features.
#pragma once

#include "catalogue/AttributeAccess.h"
#include "s57/Chart.h"

#include <cstddef>

namespace qorvel::fuzzing {

inline void ExerciseChart(Chart& chart) {
    chart.SetupFeatures();
    for (auto& [objl, group] : chart.records.pointFeatures) {
        for (PointFeature& point : group) {
            point.ResolvePosition(chart.records.isolatedNodes, chart.records.connectedNodes);
            GetAttributeValue(chart, point, "OBJNAM");
            GetNationalAttributeValue(chart, point, "NOBJNM");
        }
    }
    for (auto& [objl, group] : chart.records.lineFeatures) {
        for (const LineFeature& line : group) {
            for (size_t k = 0; k < line.spatialIds.size(); ++k) line.GetEdgePoints(k, chart.records.edges);
        }
    }
}

}  // namespace qorvel::fuzzing
