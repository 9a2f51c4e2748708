// Features with attributes given by acronym, for the portrayal rule tests.
#pragma once

#include "portrayal/PortrayalContext.h"
#include "portrayal/RuleTable.h"
#include "s57/Chart.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qorvel::testing {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// A chart whose catalogue names every acronym a test uses, and features made on it.
class RuleBench {
public:
    template <class F = PointFeature>
    F Make(const Attributes& attributes) {
        F feature;
        for (const auto& [acronym, value] : attributes) feature.attributes.push_back({CodeOf(acronym), value});
        return feature;
    }
    // The input of a feature on the chart as it stands: the shared context is read afresh
    // from the chart, as a chart's set-up reads it once before any rule runs.
    RuleInput Input(const Feature& feature) {
        context = PortrayalContext(chart);
        return RuleInput{chart, feature, context};
    }

    Chart chart;
    PortrayalContext context;

private:
    int32_t CodeOf(const std::string& acronym) {
        for (const auto& [code, name] : chart.attributeNames) {
            if (name == acronym) return code;
        }
        const int32_t code = static_cast<int32_t>(chart.attributeNames.size()) + 1;
        chart.attributeNames[code] = acronym;
        return code;
    }
};

template <class T>
struct RuleCase {
    const char* acronym;
    Attributes attributes;
    T expected;
};

}  // namespace qorvel::testing
