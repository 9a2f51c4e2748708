/*
 * Reads data records one after another into a single buffer and points each field at its bytes
 * there. Read either takes a whole record, leader and directory included, or, once a leader has
 * asked for its header to be reused, just fresh field bytes over the old ones. ReadWhole turns to
 * ReadZeroLengthVariant when the leader gives length 0; both paths end in BuildFields, which looks
 * the tags up in the module's definitions. The buffer leaves out the 24-byte leader, so offsets
 * counted from the record start are lowered by 24. A false return means a reported failure, except
 * at a clean end of file.
 */
#include "iso8211/Iso8211.h"

#include <cpl_error.h>

#include <algorithm>

namespace qorvel {

namespace {

constexpr int kLeaderSize = 24;
// Field bytes of the zero-length variant arrive in pieces of this size, so that a
// declared length larger than the file allocates no more than the file holds.
constexpr int64_t kReadChunk = 1 << 16;
// Largest record buffer the reader grows to: far above any real cell, and low enough that
// sizes, offsets and the small sums made of them stay within an int.
constexpr int64_t kMaxRecordBytes = INT32_MAX / 2;

void ReportShortRecord(Iso8211Module& module) { module.ReportFailure(CPLE_FileIO, "Data record is short on DDF file."); }

// The buffer would grow past kMaxRecordBytes: report the size it would have needed.
bool RefuseToGrow(Iso8211Module& module, int64_t wanted) {
    // The limit itself is still allowed. A true result means the failure has been reported, so
    // callers just return false.
    if (wanted <= kMaxRecordBytes) return false;
    // The size is capped at INT32_MAX because the message prints it as an int.
    module.ReportFailure(CPLE_OutOfMemory, FormatText("Cannot allocate %d bytes",
                                                      static_cast<int>(std::min<int64_t>(wanted, INT32_MAX))));
    return true;
}

}  // namespace

Iso8211Record::Iso8211Record(Iso8211Module* owner) : module(owner), sizeFieldTag(owner->sizeFieldTag) {}

bool Iso8211Record::Read() {
    if (!reuseHeader) return ReadWhole();

    // Just the field area is read again: a record of length 100 with its field area at 50 has
    // dataSize 76 and fieldOffset 26, so 50 bytes are wanted.
    const int wanted = dataSize - fieldOffset;
    if (fieldOffset < 0 || wanted <= 0) {
        // Nothing to re-read would deliver the same record forever.
        module->ReportFailure(CPLE_FileIO, "Data record appears to be corrupt on DDF file.\n");
        return false;
    }
    // The bytes land in place and the buffer is not resized, so the sizes and pointers in fields
    // stay valid and need no rebuilding.
    const size_t got = VSIFReadL(data.data() + fieldOffset, 1, static_cast<size_t>(wanted), module->file);
    if (got == static_cast<size_t>(wanted)) return true;
    // No bytes at the end of the file is the normal end of the records, so nothing is reported; a
    // partial read is an error.
    if (got == 0 && VSIFEofL(module->file)) return false;
    module->ReportFailure(CPLE_FileIO, "Data record is short on DDF file.\n");
    return false;
}

bool Iso8211Record::ReadWhole() {
    fields.clear();
    data.clear();
    reuseHeader = false;
    dataSize = 0;

    char leader[kLeaderSize];
    const size_t got = VSIFReadL(leader, 1, kLeaderSize, module->file);
    if (got == 0 && VSIFEofL(module->file)) return false;
    if (got < static_cast<size_t>(kLeaderSize)) {
        module->ReportFailure(CPLE_FileIO, "Leader is short on DDF file.");
        return false;
    }

    const int recordLength = static_cast<int>(ScanDecimal(leader, 5));
    fieldAreaStart = static_cast<int>(ScanDecimal(leader + 12, 5));
    // Taken as single characters rather than through ScanDecimal, so that a blank shows up as
    // corrupt: ' ' - '0' is -16, outside 0 to 9.
    sizeFieldLength = leader[20] - '0';
    sizeFieldPos = leader[21] - '0';
    sizeFieldTag = leader[23] - '0';
    const auto isDigitSize = [](int size) { return size >= 0 && size <= 9; };
    if (!isDigitSize(sizeFieldLength) || !isDigitSize(sizeFieldPos) || !isDigitSize(sizeFieldTag)) {
        module->ReportFailure(CPLE_AppDefined, "ISO8211 record leader appears to be corrupt.");
        return false;
    }
    // From the next call on, Read skips the leader and directory and keeps the layout of this
    // record.
    if (leader[6] == 'R') reuseHeader = true;
    fieldOffset = fieldAreaStart - kLeaderSize;
    const int entryWidth = sizeFieldPos + sizeFieldLength + sizeFieldTag;

    // 25 is the leader plus one byte, which keeps dataSize at 1 or more, as the look at the last
    // byte below needs. Length 0 selects the variant whatever the field area start says.
    if (recordLength < 25 || fieldAreaStart < kLeaderSize) {
        if (recordLength == 0) return ReadZeroLengthVariant(entryWidth);
        module->ReportFailure(CPLE_FileIO,
                              "Data record appears to be corrupt on DDF file.\n -- ensure that the files were uncompressed "
                              "without modifying\ncarriage return/linefeeds (by default WINZIP does this).");
        return false;
    }

    dataSize = recordLength - kLeaderSize;
    data.resize(static_cast<size_t>(dataSize));
    if (VSIFReadL(data.data(), 1, static_cast<size_t>(dataSize), module->file) != static_cast<size_t>(dataSize)) {
        ReportShortRecord(*module);
        return false;
    }

    // Records whose line ends were rewritten lose bytes: read on until a field terminator.
    while (data[static_cast<size_t>(dataSize) - 1] != kFieldTerminator &&
           (dataSize < 2 || data[static_cast<size_t>(dataSize) - 2] != kFieldTerminator)) {
        // Each pass adds one byte, so the loop ends at a terminator in one of the last two places,
        // at the end of the file or at the size limit.
        if (RefuseToGrow(*module, static_cast<int64_t>(dataSize) + 1)) return false;
        char extra;
        if (VSIFReadL(&extra, 1, 1, module->file) != 1) {
            ReportShortRecord(*module);
            return false;
        }
        data.push_back(extra);
        ++dataSize;
        module->Channel().ReaderDebug("Didn't find field terminator, read one more byte.");
    }

    // Must come before the directory walk, which would stay at the same position forever with a
    // width of 0.
    if (entryWidth <= 0) {
        module->ReportFailure(CPLE_FileIO, FormatText("Invalid entry width = %d", entryWidth));
        return false;
    }
    int entryCount = 0;
    for (int pos = 0; pos < dataSize && data[static_cast<size_t>(pos)] != kFieldTerminator; pos += entryWidth) {
        ++entryCount;
    }
    return BuildFields(entryCount, entryWidth);
}

bool Iso8211Record::ReadZeroLengthVariant(int entryWidth) {
    module->Channel().ReaderDebug("Record with zero length, use variant (C.1.5.1) logic.");
    dataSize = 0;
    data.clear();
    fields.clear();
    if (entryWidth == 0) {
        module->ReportFailure(CPLE_OutOfMemory, FormatText("Invalid record buffer size : %d.", 0));
        return false;
    }

    std::vector<char> entry(static_cast<size_t>(entryWidth));
    int entryCount = 0;
    for (;;) {
        // The directory's length is unknown here, so it is read entry by entry until one begins
        // with the field terminator.
        if (VSIFReadL(entry.data(), 1, entry.size(), module->file) != entry.size()) {
            ReportShortRecord(*module);
            return false;
        }
        if (RefuseToGrow(*module, static_cast<int64_t>(data.size() + entry.size()))) return false;
        data.insert(data.end(), entry.begin(), entry.end());
        if (entry[0] == kFieldTerminator) break;
        ++entryCount;
    }
    // The last read took a full entry though just its first byte, the terminator, belongs to the
    // directory. With width 11 the file goes back 10 bytes, and the buffer drops the same 10:
    // three entries leave 34 bytes, 33 plus the terminator.
    VSIFSeekL(module->file, VSIFTellL(module->file) - static_cast<vsi_l_offset>(entryWidth - 1), SEEK_SET);
    data.resize(data.size() - static_cast<size_t>(entryWidth - 1));

    for (int i = 0; i < entryCount; ++i) {
        const char* lengthDigits = data.data() + static_cast<size_t>(i) * static_cast<size_t>(entryWidth) + sizeFieldTag;
        // The length is scanned before the buffer grows, since a resize may move the data and
        // leave lengthDigits dangling.
        int64_t remaining = ScanDecimal(lengthDigits, sizeFieldLength);
        while (remaining > 0) {
            // A field of 150000 bytes comes in pieces of 65536, 65536 and 18928.
            const size_t piece = static_cast<size_t>(std::min(remaining, kReadChunk));
            const size_t start = data.size();
            if (RefuseToGrow(*module, static_cast<int64_t>(start + piece))) return false;
            data.resize(start + piece);
            if (VSIFReadL(data.data() + start, 1, piece, module->file) != piece) {
                ReportShortRecord(*module);
                return false;
            }
            remaining -= static_cast<int64_t>(piece);
        }
    }
    dataSize = static_cast<int>(data.size());
    return BuildFields(entryCount, entryWidth);
}

void Iso8211Record::PadData() {
    // Zero bytes after the last entry: an entry cut off by the end of the data reads as
    // blanks and never past the buffer.
    const int entryWidth = sizeFieldPos + sizeFieldLength + sizeFieldTag;
    // dataSize stays as it was, so the padding does not count as field bytes in the bounds check
    // of BuildFields.
    data.resize(static_cast<size_t>(dataSize) + static_cast<size_t>(entryWidth) + 1, '\0');
}

bool Iso8211Record::BuildFields(int entryCount, int entryWidth) {
    // Has to run before field pointers are taken, because the resize may move the buffer.
    PadData();
    fields.resize(static_cast<size_t>(entryCount));
    for (int i = 0; i < entryCount; ++i) {
        const char* entry = data.data() + static_cast<size_t>(i) * static_cast<size_t>(entryWidth);
        const std::string tag(entry, static_cast<size_t>(sizeFieldTag));
        const int64_t length = ScanDecimal(entry + sizeFieldTag, sizeFieldLength);
        const int64_t position = ScanDecimal(entry + sizeFieldTag + sizeFieldLength, sizeFieldPos);

        Iso8211FieldDefn* defn = module->LookupFieldDefn(tag.c_str());
        if (defn == nullptr) {
            module->ReportFailure(CPLE_AppDefined,
                                  FormatText("Undefined field `%s' encountered in data record.", tag.c_str()));
            // One bad entry drops the fields already built, so no partial record is left behind.
            fields.clear();
            return false;
        }
        // With dataSize 76, field area at 50 and position 30, 76 - 30 - 50 + 24 leaves 20 bytes:
        // length 20 passes, 21 fails.
        if (fieldAreaStart + position - kLeaderSize < 0 || dataSize - position - fieldAreaStart + kLeaderSize < length) {
            module->ReportFailure(CPLE_AppDefined, FormatText("Not enough byte to initialize field `%s'.", tag.c_str()));
            fields.clear();
            return false;
        }
        Iso8211Field& field = fields[static_cast<size_t>(i)];
        field.defn = defn;
        field.size = static_cast<int>(length);
        // Points into the record's buffer without copying, so the bytes change or go away with the
        // next Read.
        field.data = data.data() + fieldAreaStart - kLeaderSize + position;
    }
    return true;
}

}  // namespace qorvel
