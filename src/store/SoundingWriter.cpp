// Soundings: one 3-D point row per sounding of every SOUNDG feature.
#include "catalogue/AttributeAccess.h"
#include "store/DBHandler_Spatialite.h"
#include "store/TableWriter.h"
#include "store/Writers.h"

#include <cstdio>

namespace qorvel {

namespace {

constexpr char kSoundingColumns[] =
    " (CHARTID, RCID, OBJL, OBJNAM, NOBJNM, Geometry)         SELECT ?, ?, ?, ?, ?, ?         WHERE NOT EXISTS "
    "(SELECT 1 FROM ";

const std::vector<Sounding>* SoundingsOf(const Chart& chart, const PointFeature& feature) {
    if (feature.spatialIds.empty()) return nullptr;
    const auto node = chart.isolatedNodes.find(feature.spatialIds.front());
    return node == chart.isolatedNodes.end() ? nullptr : &node->second.soundings;
}

}  // namespace

void DBHandler_Spatialite::ProcessPointSOUNDG() {
    TableWriter writer(*this, "POINT_SOUNDG_", kSoundingColumns);
    if (!writer.Prepared()) return;
    const auto group = chart->pointFeatures.find(kSOUNDG);
    if (group == chart->pointFeatures.end()) return;
    for (const PointFeature& feature : group->second) {
        if (feature.ruin == kDeleted) continue;
        const std::vector<Sounding>* soundings = SoundingsOf(*chart, feature);
        if (soundings == nullptr) continue;
        if (static_cast<int64_t>(soundings->size()) > kSoundingsPerKeyRange) {
            std::printf("SOUNDG feature RCID %d holds %zu soundings: keys past %lld reach into RCID %d's and the "
                        "soundings that meet a taken key are not stored\n",
                        feature.rcid, soundings->size(),
                        static_cast<long long>(feature.rcid * kSoundingsPerKeyRange + kSoundingsPerKeyRange - 1),
                        feature.rcid + 1);
        }
        for (size_t i = 0; i < soundings->size(); ++i) {
            const Sounding& sounding = (*soundings)[i];
            GeomColl geometry = NewGeomCollXYZ();
            gaiaAddPointToGeomCollXYZ(geometry.get(), sounding.x, sounding.y, sounding.depth);
            const GeometryBlob blob = GeometryBlob::Encode(std::move(geometry));
            const int64_t key = static_cast<int64_t>(feature.rcid) * kSoundingsPerKeyRange + static_cast<int64_t>(i);
            writer.NewRow();
            writer.BindInt(1, chartUid);
            writer.BindInt(2, key);
            writer.BindInt(3, feature.objl);
            writer.BindText(4, GetAttributeValue(*chart, feature, "OBJNAM"));
            writer.BindText(5, GetNationalAttributeValue(*chart, feature, "NOBJNM"));
            writer.BindGeometry(6, blob);
            writer.BindInt(7, key);
            writer.Step();
        }
    }
}

}  // namespace qorvel
