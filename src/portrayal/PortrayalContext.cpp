/*
 * Collects in the constructor what rules need to know about the chart around a feature: where
 * floating aids stand, its depth areas and its light descriptions. The lookups afterwards only
 * read these stores.
 */
#include "portrayal/PortrayalContext.h"

#include "portrayal/LightDescription.h"
#include "portrayal/RuleTable.h"
#include "s57/RecordCodes.h"

#include <algorithm>

namespace qorvel {

namespace {

const ClassSet kFloatingAidClasses = {"LITFLT", "LITVES", "BOYCAR", "BOYINB", "BOYISD", "BOYLAT", "BOYSAW", "BOYSPP"};

}  // namespace

PortrayalContext::PortrayalContext(const Chart& chart)
    : depths_(chart), lightDescriptions_(DescribeChartLights(chart)) {
    for (const auto& [objl, group] : chart.records.pointFeatures) {
        const auto name = chart.objectClassNames.find(objl);
        // An object code the chart's catalogue does not name is skipped, as is any class outside
        // the set, so neither can make a topmark count as floating.
        if (name == chart.objectClassNames.end() || !kFloatingAidClasses.Contains(name->second)) continue;
        for (const PointFeature& aid : group) {
            if (aid.ruin != Instruction::kDelete) floatingAids_.push_back({aid.x, aid.y});
        }
    }
}

bool PortrayalContext::HasFloatingAidAt(double x, double y) const {
    // Exact equality: a topmark belongs to the aid that shares its node's position.
    return std::any_of(floatingAids_.begin(), floatingAids_.end(),
                       [&](const Point2& aid) { return aid.x == x && aid.y == y; });
}

std::string PortrayalContext::LightDescriptionOf(int32_t rcid) const {
    const auto found = lightDescriptions_.find(rcid);
    return found == lightDescriptions_.end() ? std::string() : found->second;
}

}  // namespace qorvel
