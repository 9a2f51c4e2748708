// Soundings: one 3-D point row per sounding of every SOUNDG feature.
#include "portrayal/DisplayRows.h"
#include "portrayal/PortrayalContext.h"
#include "store/DBHandler_Spatialite.h"
#include "store/TableWriter.h"
#include "store/Writers.h"

#include <cstdio>

namespace qorvel {

namespace {


const std::vector<Sounding>* SoundingsOf(const Chart& chart, const PointFeature& feature) {
    if (feature.spatialIds.empty()) return nullptr;
    const auto node = chart.isolatedNodes.find(feature.spatialIds.front());
    return node == chart.isolatedNodes.end() ? nullptr : &node->second.soundings;
}

// A sounding's row key: its feature's RCID times the key range plus its index, in 64 bits
// so that no RCID a cell can carry overflows it.
int64_t SoundingKey(int32_t rcid, int64_t index) { return static_cast<int64_t>(rcid) * kSoundingsPerKeyRange + index; }

}  // namespace

void DBHandler_Spatialite::ProcessPointSOUNDG() {
    TableWriter writer(*this, "POINT_SOUNDG_");
    if (!writer.Prepared()) return;
    const auto group = chart->pointFeatures.find(kSOUNDG);
    if (group == chart->pointFeatures.end()) return;
    const PortrayalContext context(*chart);
    for (const PointFeature& feature : group->second) {
        if (feature.ruin == kDeleted) continue;
        const std::vector<Sounding>* soundings = SoundingsOf(*chart, feature);
        if (soundings == nullptr) continue;
        if (static_cast<int64_t>(soundings->size()) > kSoundingsPerKeyRange) {
            // In 64 bits: the RCID after the largest one a cell can hold is past int32.
            const int64_t nextRcid = static_cast<int64_t>(feature.rcid) + 1;
            Say(*report,
                "SOUNDG feature RCID %d holds %zu soundings: keys past %lld reach into RCID %lld's and the "
                "soundings that meet a taken key are not stored\n",
                feature.rcid, soundings->size(),
                static_cast<long long>(SoundingKey(feature.rcid, kSoundingsPerKeyRange - 1)),
                static_cast<long long>(nextRcid));
        }
        const Names names = NamesOf(RuleInput{*chart, feature, context});
        for (size_t i = 0; i < soundings->size(); ++i) {
            const Sounding& sounding = (*soundings)[i];
            GeomColl geometry = NewGeomCollXYZ();
            gaiaAddPointToGeomCollXYZ(geometry.get(), sounding.x, sounding.y, sounding.depth);
            const GeometryBlob blob = GeometryBlob::Encode(std::move(geometry));
            const int64_t key = SoundingKey(feature.rcid, static_cast<int64_t>(i));
            writer.NewRow();
            writer.BindInt(1, chartUid);
            writer.BindInt(2, key);
            writer.BindInt(3, feature.objl);
            writer.BindText(4, names.name);
            writer.BindText(5, names.nationalName);
            writer.BindGeometry(6, blob);
            writer.BindInt(7, key);
            writer.Step();
        }
    }
}

}  // namespace qorvel
