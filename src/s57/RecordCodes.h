// The numbers a cell's records use to say what they are and how they join: record kinds (RCNM),
// primitives (PRIM), update instructions (RUIN) and the subfields of spatial and vector pointers
// (ORNT, USAG, TOPI, MASK). Every reader and rule names them from here.
#pragma once

#include <cstdint>

namespace qorvel {

// RCNM: the kind of record a record id belongs to.
namespace RecordKind {
constexpr int32_t kDataSetIdentification = 10;  // DS
constexpr int32_t kDataSetParameters = 20;      // DP
constexpr int32_t kFeature = 100;               // FE
constexpr int32_t kIsolatedNode = 110;          // VI
constexpr int32_t kConnectedNode = 120;         // VC
constexpr int32_t kEdge = 130;                  // VE
constexpr int32_t kFace = 140;                  // VF
}  // namespace RecordKind

// PRIM: the geometry a feature record has.
namespace Primitive {
constexpr int32_t kPoint = 1;
constexpr int32_t kLine = 2;
constexpr int32_t kArea = 3;
constexpr int32_t kNone = 255;
}  // namespace Primitive

// RUIN: what a record does to the record of the same id. A base cell's feature that a later
// record of the cell deleted keeps kDelete: it is neither written nor portrayed.
namespace Instruction {
constexpr int32_t kInsert = 1;
constexpr int32_t kDelete = 2;
constexpr int32_t kModify = 3;
}  // namespace Instruction

// ORNT: the direction in which a feature or edge takes the edge it points at.
namespace Orientation {
constexpr int32_t kForward = 1;
constexpr int32_t kReverse = 2;
constexpr int32_t kNull = 255;
}  // namespace Orientation

// USAG: where an area's edge lies.
namespace Usage {
constexpr int32_t kExterior = 1;
constexpr int32_t kInterior = 2;
constexpr int32_t kExteriorTruncated = 3;
constexpr int32_t kNull = 255;
}  // namespace Usage

// TOPI: which end of an edge a vector pointer names.
namespace Topology {
constexpr int32_t kBeginningNode = 1;
constexpr int32_t kEndNode = 2;
}  // namespace Topology

// MASK: whether a pointed edge is drawn.
namespace Masking {
constexpr int32_t kMask = 1;
constexpr int32_t kShow = 2;
constexpr int32_t kNull = 255;
}  // namespace Masking

}  // namespace qorvel
