// Sequential reading of the subfields of one field instance.
#pragma once

#include "iso8211/Iso8211.h"

#include <string>

namespace qorvel {

// A field instance that can be read: it has a definition and bytes.
inline bool HasDefnAndData(const Iso8211Field* field) {
    return field != nullptr && field->defn != nullptr && field->data != nullptr;
}

// Walks a field's bytes subfield by subfield, advancing by each read's consumed count.
// Every read names the subfield definition by index and fails (false, nothing read)
// when the field's definition has no subfield there. The position never leaves the field.
class SubfieldCursor {
public:
    explicit SubfieldCursor(const Iso8211Field& field) : field_(field) {}

    bool ReadInt(int index, int32_t& out);
    bool ReadFloat(int index, double& out);
    // Text up to its first zero byte.
    bool ReadText(int index, std::string& out);
    // The measured bytes of the value, zero bytes included.
    bool ReadBytes(int index, std::string& out);
    // The first (consumed - 1) bytes of the text buffer: a two-byte-character value with
    // the first byte of its terminator (national attributes keep them as they are).
    bool ReadRawConsumed(int index, std::string& out);

private:
    Iso8211SubfieldDefn* Subfield(int index) const;
    const char* Here() const;
    int Left() const;
    void Advance(int consumed);

    const Iso8211Field& field_;
    int offset_ = 0;
};

}  // namespace qorvel
