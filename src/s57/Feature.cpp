#include "s57/Feature.h"

#include "s57/SubfieldCursor.h"

#include <cstring>

namespace qorvel {

namespace {

constexpr int32_t kObjectNameCode = 116;  // OBJNAM

}  // namespace

void DecodeLongName(const std::string& bytes, FeaturePointer& pointer) {
    unsigned char lnam[8] = {};
    std::memcpy(lnam, bytes.data(), std::min<size_t>(bytes.size(), sizeof lnam));
    pointer.agen = lnam[0] | lnam[1] << 8;
    const uint32_t fidn = static_cast<uint32_t>(lnam[2]) | static_cast<uint32_t>(lnam[3]) << 8 |
                          static_cast<uint32_t>(lnam[4]) << 16 | static_cast<uint32_t>(lnam[5]) << 24;
    pointer.fidn = static_cast<int32_t>(fidn);
    pointer.fids = lnam[6] | lnam[7] << 8;
}

bool ReadNationalEntries(const Iso8211Field& field, std::vector<AttributeValue>& attributes) {
    SubfieldCursor cursor(field);
    const int repeats = field.CountRepeats();
    for (int r = 0; r < repeats; ++r) {
        AttributeValue entry;
        if (!cursor.ReadInt(0, entry.code) || !cursor.ReadRawConsumed(1, entry.value)) return false;
        attributes.push_back(std::move(entry));
    }
    return true;
}

bool ReadSpatialPointers(const Iso8211Field& field, std::vector<SpatialPointer>& pointers) {
    SubfieldCursor cursor(field);
    const int repeats = field.CountRepeats();
    for (int r = 0; r < repeats; ++r) {
        std::string name;
        SpatialPointer pointer;
        if (!cursor.ReadBytes(0, name) || !cursor.ReadInt(1, pointer.ornt) || !cursor.ReadInt(2, pointer.usag) ||
            !cursor.ReadInt(3, pointer.mask)) {
            return false;
        }
        const RecordName decoded = DecodeRecordName(name);
        pointer.rcnm = decoded.rcnm;
        pointer.rcid = decoded.rcid;
        pointers.push_back(pointer);
    }
    return true;
}

bool ReadFeaturePointers(const Iso8211Field& field, std::vector<FeaturePointer>& pointers) {
    SubfieldCursor cursor(field);
    const int repeats = field.CountRepeats();
    for (int r = 0; r < repeats; ++r) {
        std::string lnam;
        FeaturePointer pointer;
        if (!cursor.ReadBytes(0, lnam) || !cursor.ReadInt(1, pointer.rind) || !cursor.ReadText(2, pointer.comment)) {
            return false;
        }
        DecodeLongName(lnam, pointer);
        pointers.push_back(std::move(pointer));
    }
    return true;
}

Feature::~Feature() = default;
PointFeature::~PointFeature() = default;
LineFeature::~LineFeature() = default;
AreaFeature::~AreaFeature() = default;

int Feature::Load(const Iso8211Record& record, ReportChannel& report) {
    const Iso8211Field* frid = record.GetField(1);
    if (!HasDefnAndData(frid)) return -1;
    SubfieldCursor fridCursor(*frid);
    if (!(fridCursor.ReadInt(0, rcnm) && fridCursor.ReadInt(1, rcid) && fridCursor.ReadInt(2, prim) &&
          fridCursor.ReadInt(3, grup) && fridCursor.ReadInt(4, objl) && fridCursor.ReadInt(5, rver) &&
          fridCursor.ReadInt(6, ruin))) {
        return -1;
    }
    if (ruin == 2) return objl;

    // Without its identity a feature cannot be told apart from others: no FOID, no feature.
    const Iso8211Field* foid = record.GetField(2);
    if (!HasDefnAndData(foid) || foid->defn->tag.substr(0, 4) != "FOID") return -1;
    SubfieldCursor foidCursor(*foid);
    if (!(foidCursor.ReadInt(0, agen) && foidCursor.ReadInt(1, fidn) && foidCursor.ReadInt(2, fids))) return -1;

    for (int i = 3; i < record.GetFieldCount(); ++i) {
        const Iso8211Field& field = *record.GetField(i);
        if (!HasDefnAndData(&field)) continue;
        const std::string tag = field.defn->tag.substr(0, 4);
        SubfieldCursor cursor(field);
        if (tag == "ATTF") {
            const size_t first = attributes.size();
            if (!ReadAttributeEntries(field, attributes)) return -1;
            for (size_t k = first; k < attributes.size(); ++k) {
                if (attributes[k].code == kObjectNameCode) objectName = attributes[k].value;
            }
        } else if (tag == "NATF") {
            if (!ReadNationalEntries(field, nationalAttributes)) return -1;
        } else if (tag == "FFPT") {
            if (!ReadFeaturePointers(field, featurePointers)) return -1;
        } else if (tag == "FSPT") {
            const size_t first = spatialPointers.size();
            if (!ReadSpatialPointers(field, spatialPointers)) return -1;
            for (size_t k = first; k < spatialPointers.size(); ++k) spatialIds.push_back(spatialPointers[k].rcid);
        } else if (tag == "FSPC") {
            if (!(cursor.ReadInt(0, fsui) && cursor.ReadInt(1, fsix) && cursor.ReadInt(2, nspt))) return -1;
        } else if (tag == "FFPC") {
            if (!(cursor.ReadInt(0, ffui) && cursor.ReadInt(1, ffix) && cursor.ReadInt(2, nfpt))) return -1;
        } else {
            // A field that a feature does not take costs that field, not the feature.
            report.LoaderLine("Feature::Load(): Unknown field " + field.defn->tag);
        }
    }
    return objl;
}

int PointFeature::ResolvePosition(const std::map<int32_t, IsolatedNodeVector>& isolatedNodes,
                                  const std::map<int32_t, ConnectedNodeVector>& connectedNodes) {
    if (spatialIds.empty()) return -1;
    const int32_t id = spatialIds[0];
    const auto isolated = isolatedNodes.find(id);
    const auto connected = connectedNodes.find(id);
    if (isolated == isolatedNodes.end() && connected == connectedNodes.end()) return -1;

    // A connected node and an isolated node may share a record id: the pointer's RCNM decides.
    const bool useConnected = connected != connectedNodes.end() &&
                              (isolated == isolatedNodes.end() ||
                               (!spatialPointers.empty() && spatialPointers[0].rcnm == 120));
    const double nodeX = useConnected ? connected->second.x : isolated->second.x;
    const double nodeY = useConnected ? connected->second.y : isolated->second.y;

    if (nodeX == 0.0 && nodeY == 0.0) {
        if (isolated != isolatedNodes.end() && !isolated->second.soundings.empty()) {
            const Sounding& first = isolated->second.soundings.front();
            x = first.x;
            y = first.y;
            depth = first.depth;
            hasDepth = true;
            return 0;
        }
        x = 0.0;
        y = 0.0;
        return 0;
    }
    x = nodeX;
    y = nodeY;
    return 0;
}

std::vector<Point2> LineFeature::GetEdgePoints(size_t k, const std::map<int32_t, EdgeVector>& edges) const {
    if (k >= spatialIds.size()) return {};
    const auto edge = edges.find(spatialIds[k]);
    return edge == edges.end() ? std::vector<Point2>() : edge->second.points;
}

}  // namespace qorvel
