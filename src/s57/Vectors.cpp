#include "s57/Vectors.h"

#include "s57/SubfieldCursor.h"

#include <cstring>

namespace qorvel {

namespace {

bool ReadVrid(const Iso8211Record& record, int32_t& rcnm, int32_t& rcid, int32_t& rver, int32_t& ruin) {
    if (record.GetFieldCount() < 2 || !HasDefnAndData(record.GetField(1))) return false;
    SubfieldCursor cursor(*record.GetField(1));
    return cursor.ReadInt(0, rcnm) && cursor.ReadInt(1, rcid) && cursor.ReadInt(2, rver) && cursor.ReadInt(3, ruin);
}

std::string TagOf(const Iso8211Field& field) {
    return field.defn == nullptr ? std::string() : field.defn->tag.substr(0, 4);
}

// A field that a record of this kind does not take costs that field, not the record.
void ReportIgnoredField(ReportChannel& report, const char* unknownField, const Iso8211Field& field) {
    report.LoaderLine(unknownField + (field.defn == nullptr ? std::string() : field.defn->tag));
}

// One SG2D position: YCOO is stored before XCOO.
bool ReadPosition(SubfieldCursor& cursor, int groupStart, double& x, double& y) {
    int32_t ycoo = 0;
    int32_t xcoo = 0;
    if (!cursor.ReadInt(groupStart, ycoo) || !cursor.ReadInt(groupStart + 1, xcoo)) return false;
    x = xcoo;
    y = ycoo;
    return true;
}

// The fields after VRID of a node record: ATTV and a single SG2D; SG3D when soundings are allowed.
template <class Node>
int LoadNode(Node& node, const Iso8211Record& record, ReportChannel& report, const char* unknownField,
             const char* sg2dRepeated, std::vector<Sounding>* soundings) {
    if (!ReadVrid(record, node.rcnm, node.rcid, node.rver, node.ruin)) return -1;
    for (int i = 2; i < record.GetFieldCount(); ++i) {
        const Iso8211Field& field = *record.GetField(i);
        const std::string tag = TagOf(field);
        if (tag == "ATTV") {
            if (!ReadAttributeEntries(field, node.attributes)) return -1;
        } else if (tag == "SG2D") {
            if (field.CountRepeats() > 1) {
                report.LoaderLine(sg2dRepeated);
                return -1;
            }
            SubfieldCursor cursor(field);
            if (!ReadPosition(cursor, 0, node.x, node.y)) return -1;
        } else if (tag == "SG3D" && soundings != nullptr) {
            SubfieldCursor cursor(field);
            const int repeats = field.CountRepeats();
            for (int r = 0; r < repeats; ++r) {
                Sounding sounding;
                int32_t depth = 0;
                if (!ReadPosition(cursor, 0, sounding.x, sounding.y) || !cursor.ReadInt(2, depth)) return -1;
                sounding.depth = depth;
                soundings->push_back(sounding);
            }
        } else {
            ReportIgnoredField(report, unknownField, field);
        }
    }
    return node.rcid;
}

}  // namespace

RecordName DecodeRecordName(const std::string& bytes) {
    unsigned char name[5] = {};
    std::memcpy(name, bytes.data(), std::min<size_t>(bytes.size(), sizeof name));
    RecordName result;
    result.rcnm = name[0];
    const uint32_t rcid = static_cast<uint32_t>(name[1]) | static_cast<uint32_t>(name[2]) << 8 |
                          static_cast<uint32_t>(name[3]) << 16 | static_cast<uint32_t>(name[4]) << 24;
    result.rcid = static_cast<int32_t>(rcid);
    return result;
}

bool ReadAttributeEntries(const Iso8211Field& field, std::vector<AttributeValue>& attributes) {
    SubfieldCursor cursor(field);
    const int repeats = field.CountRepeats();
    for (int r = 0; r < repeats; ++r) {
        AttributeValue entry;
        if (!cursor.ReadInt(0, entry.code) || !cursor.ReadText(1, entry.value)) return false;
        attributes.push_back(std::move(entry));
    }
    return true;
}

int IsolatedNodeVector::Load(const Iso8211Record& record, ReportChannel& report) {
    return LoadNode(*this, record, report, "IsolatedNodeVector::Load(): Unknown field ",
                    "IsolatedNodeVector::Load(): More than onesg2d", &soundings);
}

int ConnectedNodeVector::Load(const Iso8211Record& record, ReportChannel& report) {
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
            SubfieldCursor cursor(field);
            const int repeats = field.CountRepeats();
            for (int r = 0; r < repeats; ++r) {
                Point2 point;
                if (!ReadPosition(cursor, 0, point.x, point.y)) return -1;
                points.push_back(point);
            }
        } else if (tag == "VRPT") {
            // Only the first VRPT field names the edge's nodes.
            if (vrptSeen) continue;
            vrptSeen = true;
            SubfieldCursor cursor(field);
            const int repeats = field.CountRepeats();
            for (int r = 0; r < repeats; ++r) {
                std::string name;
                VectorPointer pointer;
                if (!cursor.ReadBytes(0, name) || !cursor.ReadInt(1, pointer.ornt) || !cursor.ReadInt(2, pointer.usag) ||
                    !cursor.ReadInt(3, pointer.topi)) {
                    return -1;
                }
                const RecordName decoded = DecodeRecordName(name);
                pointer.rcnm = decoded.rcnm;
                pointer.rcid = decoded.rcid;
                if (pointer.topi == 1) {
                    startNode = pointer.rcid;
                } else if (pointer.topi == 2) {
                    endNode = pointer.rcid;
                } else {
                    report.LoaderLine((LineText() << "EdgeVector::Load(): Bad TOPI number " << pointer.topi).str());
                    return -1;
                }
                if (!cursor.ReadInt(4, pointer.mask)) return -1;
                pointers.push_back(pointer);
            }
        } else {
            ReportIgnoredField(report, "EdgeVector::Load(): Unknown field ", field);
        }
    }
    return rcid;
}

int EdgeVector::CompleteEdge(const std::map<int32_t, ConnectedNodeVector>& connectedNodes) {
    const auto start = connectedNodes.find(startNode);
    const auto end = connectedNodes.find(endNode);
    if (start == connectedNodes.end() || end == connectedNodes.end()) return -1;
    points.insert(points.begin(), Point2{start->second.x, start->second.y});
    points.push_back(Point2{end->second.x, end->second.y});
    return 0;
}

}  // namespace qorvel
