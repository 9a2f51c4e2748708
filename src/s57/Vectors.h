// Vector records of a cell: isolated nodes (110), connected nodes (120) and edges (130).
// Coordinates stay in the file's integer units until Chart::SetupFeatures scales them.
#pragma once

#include "iso8211/Iso8211.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorvel {

struct AttributeValue {
    int32_t code = 0;
    std::string value;
};

struct VectorPointer {
    int32_t rcnm = 0, rcid = 0, ornt = 0, usag = 0, topi = 0, mask = 0;
};

struct Point2 {
    double x = 0.0, y = 0.0;
};

struct Sounding {
    double x = 0.0, y = 0.0, depth = 0.0;
};

struct IsolatedNodeVector {
    int32_t rcnm = 0, rcid = 0, rver = 0, ruin = 0;
    std::vector<AttributeValue> attributes;
    double x = 0.0, y = 0.0;
    std::vector<Sounding> soundings;

    // The record's RCID, or -1.
    int Load(const Iso8211Record& record, ReportChannel& report);
};

struct ConnectedNodeVector {
    int32_t rcnm = 0, rcid = 0, rver = 0, ruin = 0;
    std::vector<AttributeValue> attributes;
    double x = 0.0, y = 0.0;

    int Load(const Iso8211Record& record, ReportChannel& report);
};

struct EdgeVector {
    int32_t startNode = -1, endNode = -1;
    int32_t rcnm = 0, rcid = 0, rver = 0, ruin = 0;
    std::vector<VectorPointer> pointers;
    std::vector<AttributeValue> attributes;
    std::vector<Point2> points;

    int Load(const Iso8211Record& record, ReportChannel& report);
    // Frames the points with the start and end node positions; -1 (unchanged) when a node is missing.
    int CompleteEdge(const std::map<int32_t, ConnectedNodeVector>& connectedNodes);
};

// Record name and id of a NAME subfield (5 bytes: RCNM, then RCID little-endian). Bytes
// missing from a short value read as zero.
struct RecordName {
    int32_t rcnm = 0;
    int32_t rcid = 0;
};
RecordName DecodeRecordName(const std::string& bytes);

// Reads the attribute entries (code, text) of an ATTV or ATTF field; false when a subfield is missing.
bool ReadAttributeEntries(const Iso8211Field& field, std::vector<AttributeValue>& attributes);

}  // namespace qorvel
