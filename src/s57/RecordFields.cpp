/*
 * Turns the raw bytes of record fields into plain structs. A field with one instance is read by a
 * single chained expression over a SubfieldCursor, while a repeated field goes through
 * ReadRepeats, which runs an entry reader once per repeat on one shared cursor. The cursor moves
 * by what each read consumes, so subfields must be read in stored order and without gaps. Packed
 * names are fetched as bytes first and then split by DecodeRecordName or DecodeLongName. A chain
 * stops at its first failing read, and members filled before that keep their new values.
 */
#include "s57/RecordFields.h"

#include "s57/SubfieldCursor.h"

#include <algorithm>
#include <cstring>

namespace qorvel {

namespace {

// Reads every entry of a repeated field with readEntry(cursor, entry), appending each whole one.
template <class Entry, class ReadEntry>
bool ReadRepeats(const Iso8211Field& field, std::vector<Entry>& entries, ReadEntry readEntry) {
    // One cursor serves all repeats: after an entry's last subfield it stands at the first
    // subfield of the next. readEntry must therefore consume a whole entry, or the following ones
    // are read from the wrong offset.
    SubfieldCursor cursor(field);
    const int repeats = field.CountRepeats();
    for (int r = 0; r < repeats; ++r) {
        // A fresh entry per repeat, so nothing of the previous one can carry over.
        Entry entry;
        if (!readEntry(cursor, entry)) return false;
        entries.push_back(std::move(entry));
    }
    return true;
}

// One position at the cursor: YCOO, then XCOO.
bool ReadPositionAt(SubfieldCursor& cursor, Point2& position) {
    // Read into locals so that position changes only when both reads succeed. ReadPosition,
    // ReadPositions and ReadSoundings all come through here, which keeps the swap from stored y, x
    // to x, y in one place.
    int32_t ycoo = 0;
    int32_t xcoo = 0;
    if (!cursor.ReadInt(0, ycoo) || !cursor.ReadInt(1, xcoo)) return false;
    position.x = xcoo;
    position.y = ycoo;
    return true;
}

}  // namespace

RecordName DecodeRecordName(const std::string& bytes) {
    // Zero-filled, then copied with a cap of 5: a value of 3 bytes gives RCNM and the low two
    // bytes of RCID, and bytes past the fifth are ignored.
    unsigned char name[5] = {};
    std::memcpy(name, bytes.data(), std::min<size_t>(bytes.size(), sizeof name));
    RecordName result;
    result.rcnm = name[0];
    // Built unsigned, because a top byte of 0x80 or more would not fit a signed int once shifted
    // by 24. Bytes 6E 01 02 00 00 give rcnm 110 and rcid 1 + 2 * 256 = 513.
    const uint32_t rcid = static_cast<uint32_t>(name[1]) | static_cast<uint32_t>(name[2]) << 8 |
                          static_cast<uint32_t>(name[3]) << 16 | static_cast<uint32_t>(name[4]) << 24;
    result.rcid = static_cast<int32_t>(rcid);
    return result;
}

// Fills the three identity members alone; rind and comment are left to ReadFeaturePointers.
void DecodeLongName(const std::string& bytes, FeaturePointer& pointer) {
    unsigned char lnam[8] = {};
    std::memcpy(lnam, bytes.data(), std::min<size_t>(bytes.size(), sizeof lnam));
    // Two bytes reach at most 65535, so plain int arithmetic is enough here: 26 02 gives 38 + 2 *
    // 256 = 550.
    pointer.agen = lnam[0] | lnam[1] << 8;
    const uint32_t fidn = static_cast<uint32_t>(lnam[2]) | static_cast<uint32_t>(lnam[3]) << 8 |
                          static_cast<uint32_t>(lnam[4]) << 16 | static_cast<uint32_t>(lnam[5]) << 24;
    pointer.fidn = static_cast<int32_t>(fidn);
    pointer.fids = lnam[6] | lnam[7] << 8;
}

bool ReadFeatureRecordId(const Iso8211Field& field, FeatureRecordId& id) {
    SubfieldCursor cursor(field);
    return cursor.ReadInt(0, id.rcnm) && cursor.ReadInt(1, id.rcid) && cursor.ReadInt(2, id.prim) &&
           cursor.ReadInt(3, id.grup) && cursor.ReadInt(4, id.objl) && cursor.ReadInt(5, id.rver) &&
           cursor.ReadInt(6, id.ruin);
}

bool ReadFeatureObjectId(const Iso8211Field& field, FeatureObjectId& id) {
    SubfieldCursor cursor(field);
    return cursor.ReadInt(0, id.agen) && cursor.ReadInt(1, id.fidn) && cursor.ReadInt(2, id.fids);
}

bool ReadVectorRecordId(const Iso8211Field& field, VectorRecordId& id) {
    SubfieldCursor cursor(field);
    return cursor.ReadInt(0, id.rcnm) && cursor.ReadInt(1, id.rcid) && cursor.ReadInt(2, id.rver) &&
           cursor.ReadInt(3, id.ruin);
}

bool ReadListControl(const Iso8211Field& field, ListControl& control) {
    SubfieldCursor cursor(field);
    return cursor.ReadInt(0, control.instruction) && cursor.ReadInt(1, control.index) &&
           cursor.ReadInt(2, control.count);
}

bool ReadAttributeEntries(const Iso8211Field& field, std::vector<AttributeValue>& attributes) {
    return ReadRepeats(field, attributes, [](SubfieldCursor& cursor, AttributeValue& entry) {
        return cursor.ReadInt(0, entry.code) && cursor.ReadText(1, entry.value);
    });
}

bool ReadNationalEntries(const Iso8211Field& field, std::vector<AttributeValue>& attributes) {
    return ReadRepeats(field, attributes, [](SubfieldCursor& cursor, AttributeValue& entry) {
        // Read raw because a two-byte character can contain a zero byte, at which ReadText would
        // cut the value short.
        return cursor.ReadInt(0, entry.code) && cursor.ReadRawConsumed(1, entry.value);
    });
}

bool ReadSpatialPointers(const Iso8211Field& field, std::vector<SpatialPointer>& pointers) {
    return ReadRepeats(field, pointers, [](SubfieldCursor& cursor, SpatialPointer& pointer) {
        // Taken as bytes, not text: an RCID of 1 is stored as 01 00 00 00, and a text read would
        // end at the first zero.
        std::string name;
        if (!cursor.ReadBytes(0, name) || !cursor.ReadInt(1, pointer.ornt) || !cursor.ReadInt(2, pointer.usag) ||
            !cursor.ReadInt(3, pointer.mask)) {
            return false;
        }
        const RecordName decoded = DecodeRecordName(name);
        pointer.rcnm = decoded.rcnm;
        pointer.rcid = decoded.rcid;
        return true;
    });
}

bool ReadFeaturePointers(const Iso8211Field& field, std::vector<FeaturePointer>& pointers) {
    return ReadRepeats(field, pointers, [](SubfieldCursor& cursor, FeaturePointer& pointer) {
        std::string lnam;
        if (!cursor.ReadBytes(0, lnam) || !cursor.ReadInt(1, pointer.rind) || !cursor.ReadText(2, pointer.comment)) {
            return false;
        }
        DecodeLongName(lnam, pointer);
        return true;
    });
}

bool ReadVectorPointers(const Iso8211Field& field, std::vector<VectorPointer>& pointers) {
    return ReadRepeats(field, pointers, [](SubfieldCursor& cursor, VectorPointer& pointer) {
        std::string name;
        if (!cursor.ReadBytes(0, name) || !cursor.ReadInt(1, pointer.ornt) || !cursor.ReadInt(2, pointer.usag) ||
            !cursor.ReadInt(3, pointer.topi) || !cursor.ReadInt(4, pointer.mask)) {
            return false;
        }
        const RecordName decoded = DecodeRecordName(name);
        pointer.rcnm = decoded.rcnm;
        pointer.rcid = decoded.rcid;
        return true;
    });
}

bool ReadPosition(const Iso8211Field& field, Point2& position) {
    // The repeat count is not consulted; the first pair is read and the cursor is dropped.
    SubfieldCursor cursor(field);
    return ReadPositionAt(cursor, position);
}

bool ReadPositions(const Iso8211Field& field, std::vector<Point2>& positions) {
    return ReadRepeats(field, positions, ReadPositionAt);
}

bool ReadSoundings(const Iso8211Field& field, std::vector<Sounding>& soundings) {
    return ReadRepeats(field, soundings, [](SubfieldCursor& cursor, Sounding& sounding) {
        Point2 position;
        int32_t depth = 0;
        if (!ReadPositionAt(cursor, position) || !cursor.ReadInt(2, depth)) return false;
        // The depth is converted but not scaled; a double holds any int32_t exactly.
        sounding = Sounding{position.x, position.y, static_cast<double>(depth)};
        return true;
    });
}

}  // namespace qorvel
