/*
 * Fills a feature from its ISO 8211 record and finds its geometry through the spatial pointers.
 * Load reads the identity and then the remaining fields by tag, and ends with DeriveFromFields,
 * which builds spatialIds and objectName. ResolvePosition and GetEdgePoints look those ids up in
 * the node and edge maps they are given, so they give nothing useful before the ids are derived.
 */
#include "s57/Feature.h"

#include "s57/SubfieldCursor.h"

namespace qorvel {

namespace {

constexpr int32_t kObjectNameCode = 116;  // OBJNAM

}  // namespace

// Pure virtual in the class, yet it needs this body because every derived destructor calls it.
Feature::~Feature() = default;
PointFeature::~PointFeature() = default;
LineFeature::~LineFeature() = default;
AreaFeature::~AreaFeature() = default;

// Field 1 must hold the record id and field 2 the FOID; from field 3 on the order is free. On -1
// the members read so far stay set, so the object should be dropped.
int Feature::Load(const Iso8211Record& record, ReportChannel& report) {
    const Iso8211Field* frid = record.GetField(1);
    if (!HasDefnAndData(frid)) return -1;
    FeatureRecordId id;
    if (!ReadFeatureRecordId(*frid, id)) return -1;
    rcnm = id.rcnm;
    rcid = id.rcid;
    prim = id.prim;
    grup = id.grup;
    objl = id.objl;
    rver = id.rver;
    ruin = id.ruin;
    // A delete record needs no more than its id and class: FOID, attributes and pointers are not
    // read, and nothing is derived.
    if (ruin == Instruction::kDelete) return objl;

    // Without its identity a feature cannot be told apart from others: no FOID, no feature.
    const Iso8211Field* foid = record.GetField(2);
    if (!HasDefnAndData(foid) || foid->defn->tag.substr(0, 4) != "FOID") return -1;
    FeatureObjectId objectId;
    if (!ReadFeatureObjectId(*foid, objectId)) return -1;
    agen = objectId.agen;
    fidn = objectId.fidn;
    fids = objectId.fids;

    for (int i = 3; i < record.GetFieldCount(); ++i) {
        const Iso8211Field& field = *record.GetField(i);
        if (!HasDefnAndData(&field)) continue;
        const std::string tag = field.defn->tag.substr(0, 4);
        bool read = true;
        if (tag == "ATTF") {
            read = ReadAttributeEntries(field, attributes);
        } else if (tag == "NATF") {
            read = ReadNationalEntries(field, nationalAttributes);
        } else if (tag == "FFPT") {
            read = ReadFeaturePointers(field, featurePointers);
        } else if (tag == "FSPT") {
            read = ReadSpatialPointers(field, spatialPointers);
        } else if (tag == "FSPC") {
            ListControl control;
            read = ReadListControl(field, control);
            fsui = control.instruction;
            fsix = control.index;
            nspt = control.count;
        } else if (tag == "FFPC") {
            ListControl control;
            read = ReadListControl(field, control);
            ffui = control.instruction;
            ffix = control.index;
            nfpt = control.count;
        } else {
            // A field that a feature does not take costs that field, not the feature.
            report.LoaderLine("Feature::Load(): Unknown field " + field.defn->tag);
        }
        // Unlike an unknown tag, a known field that cannot be read costs the whole feature.
        if (!read) return -1;
    }
    DeriveFromFields();
    return objl;
}

// Both results are cleared first, so it can be called again after a change. spatialIds keeps the
// order of spatialPointers, so the same index names the same pointer in both.
void Feature::DeriveFromFields() {
    objectName.clear();
    for (const AttributeValue& attribute : attributes) {
        if (attribute.code == kObjectNameCode) objectName = attribute.value;
    }
    spatialIds.clear();
    for (const SpatialPointer& pointer : spatialPointers) spatialIds.push_back(pointer.rcid);
}

int PointFeature::ResolvePosition(const std::map<int32_t, IsolatedNodeVector>& isolatedNodes,
                                  const std::map<int32_t, ConnectedNodeVector>& connectedNodes) {
    if (spatialIds.empty()) return -1;
    const int32_t id = spatialIds[0];
    const auto isolated = isolatedNodes.find(id);
    const auto connected = connectedNodes.find(id);
    // Past this line at least one of the two iterators is valid, which the choice below relies on.
    if (isolated == isolatedNodes.end() && connected == connectedNodes.end()) return -1;

    // A connected node and an isolated node may share a record id: the pointer's RCNM decides.
    const bool useConnected = connected != connectedNodes.end() &&
                              (isolated == isolatedNodes.end() ||
                               (!spatialPointers.empty() && spatialPointers[0].rcnm == RecordKind::kConnectedNode));
    const double nodeX = useConnected ? connected->second.x : isolated->second.x;
    const double nodeY = useConnected ? connected->second.y : isolated->second.y;

    // Zero in both coordinates stands for a node without a position of its own; the first of its
    // soundings then gives the place and the depth.
    if (nodeX == 0.0 && nodeY == 0.0) {
        if (isolated != isolatedNodes.end() && !isolated->second.soundings.empty()) {
            const Sounding& first = isolated->second.soundings.front();
            x = first.x;
            y = first.y;
            depth = first.depth;
            hasDepth = true;
            return 0;
        }
        // The node exists, so this still counts as found, at (0, 0).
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
    // Looks up the id alone; the pointer's RCNM and orientation are not consulted.
    const auto edge = edges.find(spatialIds[k]);
    return edge == edges.end() ? std::vector<Point2>() : edge->second.points;
}

}  // namespace qorvel
