/*
 * Steps through the bytes of one field with a single offset that successful reads move forward.
 * Each public read looks up the subfield definition by index, hands it the remaining bytes and
 * passes the consumed count to Advance. The index decides how the bytes are interpreted, not where
 * they lie, so callers must read in stored order.
 */
#include "s57/SubfieldCursor.h"

#include <algorithm>

namespace qorvel {

Iso8211SubfieldDefn* SubfieldCursor::Subfield(int index) const {
    return field_.defn == nullptr ? nullptr : field_.defn->GetSubfield(index);
}

const char* SubfieldCursor::Here() const { return field_.data + std::min(offset_, field_.size); }

int SubfieldCursor::Left() const { return std::max(field_.size - offset_, 0); }

// A negative count moves nothing and a large one stops at the end: from offset 8 in a field of 10
// bytes, a count of 5 gives 10, and Left is then 0.
void SubfieldCursor::Advance(int consumed) { offset_ = std::min(offset_ + std::max(consumed, 0), field_.size); }

bool SubfieldCursor::ReadInt(int index, int32_t& out) {
    Iso8211SubfieldDefn* subfield = Subfield(index);
    if (subfield == nullptr) return false;
    int consumed = 0;  // a failed binary read leaves it unwritten: no advance
    out = subfield->ReadInt(Here(), Left(), &consumed);
    Advance(consumed);
    return true;
}

bool SubfieldCursor::ReadFloat(int index, double& out) {
    Iso8211SubfieldDefn* subfield = Subfield(index);
    if (subfield == nullptr) return false;
    int consumed = 0;
    out = subfield->ReadFloat(Here(), Left(), &consumed);
    Advance(consumed);
    return true;
}

bool SubfieldCursor::ReadText(int index, std::string& out) {
    Iso8211SubfieldDefn* subfield = Subfield(index);
    if (subfield == nullptr) return false;
    int consumed = 0;
    out = subfield->ReadText(Here(), Left(), &consumed);
    Advance(consumed);
    return true;
}

bool SubfieldCursor::ReadBytes(int index, std::string& out) {
    Iso8211SubfieldDefn* subfield = Subfield(index);
    if (subfield == nullptr) return false;
    int consumed = 0;
    int length = 0;
    const char* text = subfield->ReadText(Here(), Left(), &consumed, &length);
    // Assigned with its length, so zero bytes inside the value do not end it.
    out.assign(text, static_cast<size_t>(length));
    Advance(consumed);
    return true;
}

bool SubfieldCursor::ReadRawConsumed(int index, std::string& out) {
    Iso8211SubfieldDefn* subfield = Subfield(index);
    if (subfield == nullptr) return false;
    int consumed = 0;
    int length = 0;
    const char* text = subfield->ReadText(Here(), Left(), &consumed, &length);
    // The buffer holds length bytes and a zero; never take more than that.
    const int keep = std::clamp(consumed - 1, 0, length + 1);
    // With length 4 and consumed 6, 5 bytes are kept: the value and one terminator byte. With
    // consumed 0, nothing is kept.
    out.assign(text, static_cast<size_t>(keep));
    Advance(consumed);
    return true;
}

}  // namespace qorvel
