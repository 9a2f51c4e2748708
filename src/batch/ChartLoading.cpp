#include "batch/ChartLoading.h"

#include "catalogue/FeatureTexts.h"
#include "s57/Updates.h"

namespace qorvel {

namespace {

// Applies the update files beside the cell, saying which were applied, and adds their names to
// `applied`. A cancelling update leaves the chart at edition 0, which the registry takes as the
// cell's withdrawal.
void ApplyUpdatesTo(ReportChannel& channel, Chart& chart, const std::string& path, std::vector<std::string>& applied) {
    const UpdateResult updates = ApplyUpdatesBeside(chart, path, channel);
    if (updates.applied.empty()) return;
    std::string names;
    for (const std::string& name : updates.applied) names += (names.empty() ? "" : ", ") + name;
    Say(channel, "[DEBUG] Updates applied: %s\n", names.c_str());
    applied.insert(applied.end(), updates.applied.begin(), updates.applied.end());
    if (updates.cancelled) chart.dsid.edtn = "0";
}

}  // namespace

bool LoadChart(ReportChannel& channel, Chart& chart, const std::string& path, const CodeNames& catalogue,
               const BatchOptions& options, std::vector<std::string>& updatesApplied) {
    Say(channel, "[DEBUG] LoadCodeNameSystem...\n");
    chart.objectClassNames = catalogue.objectClasses;
    chart.attributeNames = catalogue.attributes;
    Say(channel, "[DEBUG] S57Load...\n");
    chart.S57Load(path);  // a partial load that has its DSID still goes through every step
    if (!chart.dsidLoaded) {
        Say(channel, "[ERROR] Chart file holds no data set identification (DSID), nothing written: %s\n", path.c_str());
        return false;
    }
    if (options.applyUpdates) ApplyUpdatesTo(channel, chart, path, updatesApplied);
    Say(channel, "[DEBUG] SetupFeatures...\n");
    chart.SetupFeatures();
    ReadTextFilesOf(chart, path);
    chart.level = 10;
    Say(channel, "[DEBUG] Chart level\n");
    return true;
}

}  // namespace qorvel
