/*
 * Opens an ISO 8211 file, checks its 24-byte leader and turns the directory of the header record
 * into field definitions that later data records are matched against. A file must be open before
 * NextRecord delivers anything; it then hands out one record object, refilled on each call, which
 * calls back into LookupFieldDefn and ReportFailure. ScanDecimal reads the decimal numbers of
 * leaders and directories, here and in the record reader. CloseFile drops the record and the
 * definitions together with the file.
 */
#include "iso8211/Iso8211.h"

#include <cpl_error.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qorvel {

// Skips leading blanks, then reads up to the first character that is no digit: "  042" with count
// 5 gives 42. A blank field gives 0 with no sign of an error, so callers must check for 0 where it
// matters.
int64_t ScanDecimal(const char* text, int count) {
    int i = 0;
    while (i < count && text[i] == ' ') ++i;
    int64_t value = 0;
    // Nine digits fit any field of the format; more would only be garbage.
    for (int digits = 0; i < count && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        // Eighteen digits stay below 10^18 and fit an int64_t; further digits are stepped over
        // without being added, so the value cannot overflow.
        if (digits < 18) value = value * 10 + (text[i] - '0');
    }
    return value;
}

namespace {

constexpr int kLeaderSize = 24;

bool IsPrintable(char c) { return c >= 0x20 && c <= 0x7e; }

bool SameIgnoringAsciiCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        // The casts matter: tolower is undefined for a negative char other than EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    // Both strings must end together, else a prefix would count as a match.
    return i == a.size() && b[i] == '\0';
}

}  // namespace

bool LooksLikeIso8211Leader(const char* bytes, size_t size) {
    if (size < static_cast<size_t>(kLeaderSize)) return false;
    for (int i = 0; i < kLeaderSize; ++i) {
        if (!IsPrintable(bytes[i])) return false;
    }
    const char level = bytes[5];
    if (level != '1' && level != '2' && level != '3') return false;
    if (bytes[6] != 'L') return false;
    return bytes[8] == '1' || bytes[8] == ' ';
}

Iso8211Module::Iso8211Module() = default;

Iso8211Module::Iso8211Module(ReportChannel& channel) : report_(channel) {}

void Iso8211Module::ReportFailure(int number, const std::string& text) {
    // NextRecord clears this flag before reading, so after a null record it tells an error from
    // the end of the file.
    lastReadFailed_ = true;
    report_->ReaderReport(CE_Failure, number, text);
}

Iso8211Module::~Iso8211Module() { CloseFile(); }

void Iso8211Module::CloseFile() {
    if (file != nullptr) {
        VSIFCloseL(file);
        file = nullptr;
    }
    // Fields of the record hold raw pointers to these definitions, so the two go together.
    // Pointers handed out by NextRecord and LookupFieldDefn are dead after this.
    currentRecord.reset();
    fieldDefns.clear();
}

bool Iso8211Module::OpenFile(const char* path) {
    if (file != nullptr) CloseFile();

    file = VSIFOpenL(path, "rb");
    if (file == nullptr) {
        ReportFailure(CPLE_OpenFailed, FormatText("Unable to open DDF file `%s'.", path));
        return false;
    }

    char leader[kLeaderSize];
    if (VSIFReadL(leader, 1, kLeaderSize, file) != static_cast<size_t>(kLeaderSize)) {
        CloseFile();
        ReportFailure(CPLE_FileIO, FormatText("Leader is short on DDF file `%s'.", path));
        return false;
    }

    bool valid = LooksLikeIso8211Leader(leader, sizeof leader);
    if (valid) {
        recordLength = static_cast<int>(ScanDecimal(leader, 5));
        fieldControlLength = static_cast<int>(ScanDecimal(leader + 10, 2));
        fieldAreaStart = static_cast<int>(ScanDecimal(leader + 12, 5));
        sizeFieldLength = static_cast<int>(ScanDecimal(leader + 20, 1));
        sizeFieldPos = static_cast<int>(ScanDecimal(leader + 21, 1));
        sizeFieldTag = static_cast<int>(ScanDecimal(leader + 23, 1));
        // A number that scanned as 0 is refused here. With all three widths at least 1, the
        // directory walk below moves forward on each step.
        valid = recordLength >= kLeaderSize && fieldControlLength != 0 && fieldAreaStart >= kLeaderSize &&
                sizeFieldLength != 0 && sizeFieldPos != 0 && sizeFieldTag != 0;
    }
    if (!valid) {
        CloseFile();
        ReportFailure(CPLE_AppDefined, FormatText("File `%s' does not appear to have\na valid ISO 8211 header.\n", path));
        return false;
    }

    // The whole record in one buffer, with zero padding so that a directory entry cut off
    // by the end of the record reads as blanks rather than past the buffer.
    const int entryWidth = sizeFieldLength + sizeFieldPos + sizeFieldTag;
    std::vector<char> record(static_cast<size_t>(recordLength + entryWidth + 1), '\0');
    std::copy(leader, leader + kLeaderSize, record.begin());
    const size_t rest = static_cast<size_t>(recordLength - kLeaderSize);
    if (VSIFReadL(record.data() + kLeaderSize, 1, rest, file) != rest) {
        ReportFailure(CPLE_FileIO, FormatText("Header record is short on DDF file `%s'.", path));
        return false;
    }

    int entryCount = 0;
    for (int pos = kLeaderSize; pos < recordLength && record[static_cast<size_t>(pos)] != kFieldTerminator;
         pos += entryWidth) {
        ++entryCount;
    }

    for (int i = 0; i < entryCount; ++i) {
        const char* entry = record.data() + kLeaderSize + static_cast<size_t>(i) * static_cast<size_t>(entryWidth);
        const std::string tag(entry, static_cast<size_t>(sizeFieldTag));
        // An entry is tag, length, position: with widths 4, 3 and 4, "0001" "043" "0120" means 43
        // bytes starting 120 bytes into the field area.
        const int64_t length = ScanDecimal(entry + sizeFieldTag, sizeFieldLength);
        const int64_t position = ScanDecimal(entry + sizeFieldTag + sizeFieldLength, sizeFieldPos);
        // A field may end exactly at the record's end: length 300, field area at 100 and position
        // 150 leave 50 bytes, so 50 passes and 51 fails.
        if (fieldAreaStart + position < 0 || recordLength - fieldAreaStart - position < length) {
            ReportFailure(CPLE_FileIO, FormatText("Header record invalid on DDF file `%s'.", path));
            return false;
        }
        auto defn = std::make_unique<Iso8211FieldDefn>();
        // A definition that fails to initialize is left out without failing the open; a data
        // record that uses its tag is later refused as having an undefined field.
        if (defn->Initialize(this, tag, record.data() + fieldAreaStart + position, static_cast<int>(length))) {
            fieldDefns.push_back(std::move(defn));
        }
    }
    return true;
}

Iso8211Record* Iso8211Module::NextRecord() {
    lastReadFailed_ = false;
    if (file == nullptr) return nullptr;
    // Created on first use, after the header is read, because the record's constructor copies
    // sizeFieldTag from the module.
    if (!currentRecord) currentRecord = std::make_unique<Iso8211Record>(this);
    return currentRecord->Read() ? currentRecord.get() : nullptr;
}

Iso8211FieldDefn* Iso8211Module::LookupFieldDefn(const char* fieldTag) const {
    // Every field of every record is looked up here: compare lengths and bytes, not strings.
    const size_t length = std::strlen(fieldTag);
    for (const auto& defn : fieldDefns) {
        if (defn->tag.size() == length && std::memcmp(defn->tag.data(), fieldTag, length) == 0) return defn.get();
    }
    // Reached when no tag matches exactly, so an exact match wins over one that differs in case,
    // wherever it stands in the list.
    for (const auto& defn : fieldDefns) {
        if (SameIgnoringAsciiCase(defn->tag, fieldTag)) return defn.get();
    }
    return nullptr;
}

}  // namespace qorvel
