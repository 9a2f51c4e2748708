// Reader of ISO/IEC 8211 files, the encoding of S-57 cells.
//
// The module reads the data descriptive record (leader, directory, one field
// description per tag) and then the data records one at a time into a single
// reused record. Every report goes to the batch's channel, which hands it to GDAL's
// CPLError; nothing is thrown.
// Whatever the bytes of the file, no read goes past a buffer: lengths and
// positions from the file are checked before they are used.
#pragma once

#include "common/Report.h"

#include <cpl_vsi.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorvel {

constexpr char kFieldTerminator = 0x1e;
constexpr char kUnitTerminator = 0x1f;

// Error number of the reader's own, for warnings about format controls.
constexpr int kFormatControlsWarning = 1301;

class Iso8211Module;

enum class SubfieldType { Integer = 0, Float = 1, String = 2, BinaryString = 3 };

class Iso8211SubfieldDefn {
public:
    Iso8211SubfieldDefn() = default;
    explicit Iso8211SubfieldDefn(ReportChannel& channel) : report_(channel) {}

    std::string label;
    std::string format;  // empty until the format controls are parsed
    SubfieldType formatType = SubfieldType::String;
    int binaryFormat = 0;  // 1 unsigned, 2 signed, 4 IEEE float; 0 for text forms
    bool variable = true;
    char unitTerminator = kUnitTerminator;
    int width = 0;

    // Sets format, width and type from one token such as "A", "I(5)", "b24", "B(40)".
    bool SetFormat(const std::string& token);

    // The value's length in bytes; *consumed gets the bytes to advance to the next subfield.
    int MeasureData(const char* data, int maxBytes, int* consumed) const;
    // The value as a zero-terminated text in this definition's own buffer, valid until the
    // next read on this definition. *length (when given) gets the bytes copied before the zero.
    const char* ReadText(const char* data, int maxBytes, int* consumed, int* length = nullptr);
    int32_t ReadInt(const char* data, int maxBytes, int* consumed);
    double ReadFloat(const char* data, int maxBytes, int* consumed);

private:
    // Grows only: one buffer serves every read of this subfield.
    std::vector<char> textBuffer;
    ReportLink report_;
};

class Iso8211FieldDefn {
public:
    Iso8211Module* module = nullptr;
    std::string tag;
    std::string fieldName;
    std::string arrayDescriptor;
    std::string formatControls;
    int data_struct_code = 0;
    int data_type_code = 0;
    bool repeating = false;
    int fixedWidth = 0;
    std::vector<std::unique_ptr<Iso8211SubfieldDefn>> subfields;

    // Builds the definition from its description bytes; false drops the tag.
    bool Initialize(Iso8211Module* owner, const std::string& fieldTag, const char* description,
                    int descriptionLength);

    int GetSubfieldCount() const { return static_cast<int>(subfields.size()); }
    Iso8211SubfieldDefn* GetSubfield(int i) const {
        return i >= 0 && i < GetSubfieldCount() ? subfields[static_cast<size_t>(i)].get() : nullptr;
    }

private:
    void BuildSubfields();
    bool ApplyFormatControls();

    ReportLink report_;  // the owner's channel once initialized
};

// Expands repeat counts and nested groups: "(A,I(5),3A)" becomes "A,I(5),A,A,A".
std::string ExpandFormat(const std::string& source);

// One field instance: a view into the record's bytes, valid until the next record is read.
class Iso8211Field {
public:
    Iso8211FieldDefn* defn = nullptr;
    int size = 0;  // field terminator included
    const char* data = nullptr;

    int CountRepeats() const;
};

class Iso8211Record {
public:
    explicit Iso8211Record(Iso8211Module* owner);

    Iso8211Module* module;
    bool reuseHeader = false;
    int fieldOffset = 0;
    int fieldAreaStart = 0;
    int sizeFieldTag;
    int sizeFieldPos = 0;
    int sizeFieldLength = 0;
    int dataSize = 0;
    std::vector<char> data;  // directory and field area; see PadData
    std::vector<Iso8211Field> fields;

    int GetFieldCount() const { return static_cast<int>(fields.size()); }
    const Iso8211Field* GetField(int i) const {
        return i >= 0 && i < GetFieldCount() ? &fields[static_cast<size_t>(i)] : nullptr;
    }

    bool Read();

private:
    bool ReadWhole();
    bool ReadZeroLengthVariant(int entryWidth);
    bool BuildFields(int entryCount, int entryWidth);
    void PadData();
};

class Iso8211Module {
public:
    Iso8211Module();
    explicit Iso8211Module(ReportChannel& channel);
    ~Iso8211Module();
    Iso8211Module(const Iso8211Module&) = delete;
    Iso8211Module& operator=(const Iso8211Module&) = delete;

    bool OpenFile(const char* path);
    void CloseFile();
    bool IsOpen() const { return file != nullptr; }

    // The next data record, or null at the end of the file or on error.
    Iso8211Record* NextRecord();
    Iso8211FieldDefn* LookupFieldDefn(const char* fieldTag) const;
    // The last NextRecord ended on a failure the reader reported, not at the end of the file.
    bool LastReadFailed() const { return lastReadFailed_; }

    // The channel the reader reports on.
    ReportChannel& Channel() const { return *report_; }
    // Reports a failure: the file cannot be opened, or the record being read is lost.
    void ReportFailure(int number, const std::string& text);

    VSILFILE* file = nullptr;
    int recordLength = 0;
    int fieldControlLength = 0;
    int fieldAreaStart = 0;
    int sizeFieldLength = 0;
    int sizeFieldPos = 0;
    int sizeFieldTag = 0;
    std::vector<std::unique_ptr<Iso8211FieldDefn>> fieldDefns;
    std::unique_ptr<Iso8211Record> currentRecord;

private:
    ReportLink report_;
    bool lastReadFailed_ = false;
};

// Whether the bytes begin as the leader of an ISO 8211 record does: 24 printable characters, a
// record level of 1, 2 or 3 and the leader identifier 'L'. False when fewer than 24 bytes are given.
bool LooksLikeIso8211Leader(const char* bytes, size_t size);

// Decimal number read leniently: leading blanks skipped, stops at the first non-digit,
// no digits give 0. Reads at most `count` characters.
int64_t ScanDecimal(const char* text, int count);

}  // namespace qorvel
