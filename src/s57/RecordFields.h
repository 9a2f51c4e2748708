// The fields of feature and vector records, as values, and one reader for each: a base cell's
// loader and the update files' applier read every field through these, so that a field is read
// the same way in whatever record it comes.
//
// Every reader reads one field instance through a SubfieldCursor (never past its bytes) and
// returns false when the field's definition lacks a subfield it reads. A repeated field's reader
// appends each whole entry it reads; on failure the entries before the failing one are kept.
#pragma once

#include "iso8211/Iso8211.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorvel {

// One ATTF, ATTV or NATF entry: attribute code and value.
struct AttributeValue {
    int32_t code = 0;
    std::string value;
};

// One VRPT entry: the record pointed at, and how the pointing record takes it.
struct VectorPointer {
    int32_t rcnm = 0, rcid = 0, ornt = 0, usag = 0, topi = 0, mask = 0;
};

// One FSPT entry: the vector record pointed at, and how the feature takes it.
struct SpatialPointer {
    int32_t rcnm = 0, rcid = 0, ornt = 0, usag = 0, mask = 0;
};

// One FFPT entry: the feature pointed at (its LNAM decoded), the relation and a comment.
struct FeaturePointer {
    int32_t agen = 0, fidn = 0, fids = 0, rind = 0;
    std::string comment;
};

struct Point2 {
    double x = 0.0, y = 0.0;
};

struct Sounding {
    double x = 0.0, y = 0.0, depth = 0.0;
};

// FRID: a feature record's name and id, primitive, group, object class, version and instruction.
struct FeatureRecordId {
    int32_t rcnm = 0, rcid = 0, prim = 0, grup = 0, objl = 0, rver = 0, ruin = 0;
};

// FOID: the agency, id and subdivision that tell a feature apart from every other.
struct FeatureObjectId {
    int32_t agen = 0, fidn = 0, fids = 0;
};

// VRID: a vector record's name and id, version and instruction.
struct VectorRecordId {
    int32_t rcnm = 0, rcid = 0, rver = 0, ruin = 0;
};

// FSPC, FFPC, VRPC and SGCC: an instruction on a list of pointers or coordinates, from which
// position (counted from 1) and how many.
struct ListControl {
    int32_t instruction = 0, index = 0, count = 0;
};

// Record name and id of a NAME subfield (5 bytes: RCNM, then RCID little-endian). Bytes
// missing from a short value read as zero.
struct RecordName {
    int32_t rcnm = 0;
    int32_t rcid = 0;
};
RecordName DecodeRecordName(const std::string& bytes);

// LNAM: agency (u16), feature id (u32), subdivision (u16), all little-endian; missing bytes read as zero.
void DecodeLongName(const std::string& bytes, FeaturePointer& pointer);

bool ReadFeatureRecordId(const Iso8211Field& field, FeatureRecordId& id);
bool ReadFeatureObjectId(const Iso8211Field& field, FeatureObjectId& id);
bool ReadVectorRecordId(const Iso8211Field& field, VectorRecordId& id);
bool ReadListControl(const Iso8211Field& field, ListControl& control);

// ATTF and ATTV: values are text up to their first zero byte.
bool ReadAttributeEntries(const Iso8211Field& field, std::vector<AttributeValue>& attributes);
// NATF: values are kept as their raw bytes, terminator pairs and all.
bool ReadNationalEntries(const Iso8211Field& field, std::vector<AttributeValue>& attributes);
// FSPT, MASK included.
bool ReadSpatialPointers(const Iso8211Field& field, std::vector<SpatialPointer>& pointers);
// FFPT.
bool ReadFeaturePointers(const Iso8211Field& field, std::vector<FeaturePointer>& pointers);
// VRPT, all five subfields of every entry; what TOPI says is for the record to judge.
bool ReadVectorPointers(const Iso8211Field& field, std::vector<VectorPointer>& pointers);

// SG2D's first position, however many the field holds. YCOO is stored before XCOO; coordinates
// stay in the file's integer units.
bool ReadPosition(const Iso8211Field& field, Point2& position);
// Every SG2D position.
bool ReadPositions(const Iso8211Field& field, std::vector<Point2>& positions);
// Every SG3D sounding: YCOO, XCOO, then the depth, in the file's integer units.
bool ReadSoundings(const Iso8211Field& field, std::vector<Sounding>& soundings);

}  // namespace qorvel
