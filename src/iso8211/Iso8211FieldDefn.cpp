/*
 * Turns the description of an ISO 8211 field into subfield definitions, and then measures and
 * decodes subfield values with them. A description splits into name, array descriptor and format
 * controls; the descriptor's labels create the subfields, and the expanded format list gives them
 * their formats in the same order. The widths and terminator rules set there drive every later
 * read, so a definition must be initialized before values are read through it. Reads take a
 * pointer and the bytes left, and report how far to advance, which lets a caller walk a field
 * subfield by subfield.
 */
#include "iso8211/Iso8211.h"

#include <cpl_error.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qorvel {

namespace {

// Nesting and output limits of the format expansion: real format controls stay far
// below them, while a hostile "(99999999(99999999A))" must not exhaust memory or stack.
constexpr int kMaxExpansionDepth = 64;
// 4 MiB of text. The size is tested before each append, so a result may pass the limit by the last
// piece added.
constexpr size_t kMaxExpansionSize = 1u << 22;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// End of the item that starts at `from`: the first ',' outside parentheses, or the end.
size_t ItemEnd(const std::string& text, size_t from) {
    // Commas inside parentheses belong to the item: in "(A,I(5)),R" the item starting at 0 ends at
    // index 8. A stray ')' takes the depth below zero, and a comma still ends the item then.
    int depth = 0;
    for (size_t k = from; k < text.size(); ++k) {
        if (text[k] == '(') {
            ++depth;
        } else if (text[k] == ')') {
            --depth;
        } else if (text[k] == ',' && depth <= 0) {
            return k;
        }
    }
    return text.size();
}

std::string WithoutOuterCharacters(const std::string& text) {
    // Drops the first and last character without looking at them; callers pass text that starts
    // with '('.
    return text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
}

// Walks the text once, recursing into groups and repeated items and copying the rest. "2(A,I(5))"
// reads a repeat of 2, strips the body to "A,I(5)", expands that once and appends it twice, giving
// "A,I(5),A,I(5)".
void Expand(const std::string& source, int depth, std::string& out) {
    size_t i = 0;
    while (i < source.size() && out.size() < kMaxExpansionSize) {
        // A digit is a repeat count only at the start of an item. The 5 of "I(5)" and the digits
        // of "b24" follow something else and are copied as they are.
        const bool itemStart = i == 0 || source[i - 1] == ',';
        if (itemStart && depth < kMaxExpansionDepth && source[i] == '(') {
            const size_t end = ItemEnd(source, i);
            Expand(WithoutOuterCharacters(source.substr(i, end - i)), depth + 1, out);
            i = end;
        } else if (itemStart && depth < kMaxExpansionDepth && IsDigit(source[i])) {
            size_t bodyStart = i;
            long repeat = 0;
            while (bodyStart < source.size() && IsDigit(source[bodyStart])) {
                repeat = std::min<long>(repeat * 10 + (source[bodyStart] - '0'), 1000000000L);
                ++bodyStart;
            }
            const size_t end = ItemEnd(source, bodyStart);
            std::string body = source.substr(bodyStart, end - bodyStart);
            if (!body.empty() && body[0] == '(') body = WithoutOuterCharacters(body);
            std::string expanded;
            // The body is expanded once into its own string and then copied, so the work does not
            // grow with the repeat count.
            Expand(body, depth + 1, expanded);
            // A repeat of 0 adds nothing. The commas around it are still copied, and the empty
            // piece between them is dropped when the list is split.
            for (long k = 0; k < repeat && out.size() < kMaxExpansionSize; ++k) {
                if (k > 0) out += ',';
                out += expanded;
            }
            i = end;
        } else {
            // Ordinary characters and the commas between items pass through here, and so does all
            // text once the depth limit is reached, which is then left unexpanded.
            out += source[i];
            ++i;
        }
    }
}

// "A!!B" gives "A" and "B". A start just past the end ends the loop, so text ending in a separator
// adds no piece.
std::vector<std::string> SplitDroppingEmpty(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// One unit of a field description: up to a unit or field terminator, which is consumed.
std::string FetchUnit(const char* bytes, int available, int* consumed) {
    // The scan stops at the last available byte at the latest, so the test after it stays within
    // the bytes. With nothing available the unit is empty and 0 bytes are consumed.
    int i = 0;
    while (i < available - 1 && bytes[i] != kUnitTerminator && bytes[i] != kFieldTerminator) ++i;
    *consumed = i;
    if (i < available && (bytes[i] == kUnitTerminator || bytes[i] == kFieldTerminator)) ++*consumed;
    return std::string(bytes, static_cast<size_t>(i));
}

// A blank means 0. Callers check the range first, so other characters do not get here.
int StructCode(char c) { return c == ' ' ? 0 : c - '0'; }

// Expects the bytes least significant first and copies them in the host's own order, so it relies
// on a little-endian host. A combination of form and width that has no branch gives 0 in both
// results.
int32_t FromBytes(const unsigned char* b, int binaryFormat, int width, double* asDouble) {
    // Returns the integer form; *asDouble gets the value as a double.
    uint32_t u = 0;
    int32_t result = 0;
    double value = 0.0;
    if (binaryFormat == 1 || binaryFormat == 2) {
        if (width == 1) {
            u = b[0];
            result = binaryFormat == 1 ? static_cast<int32_t>(u) : static_cast<int8_t>(b[0]);
            value = binaryFormat == 1 ? static_cast<double>(u) : static_cast<double>(static_cast<int8_t>(b[0]));
        } else if (width == 2) {
            uint16_t v;
            std::memcpy(&v, b, 2);
            result = binaryFormat == 1 ? static_cast<int32_t>(v) : static_cast<int16_t>(v);
            value = binaryFormat == 1 ? static_cast<double>(v) : static_cast<double>(static_cast<int16_t>(v));
        } else if (width == 4) {
            std::memcpy(&u, b, 4);
            // An unsigned value above the int range wraps here while the double keeps it: FF FF FF
            // FF as unsigned gives -1 and 4294967295.0. ReadFloat is the way to get such a value
            // whole.
            result = static_cast<int32_t>(u);
            value = binaryFormat == 1 ? static_cast<double>(u) : static_cast<double>(static_cast<int32_t>(u));
        }
    } else if (binaryFormat == 4) {
        if (width == 4) {
            float f;
            std::memcpy(&f, b, 4);
            value = f;
        } else if (width == 8) {
            std::memcpy(&value, b, 8);
        }
        // Truncation toward zero; values no int can hold read as 0 rather than overflow.
        if (std::isfinite(value) && value > -2147483649.0 && value < 2147483648.0) {
            // The bounds lie one outside the int range because the fraction is cut off:
            // -2147483648.5 still becomes -2147483648. A cast from beyond them would be undefined.
            result = static_cast<int32_t>(value);
        }
    }
    *asDouble = value;
    return result;
}

// The value's bytes least significant first: "b" forms are little-endian, "B" big-endian.
void CopyInFileOrder(const char* data, int width, bool bigEndian, unsigned char* bytes) {
    // For the big-endian bytes 01 02 this writes 02 01, which reads as 258. Callers keep the width
    // within their 8-byte buffer.
    for (int i = 0; i < width; ++i) bytes[i] = static_cast<unsigned char>(bigEndian ? data[width - 1 - i] : data[i]);
}

// Leading blanks are skipped, reading stops at the first character that is no digit, and no digits
// give 0, so "5)" gives 5. Values beyond an int are clamped: "3000000000" gives 2147483647.
int32_t TextToInt(const char* text) {
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    return static_cast<int32_t>(std::clamp<long long>(v, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
}

// Sum of the subfield widths, or 0 when one of them is variable. A format may declare any
// width up to the largest int; a sum beyond it saturates there, which no field can reach.
int SumOfFixedWidths(const std::vector<std::unique_ptr<Iso8211SubfieldDefn>>& subfields) {
    // Held in 64 bits so that adding one more width cannot overflow before the sum is cut back to
    // an int.
    int64_t sum = 0;
    for (const auto& subfield : subfields) {
        if (subfield->width == 0) return 0;
        sum = std::min<int64_t>(sum + subfield->width, std::numeric_limits<int>::max());
    }
    return static_cast<int>(sum);
}

}  // namespace

std::string ExpandFormat(const std::string& source) {
    std::string out;
    Expand(source, 0, out);
    return out;
}

bool Iso8211FieldDefn::Initialize(Iso8211Module* owner, const std::string& fieldTag, const char* description,
                                  int descriptionLength) {
    module = owner;
    // Set before anything else can report, since the checks below and the subfields built later
    // use this channel.
    report_ = ReportLink(owner->Channel());
    tag = fieldTag;
    // A description too short to hold the two codes is treated as having blanks there, which read
    // as 0.
    const char structChar = descriptionLength > 0 ? description[0] : ' ';
    const char typeChar = descriptionLength > 1 ? description[1] : ' ';

    if (structChar == ' ' || (structChar >= '0' && structChar <= '3')) {
        data_struct_code = StructCode(structChar);
    } else {
        // The failure is reported but the field is kept, as an elementary one without subfields.
        data_struct_code = 0;
        report_->ReaderReport(CE_Failure, CPLE_AppDefined,
                              FormatText("Unrecognised data_struct_code value %c.\nField %s initialization incorrect.",
                                         structChar, tag.c_str()));
    }
    if (typeChar == ' ' || (typeChar >= '0' && typeChar <= '6')) {
        data_type_code = StructCode(typeChar);
    } else {
        data_type_code = 0;
        report_->ReaderReport(CE_Failure, CPLE_AppDefined,
                              FormatText("Unrecognised data_type_code value %c.\nField %s initialization incorrect.",
                                         typeChar, tag.c_str()));
    }

    // Skips the field controls, whose length the module holds, but goes no further than the
    // description itself.
    int position = std::min(module->fieldControlLength, descriptionLength);
    // The order is that of the units in the description; each fetch starts where the last one
    // stopped.
    std::string* units[] = {&fieldName, &arrayDescriptor, &formatControls};
    for (std::string* unit : units) {
        int consumed = 0;
        *unit = FetchUnit(description + position, descriptionLength - position, &consumed);
        position += consumed;
    }

    // An elementary field has no subfields to build, so its format controls are not looked at and
    // it is accepted as it is.
    if (data_struct_code == 0) return true;
    BuildSubfields();
    return ApplyFormatControls();
}

void Iso8211FieldDefn::BuildSubfields() {
    std::string labels = arrayDescriptor;
    // Only the labels after the last '*' are kept, and the star makes them a repeating group:
    // "*YCOO!XCOO" gives YCOO and XCOO with repeating set.
    const size_t star = labels.rfind('*');
    if (star != std::string::npos) labels = labels.substr(star);
    if (!labels.empty() && labels[0] == '*') {
        repeating = true;
        labels.erase(0, 1);
    }
    // Trailing blanks are trimmed from each label, but its first character stays even when it is a
    // blank.
    for (std::string label : SplitDroppingEmpty(labels, '!')) {
        while (label.size() > 1 && label.back() == ' ') label.pop_back();
        auto subfield = std::make_unique<Iso8211SubfieldDefn>(*report_);
        subfield->label = label;
        subfields.push_back(std::move(subfield));
    }
}

// Pairs formats with subfields by position, so BuildSubfields must have run. A false result makes
// Initialize fail.
bool Iso8211FieldDefn::ApplyFormatControls() {
    // The shortest text that passes is "()", which holds no formats and so suits only a field
    // without subfields.
    if (formatControls.size() < 2 || formatControls.front() != '(' || formatControls.back() != ')') {
        report_->ReaderReport(CE_Warning, kFormatControlsWarning,
                              FormatText("Format controls for `%s' field missing brackets:%s", tag.c_str(),
                                         formatControls.c_str()));
        return false;
    }
    const std::vector<std::string> pieces = SplitDroppingEmpty(ExpandFormat(formatControls), ',');
    size_t taken = 0;
    for (const std::string& piece : pieces) {
        // Surplus formats are only warned about, as each subfield already has one. Too few is an
        // error below, because a subfield without a format could not be decoded.
        if (taken == subfields.size()) {
            report_->ReaderReport(CE_Warning, kFormatControlsWarning,
                                  FormatText("Got more formats than subfields for field `%s'.", tag.c_str()));
            break;
        }
        size_t digits = 0;
        while (digits < piece.size() && IsDigit(piece[digits])) ++digits;
        // Text that the expansion left alone at its depth limit can still have a repeat count in
        // front, so leading digits are cut off: "3A" is passed as "A".
        if (!subfields[taken]->SetFormat(piece.substr(digits))) return false;
        ++taken;
    }
    if (taken < subfields.size()) {
        report_->ReaderReport(CE_Warning, kFormatControlsWarning,
                              FormatText("Got less formats than subfields for field `%s'.", tag.c_str()));
        return false;
    }
    // Computed once all widths are known. It stays 0 if any subfield is variable, which sends
    // CountRepeats down its slower path.
    fixedWidth = SumOfFixedWidths(subfields);
    return true;
}

bool Iso8211SubfieldDefn::SetFormat(const std::string& token) {
    format = token;
    const char first = token.empty() ? '\0' : token[0];
    const char second = token.size() > 1 ? token[1] : '\0';
    // "I(5)" gives a fixed width of 5. "A(0)" and "A()" give 0, which means variable, as does a
    // plain "A".
    if (second == '(') {
        width = std::max(0, TextToInt(token.c_str() + 2));
        variable = width == 0;
    } else {
        variable = true;
    }

    switch (first) {
        case 'A':
        case 'C':
            formatType = SubfieldType::String;
            break;
        case 'I':
        case 'S':
            formatType = SubfieldType::Integer;
            break;
        case 'R':
            formatType = SubfieldType::Float;
            break;
        case 'B':
        case 'b':
            // Binary values may contain the terminator bytes as data, so they are measured by
            // width and not by searching.
            variable = false;
            if (second == '(') {
                // The width in parentheses counts bits and must fill whole bytes. "B(32)" becomes
                // 4 bytes and a signed integer; "B(40)" becomes 5 bytes, too wide for an int, and
                // a binary string.
                if (width % 8 != 0) {
                    report_->ReaderReport(CE_Failure, CPLE_AppDefined, FormatText("Format width %s is invalid.", token.c_str() + 2));
                    return false;
                }
                binaryFormat = 2;
                width /= 8;
                formatType = width < 5 ? SubfieldType::Integer : SubfieldType::BinaryString;
            } else {
                // Without parentheses the first digit is the form and the rest the width in bytes:
                // "b24" is signed with 4 bytes, "b12" unsigned with 2.
                binaryFormat = second - '0';
                width = token.size() > 2 ? std::max(0, TextToInt(token.c_str() + 2)) : 0;
                formatType = binaryFormat == 1 || binaryFormat == 2 ? SubfieldType::Integer : SubfieldType::Float;
            }
            break;
        case 'X':
            report_->ReaderReport(CE_Failure, CPLE_AppDefined, FormatText("Format type of `%c' not supported.\n", first));
            return false;
        default:
            report_->ReaderReport(CE_Failure, CPLE_AppDefined, FormatText("Format type of `%c' not recognised.\n", first));
            return false;
    }
    return true;
}

int Iso8211SubfieldDefn::MeasureData(const char* data, int maxBytes, int* consumed) const {
    // A walk can step one byte past the end, as the terminator is counted even when none is found,
    // and the next call then comes with a negative size.
    maxBytes = std::max(maxBytes, 0);
    if (!variable) {
        int length = width;
        if (width > maxBytes) {
            report_->ReaderReport(
                CE_Warning, CPLE_AppDefined,
                FormatText("Only %d bytes available for subfield %s with\nformat string %s ... returning shortened data.",
                           maxBytes, label.c_str(), format.c_str()));
            length = maxBytes;
        }
        if (consumed != nullptr) *consumed = length;
        return length;
    }

    const auto isTerminator = [](char c) { return c == kUnitTerminator || c == kFieldTerminator; };
    // The last two bytes decide for the whole area: a terminator followed by a zero means that
    // terminators are two bytes wide, as in text of two-byte characters. A single terminator byte
    // inside such text must not end the value.
    const bool twoByteTerminator = maxBytes >= 2 && isTerminator(data[maxBytes - 2]) && data[maxBytes - 1] == '\0';
    int length = maxBytes;
    int extra = 0;
    if (!twoByteTerminator) {
        for (int i = 0; i < maxBytes; ++i) {
            if (isTerminator(data[i])) {
                length = i;
                break;
            }
        }
    } else {
        // For 41 00 1F 00 the pair is found at i = 3, so length is 3 and the bytes consumed are 4,
        // just past the pair. A field terminator right behind the pair is consumed as well.
        for (int i = 1; i < maxBytes; ++i) {
            if (isTerminator(data[i - 1]) && data[i] == '\0') {
                length = i;
                if (i + 1 < maxBytes && data[i + 1] == kFieldTerminator) extra = 1;
                break;
            }
        }
    }
    // The added 1 steps over the terminator: for 'A' 'B' 1F 'C' the length is 2 and 3 bytes are
    // consumed. With no bytes left nothing is added.
    if (consumed != nullptr) *consumed = length + extra + (maxBytes > 0 ? 1 : 0);
    return length;
}

const char* Iso8211SubfieldDefn::ReadText(const char* data, int maxBytes, int* consumed, int* length) {
    const int n = MeasureData(data, maxBytes, consumed);
    // One byte more than the value, for the closing zero. Growing may move the buffer, so a
    // pointer from an earlier call must not be kept.
    if (textBuffer.size() < static_cast<size_t>(n) + 1) textBuffer.resize(static_cast<size_t>(n) + 1);
    if (n > 0) std::memcpy(textBuffer.data(), data, static_cast<size_t>(n));
    textBuffer[static_cast<size_t>(n)] = '\0';
    if (length != nullptr) *length = n;
    return textBuffer.data();
}

int32_t Iso8211SubfieldDefn::ReadInt(const char* data, int maxBytes, int* consumed) {
    maxBytes = std::max(maxBytes, 0);
    // A subfield that has no format yet reads as 0 and leaves *consumed untouched.
    switch (format.empty() ? '\0' : format[0]) {
        case 'A':
        case 'C':
        case 'I':
        case 'R':
        case 'S':
            // Goes through the shared text buffer, so reading a number overwrites the text an
            // earlier ReadText on this definition returned.
            return TextToInt(ReadText(data, maxBytes, consumed));
        case 'B':
        case 'b': {
            // Wide binary strings are no integers, and values cut short are not guessed at.
            // *consumed is not set on this path, so a caller needs a value in it beforehand.
            if (width > maxBytes || width >= 8) {
                report_->ReaderReport(CE_Warning, CPLE_AppDefined,
                                      FormatText("Attempt to extract int subfield %s with format %s\nfailed as only %d "
                                                 "bytes available.  Using zero.",
                                                 label.c_str(), format.c_str(), std::min(maxBytes, 8)));
                return 0;
            }
            if (consumed != nullptr) *consumed = width;
            unsigned char bytes[8] = {};
            CopyInFileOrder(data, width, format[0] == 'B', bytes);
            double unused;
            return FromBytes(bytes, binaryFormat, width, &unused);
        }
        default:
            return 0;
    }
}

double Iso8211SubfieldDefn::ReadFloat(const char* data, int maxBytes, int* consumed) {
    maxBytes = std::max(maxBytes, 0);
    switch (format.empty() ? '\0' : format[0]) {
        case 'A':
        case 'C':
        case 'I':
        case 'R':
        case 'S':
            return std::strtod(ReadText(data, maxBytes, consumed), nullptr);
        case 'B':
        case 'b': {
            if (width > maxBytes) {
                report_->ReaderReport(CE_Warning, CPLE_AppDefined,
                                      FormatText("Attempt to extract float subfield %s with format %s\nfailed as only %d "
                                                 "bytes available.  Using zero.",
                                                 label.c_str(), format.c_str(), maxBytes));
                return 0.0;
            }
            // Set before the width test, so that a caller can step over a binary string wider than
            // 8 bytes even though its value reads as 0.
            if (consumed != nullptr) *consumed = width;
            if (width > 8) return 0.0;
            unsigned char bytes[8] = {};
            CopyInFileOrder(data, width, format[0] == 'B', bytes);
            double value;
            // Integer forms work here too: FromBytes widens them to a double, so an unsigned
            // 4-byte value keeps its full range.
            FromBytes(bytes, binaryFormat, width, &value);
            return value;
        }
        default:
            return 0.0;
    }
}

int Iso8211Field::CountRepeats() const {
    if (!defn->repeating) return 1;
    // The division drops the remainder, which is where the field terminator falls: 17 bytes in
    // groups of 8 count as 2.
    if (defn->fixedWidth > 0) return size / defn->fixedWidth;
    if (defn->subfields.empty()) return 0;

    // Variable groups have to be walked. For one variable subfield over 'A' 'B' 1F 'C' 'D' 1F 1E,
    // size is 7 and the offset goes to 3 and then 6; only the field terminator is left, so the
    // count is 2.
    int offset = 0;
    for (int pass = 1;; ++pass) {
        const int passStart = offset;
        for (const auto& subfield : defn->subfields) {
            // Fixed subfields advance by their width without being measured, which avoids a
            // warning about shortened data for a group the field cannot hold.
            int step = subfield->width;
            if (subfield->variable) subfield->MeasureData(data + offset, size - offset, &step);
            // Compared before adding: a declared width may be as large as an int goes.
            if (step > size - offset) return pass - 1;
            offset += step;
        }
        // A group that consumes nothing would repeat forever.
        if (offset > size - 2 || offset == passStart) return pass;
    }
}

}  // namespace qorvel
