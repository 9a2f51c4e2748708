#include "tables/ChartVersion.h"

#include "s57/Chart.h"
#include "s57/DataSet.h"

namespace qorvel {

std::optional<int32_t> WholeNumber(const std::string& text) {
    // Nine digits always fit an int32_t; a longer text is no edition a producer issues.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

ChartVersion VersionOf(const DSID& dsid) {
    return {WholeNumber(dsid.edtn), WholeNumber(dsid.updn), dsid.isdt, dsid.uadt};
}

std::optional<int32_t> UsageBand(int32_t intu) {
    if (intu < 1 || intu > 6) return std::nullopt;
    return intu;
}

ChartFacts FactsOf(const Chart& chart) {
    return {chart.dspm.cscl, chart.level, UsageBand(chart.dsid.intu), VersionOf(chart.dsid)};
}

ChartAction ActionFor(const ChartVersion& held, const ChartVersion& arriving) {
    if (!arriving.Known()) return ChartAction::kUnchanged;
    if (arriving.Cancelled()) return ChartAction::kCancelled;
    // A row without a version (its database kept none): what it holds can't be told, so the
    // arriving cell wins.
    if (!held.Known()) return ChartAction::kReplace;
    if (*arriving.edtn != *held.edtn) return *arriving.edtn > *held.edtn ? ChartAction::kReplace : ChartAction::kOlder;
    if (*arriving.updn != *held.updn) return *arriving.updn > *held.updn ? ChartAction::kReplace : ChartAction::kOlder;
    return ChartAction::kUnchanged;
}

std::string VersionText(const ChartVersion& version) {
    const auto number = [](const std::optional<int32_t>& n) { return n ? std::to_string(*n) : std::string("?"); };
    return "edition " + number(version.edtn) + " update " + number(version.updn);
}

}  // namespace qorvel
