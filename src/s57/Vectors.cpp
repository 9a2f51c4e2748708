/*
 * Turns the vector records of a chart cell into isolated nodes, connected nodes and edges. Each
 * Load reads the identifier from field 1, then walks the later fields by tag, and returns the
 * record's rcid, or -1 when the record is refused. Both node kinds share one template. An edge
 * takes two steps: Load keeps its own points and the ids of its end nodes, and CompleteEdge then
 * adds the end positions, so the connected nodes must be loaded first.
 */
#include "s57/Vectors.h"

#include "s57/RecordCodes.h"
#include "s57/SubfieldCursor.h"

namespace qorvel {

namespace {

// Fails before touching the outputs, so a record without a readable identifier leaves the object's
// ids as they were.
bool ReadVrid(const Iso8211Record& record, int32_t& rcnm, int32_t& rcid, int32_t& rver, int32_t& ruin) {
    if (record.GetFieldCount() < 2 || !HasDefnAndData(record.GetField(1))) return false;
    VectorRecordId id;
    if (!ReadVectorRecordId(*record.GetField(1), id)) return false;
    rcnm = id.rcnm;
    rcid = id.rcid;
    rver = id.rver;
    ruin = id.ruin;
    return true;
}

// A field without a definition gives an empty tag, which matches no known tag and so ends up in
// the ignored-field branch.
std::string TagOf(const Iso8211Field& field) {
    return field.defn == nullptr ? std::string() : field.defn->tag.substr(0, 4);
}

// A field that a record of this kind does not take costs that field, not the record.
void ReportIgnoredField(ReportChannel& report, const char* unknownField, const Iso8211Field& field) {
    report.LoaderLine(unknownField + (field.defn == nullptr ? std::string() : field.defn->tag));
}

// The fields after VRID of a node record: ATTV and a single SG2D; SG3D when soundings are allowed.
template <class Node>
int LoadNode(Node& node, const Iso8211Record& record, ReportChannel& report, const char* unknownField,
             const char* sg2dRepeated, std::vector<Sounding>* soundings) {
    // Values go straight into the node, so a -1 from a later field leaves it partly filled.
    if (!ReadVrid(record, node.rcnm, node.rcid, node.rver, node.ruin)) return -1;
    for (int i = 2; i < record.GetFieldCount(); ++i) {
        const Iso8211Field& field = *record.GetField(i);
        const std::string tag = TagOf(field);
        if (tag == "ATTV") {
            if (!ReadAttributeEntries(field, node.attributes)) return -1;
        } else if (tag == "SG2D") {
            // A node has one position, so a field with two or more coordinate pairs refuses the
            // whole record.
            if (field.CountRepeats() > 1) {
                report.LoaderLine(sg2dRepeated);
                return -1;
            }
            Point2 position;
            if (!ReadPosition(field, position)) return -1;
            node.x = position.x;
            node.y = position.y;
        } else if (tag == "SG3D" && soundings != nullptr) {
            if (!ReadSoundings(field, *soundings)) return -1;
        } else {
            ReportIgnoredField(report, unknownField, field);
        }
    }
    return node.rcid;
}

}  // namespace

int IsolatedNodeVector::Load(const Iso8211Record& record, ReportChannel& report) {
    return LoadNode(*this, record, report, "IsolatedNodeVector::Load(): Unknown field ",
                    "IsolatedNodeVector::Load(): More than onesg2d", &soundings);
}

int ConnectedNodeVector::Load(const Iso8211Record& record, ReportChannel& report) {
    // With null soundings, an SG3D field here is reported and skipped, and the node still loads.
    return LoadNode(*this, record, report, "ConnectedNodeVector::Load(): Unknown field ",
                    "ConnectedNodeVector::Load():sg2d repeat count > 1", nullptr);
}

int EdgeVector::Load(const Iso8211Record& record, ReportChannel& report) {
    if (!ReadVrid(record, rcnm, rcid, rver, ruin)) return -1;
    bool vrptSeen = false;
    for (int i = 2; i < record.GetFieldCount(); ++i) {
        const Iso8211Field& field = *record.GetField(i);
        const std::string tag = TagOf(field);
        if (tag == "ATTV") {
            if (!ReadAttributeEntries(field, attributes)) return -1;
        } else if (tag == "SG2D") {
            if (!ReadPositions(field, points)) return -1;
        } else if (tag == "VRPT") {
            // Only the first VRPT field names the edge's nodes.
            if (vrptSeen) continue;
            vrptSeen = true;
            // Entries before this index are not examined again. TOPI decides which end an entry
            // names, so the order of the two entries does not matter.
            const size_t first = pointers.size();
            if (!ReadVectorPointers(field, pointers)) return -1;
            for (size_t k = first; k < pointers.size(); ++k) {
                const VectorPointer& pointer = pointers[k];
                if (pointer.topi == Topology::kBeginningNode) {
                    startNode = pointer.rcid;
                } else if (pointer.topi == Topology::kEndNode) {
                    endNode = pointer.rcid;
                } else {
                    report.LoaderLine((LineText() << "EdgeVector::Load(): Bad TOPI number " << pointer.topi).str());
                    return -1;
                }
            }
        } else {
            ReportIgnoredField(report, "EdgeVector::Load(): Unknown field ", field);
        }
    }
    return rcid;
}

// Both nodes are looked up before points changes, so -1 leaves the edge as loaded. Call it once
// per loaded edge, since each success adds two points: three points from SG2D become five, and an
// edge without SG2D becomes a straight line of two.
int EdgeVector::CompleteEdge(const std::map<int32_t, ConnectedNodeVector>& connectedNodes) {
    const auto start = connectedNodes.find(startNode);
    const auto end = connectedNodes.find(endNode);
    if (start == connectedNodes.end() || end == connectedNodes.end()) return -1;
    points.insert(points.begin(), Point2{start->second.x, start->second.y});
    points.push_back(Point2{end->second.x, end->second.y});
    return 0;
}

}  // namespace qorvel
