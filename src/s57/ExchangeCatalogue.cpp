/*
 * Turns a catalogue file into lists of usable, refused and unreadable entries, and computes and
 * compares file checksums. ReadExchangeCatalogue pulls records one at a time from the ISO 8211
 * reader, finds the CATD field, has ReadEntry fill an entry from its subfields and then passes the
 * name through CheckListedName. A bad record or name is reported and set aside while the loop goes
 * on; a failure of the reader itself throws and yields no catalogue. Reader messages are held in
 * CatalogueReaderReport meanwhile, so that failures can be quoted as reasons. FileCrc32 and
 * SameCrcText work independently of that reading.
 */
#include "s57/ExchangeCatalogue.h"

#include "common/FolderNames.h"
#include "iso8211/Iso8211.h"
#include "s57/SubfieldCursor.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

namespace qorvel {

namespace {

constexpr char kCatalogueField[] = "CATD";

// Strips spaces only, not tabs or line breaks; a text of nothing but spaces becomes empty, which
// callers treat as not given.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// A reader's text on one line: it may break its messages where a line reads better.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return Trimmed(text);
}

// The cast matters: isxdigit is undefined for a negative char, which bytes of 0x80 and above can
// be.
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool IsCrcText(const std::string& text) {
    return text.size() == 8 && std::all_of(text.begin(), text.end(), IsHexDigit);
}

// The catalogue's own reports: the reader's failures become the reason an Error or a lost record
// gives; its warnings and notes go on to the batch's channel as they came.
class CatalogueReaderReport {
public:
    // Keeps a reference, so the batch's channel must outlive this object.
    explicit CatalogueReaderReport(ReportChannel& batch) : batch_(batch) {}

    ReportChannel& Channel() { return recording_; }

    // The failures recorded since the last call, on one line; the rest handed on.
    std::string TakeFailures() {
        std::string failures;
        for (const RecordedLine& line : recording_.Lines()) {
            if (line.stream == ReportStream::ReaderReport && line.reportClass == CE_Failure) {
                failures += (failures.empty() ? "" : "; ") + OneLine(line.text);
            } else if (line.stream == ReportStream::ReaderReport) {
                batch_.ReaderReport(line.reportClass, line.number, line.text);
            } else if (line.stream == ReportStream::ReaderDebug) {
                batch_.ReaderDebug(line.text);
            } else {
                batch_.LoaderLine(line.text);
            }
        }
        // Emptied by assignment, so the channel handed out by Channel() stays the same object and
        // the reader can go on writing to it.
        recording_ = RecordingReport();
        return failures;
    }

private:
    ReportChannel& batch_;
    RecordingReport recording_;
};

// The values of one CATD field by subfield label, each the bytes the field holds for it.
std::map<std::string, std::string> SubfieldValues(const Iso8211Field& field) {
    std::map<std::string, std::string> values;
    SubfieldCursor cursor(field);
    for (int i = 0; i < field.defn->GetSubfieldCount(); ++i) {
        std::string value;
        // A subfield that cannot be read ends the loop, and it and those after it are simply
        // missing from the map. Whether that matters is decided later: a missing FILE is a fault,
        // a missing CRCS is not.
        if (!cursor.ReadBytes(i, value)) break;
        // emplace keeps the first value when a label occurs twice.
        values.emplace(field.defn->GetSubfield(i)->label, value);
    }
    return values;
}

// Returns the first field with this tag that has both definition and data, or null. The pointer
// leads into the record and is good only as long as the record is.
const Iso8211Field* FindField(const Iso8211Record& record, const char* tag) {
    for (const Iso8211Field& field : record.fields) {
        if (HasDefnAndData(&field) && field.defn->tag == tag) return &field;
    }
    return nullptr;
}

// A coordinate as the ASCII catalogue writes it: a decimal number, nothing else.
std::optional<double> Coordinate(const std::string& text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const char* first = text.data();
    // from_chars accepts a leading minus but no plus, so the plus is stepped over here.
    if (first != end && *first == '+') ++first;
    const auto [stop, error] = std::from_chars(first, end, value);
    // Demanding that parsing stops at the end rejects "12.5N"; the finiteness test is needed
    // because from_chars also reads "inf" and "nan". Empty text fails as an invalid argument.
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Why a record cannot be read, or empty when the entry is whole.
class RecordFault {
public:
    // Keeps the first reason and ignores later ones. Returns false so that a reader can report and
    // fail in one statement.
    bool Set(std::string reason) {
        if (reason_.empty()) reason_ = std::move(reason);
        return false;
    }
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// The four bounds: all absent, or all numbers on the globe with south not above north.
bool ReadBounds(const std::map<std::string, std::string>& values, std::optional<CatalogueBounds>& bounds,
                RecordFault& fault) {
    // The order carries meaning: even places are latitudes and odd ones longitudes, and the four
    // match the member order of CatalogueBounds.
    const char* const labels[] = {"SLAT", "WLON", "NLAT", "ELON"};
    std::string texts[4];
    int given = 0;
    for (int i = 0; i < 4; ++i) {
        const auto found = values.find(labels[i]);
        texts[i] = found == values.end() ? "" : Trimmed(found->second);
        if (!texts[i].empty()) ++given;
    }
    // No bounds at all is a valid entry, and bounds stays unset. A blank value counts as absent,
    // so three numbers and one blank are bounds given in part.
    if (given == 0) return true;
    if (given < 4) return fault.Set("bounds given in part");
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> number = Coordinate(texts[i]);
        // Places 0 and 2 (SLAT, NLAT) are limited to 90 degrees, places 1 and 3 (WLON, ELON) to
        // 180.
        const double limit = i % 2 == 0 ? 90.0 : 180.0;
        if (!number || std::fabs(*number) > limit) {
            return fault.Set(std::string(labels[i]) + " '" + texts[i] + "' is no coordinate");
        }
        numbers[i] = *number;
    }
    // Only the latitudes are put in order; a WLON greater than ELON is accepted as it stands.
    if (numbers[0] > numbers[2]) return fault.Set("SLAT lies north of NLAT");
    bounds = CatalogueBounds{numbers[0], numbers[1], numbers[2], numbers[3]};
    return true;
}

// Reads one CATD field into the entry; false with the fault's reason when it cannot.
bool ReadEntry(const Iso8211Field& field, CatalogueEntry& entry, RecordFault& fault) {
    const std::map<std::string, std::string> values = SubfieldValues(field);
    for (const auto& [label, value] : values) {
        // Checked for every subfield before any is used, because a C interface such as fopen would
        // end a name at the zero byte and see a different file from the one listed.
        if (value.find('\0') != std::string::npos) return fault.Set(label + " holds a zero byte");
    }
    const auto text = [&values](const char* label) {
        const auto found = values.find(label);
        return found == values.end() ? std::string() : Trimmed(found->second);
    };
    entry.file = text("FILE");
    // On a fault the entry may be partly filled, so the caller must drop it.
    if (entry.file.empty()) return fault.Set("no FILE");
    entry.implementation = text("IMPL");
    const std::string crc = text("CRCS");
    if (!crc.empty()) {
        if (!IsCrcText(crc)) return fault.Set("CRCS '" + crc + "' is not 8 hex digits");
        entry.crc = crc;
    }
    return ReadBounds(values, entry.bounds, fault);
}

std::string CatalogueLine(const std::string& path, const std::string& text) {
    return (LineText() << "exchange catalogue " << path << ": " << text).str();
}

[[noreturn]] void ThrowUnreadable(const std::string& path, const std::string& why) {
    throw Error((LineText() << "exchange catalogue " << path << " cannot be read: " << why).str());
}

bool IsDriveLetter(const std::string& name) {
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) != 0 && name[1] == ':';
}

}  // namespace

// Works on the text alone and never looks at the disk. Backslashes are turned first, so the tests
// below need to know one separator only.
ListedName CheckListedName(const std::string& listed) {
    ListedName name{listed, ""};
    std::replace(name.file.begin(), name.file.end(), '\\', '/');
    if (name.file.empty()) {
        name.refusal = "the name is empty";
    } else if (name.file.front() == '/') {
        name.refusal = "the path is absolute";
    } else if (IsDriveLetter(name.file)) {
        name.refusal = "the path starts with a drive letter";
    } else {
        size_t start = 0;
        while (start <= name.file.size()) {
            // find gives npos after the last separator, and min turns that into the text's end.
            // For "a/../b" the parts start at 0 and 2, and the second one, "..", is refused; a
            // name like "a..b" passes because whole parts are compared.
            const size_t end = std::min(name.file.find('/', start), name.file.size());
            if (name.file.compare(start, end - start, "..") == 0) {
                name.refusal = "the path leads out of the exchange set (..)";
                break;
            }
            // After the last part this is size + 1, which ends the loop; a trailing '/' gives one
            // empty part at start == size, which compare still allows.
            start = end + 1;
        }
    }
    return name;
}

ExchangeCatalogue ReadExchangeCatalogue(const std::string& path, ReportChannel& report) {
    // Declared before the module, which reports into its channel, and so destroyed after it.
    CatalogueReaderReport readerReport(report);
    // Opened once just to tell a file that cannot be opened from one that is not ISO 8211.
    if (!std::ifstream(path, std::ios::binary)) ThrowUnreadable(path, "it cannot be opened");
    Iso8211Module module(readerReport.Channel());
    if (!module.OpenFile(path.c_str())) {
        ThrowUnreadable(path, "it is no ISO 8211 file (" + readerReport.TakeFailures() + ")");
    }
    // Called for its side effect: warnings from opening go on to the batch before the first
    // record's.
    readerReport.TakeFailures();
    const Iso8211FieldDefn* catd = module.LookupFieldDefn(kCatalogueField);
    if (catd == nullptr) ThrowUnreadable(path, "it declares no CATD field");

    ExchangeCatalogue catalogue;
    long recordNumber = 0;
    for (;;) {
        const Iso8211Record* record = module.NextRecord();
        if (record == nullptr) break;
        // Counts every record delivered, including those skipped or refused, so the numbers match
        // places in the file.
        ++recordNumber;
        readerReport.TakeFailures();  // none for a record read whole; its warnings go on in their place
        const Iso8211Field* field = FindField(*record, kCatalogueField);
        CatalogueEntry entry;
        RecordFault fault;
        if (field == nullptr) fault.Set("no CATD field");
        if (field == nullptr || !ReadEntry(*field, entry, fault)) {
            report.LoaderLine(CatalogueLine(path, (LineText() << "record " << recordNumber
                                                              << " skipped: " << fault.Reason()).str()));
            catalogue.unreadable.push_back({recordNumber, fault.Reason()});
            continue;
        }
        const ListedName name = CheckListedName(entry.file);
        if (!name.refusal.empty()) {
            // Uses the entry's name before it is replaced below, so the report shows the
            // separators as listed.
            report.LoaderLine(CatalogueLine(path, "refused " + entry.file + ": " + name.refusal));
            catalogue.refused.push_back({entry.file, name.refusal});
            continue;
        }
        entry.file = name.file;
        catalogue.entries.push_back(std::move(entry));
    }
    // A null record means either the end or a failure. The messages are taken before the two are
    // told apart, so that late warnings are handed on in both cases.
    const std::string failures = readerReport.TakeFailures();
    if (module.LastReadFailed()) {
        // The failing record was never counted, hence the + 1: after five whole records the sixth
        // is named. Throwing here also discards the entries already gathered.
        ThrowUnreadable(path, (LineText() << "data record " << recordNumber + 1 << " is cut off or malformed ("
                                          << failures << ")").str());
    }
    return catalogue;
}

std::string FileCrc32(const std::string& path) {
    // The deleter closes the file on every way out, including the throws below.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw Error("cannot open " + path + " to compute its CRC-32");
    std::vector<unsigned char> chunk(1 << 16);
    // With a null buffer zlib returns its starting value, which is also the result for an empty
    // file: "00000000".
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (got > 0) crc = crc32(crc, chunk.data(), static_cast<uInt>(got));
        // A short read means the end or an error; ferror tells them apart after the loop.
        if (got < chunk.size()) break;
    }
    if (std::ferror(file.get()) != 0) throw Error("cannot read " + path + " to compute its CRC-32");
    // Eight digits and the terminator; %08lX pads with zeros, so the result always passes
    // IsCrcText.
    char text[9];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(crc & 0xffffffffUL));
    return text;
}

bool SameCrcText(const std::string& listed, const std::string& computed) {
    // Without this test two empty texts would count as the same CRC.
    if (!IsCrcText(listed) || !IsCrcText(computed)) return false;
    return SameIgnoringAsciiCase(listed, computed);
}

}  // namespace qorvel
