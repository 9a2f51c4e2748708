/*
 * Checks the reading of ISO 8211 files from the format controls in the descriptive record down to
 * single subfield values. Most tests build a small file in memory, a descriptive record followed
 * by data records, sometimes with a few bytes altered, and let an Iso8211Module open it and hand
 * out records until it returns null. Each field of a record points to its definition, and the
 * definition's subfields decode the field's bytes. The later tests leave out the file and call
 * definitions directly on raw bytes. Where messages matter, a ReportCollector is created before
 * the call that should raise them.
 */
#include "iso8211/Iso8211.h"
#include "s57/SubfieldCursor.h"

#include "CellBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace qorvel {
namespace {

using testing::AssembleRecord;
using testing::DescriptiveRecord;
using testing::FieldDescription;
using testing::FT;
using testing::MemFile;
using testing::ReportCollector;
using testing::UT;

// A number in front of an item or a bracketed group repeats it, while a number in brackets after a
// type is a width and stays. So 2(I(4),A) becomes I(4),A,I(4),A, and 2b24 is two times b24, whose
// own digits belong to the type. The outermost brackets are dropped.
TEST(ExpandFormat, ExpandsRepeatsAndGroups) {
    const struct {
        const char* controls;
        const char* expanded;
    } cases[] = {
        {"(A,I(5),3A)", "A,I(5),A,A,A"},
        {"(2b24)", "b24,b24"},
        {"(A(2),2(I(4),A))", "A(2),I(4),A,I(4),A"},
        {"(b11,2b24)", "b11,b24,b24"},
        {"(b11,b14,2b11,3A,2A(8),R(4),b11,2A,b11,b12,A)",
         "b11,b14,b11,b11,A,A,A,A(8),A(8),R(4),b11,A,A,b11,b12,A"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandFormat(c.controls), c.expanded) << c.controls;
}

TEST(ExpandFormat, HostileRepeatCountsStayBounded) {
    // Written out in full, the two nested counts would ask for about 10^18 items. The result may
    // be cut off but must stay within 2^23 bytes, which is 8 MiB.
    const std::string expanded = ExpandFormat("(999999999(999999999(A)))");
    EXPECT_LE(expanded.size(), size_t{1} << 23);
    // A hundred thousand nested brackets would exhaust the stack of a parser that recursed without
    // a limit, which would end the whole test program. What counts is that the call returns.
    std::string deep(100000, '(');
    deep += std::string(100000, ')');
    EXPECT_NO_FATAL_FAILURE(ExpandFormat(deep));
}

// Opens a file whose descriptive record defines the given fields and returns the module.
struct OpenedDefinitions {
    explicit OpenedDefinitions(const std::vector<FieldDescription>& fields)
        : file("defs.000", DescriptiveRecord(fields)) {
        // The result is kept in a member so that each test can assert on it before looking up
        // definitions.
        opened = module.OpenFile(file.path().c_str());
    }
    // Declared before the module, so it is constructed first and destroyed last: the module never
    // outlives the file it has open.
    MemFile file;
    Iso8211Module module;
    bool opened = false;
};

TEST(FieldDefinition, SubfieldFormatsFromFormatControls) {
    ReportCollector reports;
    // Labels are separated by `!', and a leading `*' marks the field as repeating without being
    // part of the first label. A field has a fixed width only if all its subfields do: BBBB is 1 +
    // 4 + 4 = 9 bytes and FIXD 3 + 5 = 8, while AAAA gets 0 because an A without width runs to a
    // terminator.
    OpenedDefinitions defs({{"AAAA", "P!Q!R!S", "(A,3A)"},
                            {"BBBB", "P!Q!R", "(b11,2b24)"},
                            {"BIG5", "NAME", "(B(40))"},
                            {"BIG4", "NAME", "(B(32))"},
                            {"FIXD", "*X!Y", "(A(3),I(5))"}});
    ASSERT_TRUE(defs.opened);
    const Iso8211FieldDefn* a = defs.module.LookupFieldDefn("AAAA");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetSubfieldCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a->GetSubfield(i)->format, "A");
    EXPECT_EQ(a->fixedWidth, 0);

    const Iso8211FieldDefn* b = defs.module.LookupFieldDefn("BBBB");
    ASSERT_EQ(b->GetSubfieldCount(), 3);
    EXPECT_EQ(b->GetSubfield(0)->format, "b11");
    EXPECT_EQ(b->GetSubfield(1)->format, "b24");
    EXPECT_EQ(b->GetSubfield(2)->format, "b24");
    // In b24 the first digit is the binary form, here signed integer, and the second the width in
    // bytes.
    EXPECT_EQ(b->GetSubfield(2)->binaryFormat, 2);
    EXPECT_EQ(b->GetSubfield(2)->width, 4);
    EXPECT_EQ(b->fixedWidth, 9);

    // The number in B(...) counts bits. B(40) is five bytes, which is no integer size, so it stays
    // a binary string; B(32) is four bytes and is treated as an integer of the same form as b24.
    const Iso8211SubfieldDefn* big5 = defs.module.LookupFieldDefn("BIG5")->GetSubfield(0);
    EXPECT_EQ(big5->width, 5);
    EXPECT_EQ(big5->formatType, SubfieldType::BinaryString);
    const Iso8211SubfieldDefn* big4 = defs.module.LookupFieldDefn("BIG4")->GetSubfield(0);
    EXPECT_EQ(big4->width, 4);
    EXPECT_EQ(big4->binaryFormat, 2);
    EXPECT_EQ(big4->formatType, SubfieldType::Integer);

    const Iso8211FieldDefn* fixed = defs.module.LookupFieldDefn("FIXD");
    EXPECT_TRUE(fixed->repeating);
    EXPECT_EQ(fixed->fixedWidth, 8);
    EXPECT_TRUE(reports.reports().empty()) << reports.All();
}

TEST(FieldDefinition, FaultyDescriptionsDropOnlyTheirTag) {
    ReportCollector reports;
    // Each tag but the last has one fault. Twelve bits are not whole bytes, and nine labels with
    // eight formats leave a subfield undefined, so both tags are dropped. Seven labels with eight
    // formats only leave a format over, so SEVN stays usable. GOOD comes last to show that the
    // faults before it do not stop the reading.
    OpenedDefinitions defs({{"BADW", "NAME", "(B(12))"},
                            {"NINE", "A!B!C!D!E!F!G!H!I", "(8A)"},
                            {"SEVN", "A!B!C!D!E!F!G", "(8A)"},
                            {"NOBR", "A", "A"},
                            {"XTYP", "A", "(X)"},
                            {"QTYP", "A", "(Q)"},
                            {"GOOD", "A", "(A)"}});
    ASSERT_TRUE(defs.opened);
    EXPECT_EQ(defs.module.LookupFieldDefn("BADW"), nullptr);
    EXPECT_EQ(defs.module.LookupFieldDefn("NINE"), nullptr);
    EXPECT_NE(defs.module.LookupFieldDefn("SEVN"), nullptr);
    EXPECT_EQ(defs.module.LookupFieldDefn("NOBR"), nullptr);
    EXPECT_EQ(defs.module.LookupFieldDefn("XTYP"), nullptr);
    EXPECT_EQ(defs.module.LookupFieldDefn("QTYP"), nullptr);
    EXPECT_NE(defs.module.LookupFieldDefn("GOOD"), nullptr);

    EXPECT_TRUE(reports.Has(CPLE_AppDefined, "Format width 12) is invalid.")) << reports.All();
    // The same warning number is raised for NINE and NOBR, which are dropped, and for SEVN, which
    // is kept. Whether a tag survived can be learned only from the lookup, not from the report.
    EXPECT_TRUE(reports.Has(kFormatControlsWarning, "Got less formats than subfields for field `NINE'."));
    EXPECT_TRUE(reports.Has(kFormatControlsWarning, "Got more formats than subfields for field `SEVN'."));
    EXPECT_TRUE(reports.Has(kFormatControlsWarning, "Format controls for `NOBR' field missing brackets:A"));
    EXPECT_TRUE(reports.Has(CPLE_AppDefined, "Format type of `X' not supported.\n"));
    EXPECT_TRUE(reports.Has(CPLE_AppDefined, "Format type of `Q' not recognised.\n"));
}

TEST(FieldDefinition, LabelsKeepLeadingBlankAndLoseTrailingOnes) {
    OpenedDefinitions defs({{"LABL", " X  !Y", "(2A)"}});
    ASSERT_TRUE(defs.opened);
    const Iso8211FieldDefn* defn = defs.module.LookupFieldDefn("LABL");
    ASSERT_NE(defn, nullptr);
    // The leading blank is part of the label, so " X" and "X" are different labels; the two blanks
    // before the separator are gone.
    EXPECT_EQ(defn->GetSubfield(0)->label, " X");
    EXPECT_EQ(defn->GetSubfield(1)->label, "Y");
}

TEST(FieldDefinition, LookupFallsBackToCaseInsensitiveMatch) {
    OpenedDefinitions defs({{"DSID", "A", "(A)"}});
    ASSERT_TRUE(defs.opened);
    // Compares pointers: both spellings must lead to the same definition object, not to an equal
    // copy.
    EXPECT_EQ(defs.module.LookupFieldDefn("dsid"), defs.module.LookupFieldDefn("DSID"));
    EXPECT_EQ(defs.module.LookupFieldDefn("DSIX"), nullptr);
    // The control field 0000 is elementary: no subfields, no format parse.
    const Iso8211FieldDefn* control = defs.module.LookupFieldDefn("0000");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->data_struct_code, 0);
    EXPECT_EQ(control->GetSubfieldCount(), 0);
}

TEST(Leader, RejectsInvalidDescriptiveLeaders) {
    // One valid record serves as the base, and each case overwrites a byte of its leader, so a
    // refusal can only come from that byte.
    const std::string good = DescriptiveRecord({{"AAAA", "A", "(A)"}});
    struct Case {
        const char* what;
        size_t position;
        char byte;
    } cases[] = {
        {"tab", 9, '\t'},
        {"byte above 0x7e", 17, '\x7f'},
        {"data record identifier", 6, 'D'},
        {"interchange level 4", 5, '4'},
        {"version 2", 8, '2'},
        {"zero field control length", 10, '0'},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        bytes[c.position] = c.byte;
        // The field control length takes two digits, at positions 10 and 11. Both have to be zero
        // for the value to be zero.
        if (c.position == 10) bytes[11] = '0';
        MemFile file("leader.000", bytes);
        // The collector and the module are new for each case, so a report or state left by an
        // earlier case cannot make a later one pass.
        ReportCollector reports;
        Iso8211Module module;
        EXPECT_FALSE(module.OpenFile(file.path().c_str())) << c.what;
        EXPECT_FALSE(module.IsOpen()) << c.what;
        EXPECT_TRUE(reports.Has(CPLE_AppDefined, "File `" + file.path() +
                                                     "' does not appear to have\na valid ISO 8211 header.\n"))
            << c.what << reports.All();
    }
}

TEST(Leader, ReportsMissingAndShortFiles) {
    ReportCollector reports;
    // The same module is used for all three attempts, so a failed open must leave it fit for
    // another one.
    Iso8211Module module;
    EXPECT_FALSE(module.OpenFile("/vsimem/none.000"));
    EXPECT_TRUE(reports.Has(CPLE_OpenFailed, "Unable to open DDF file `/vsimem/none.000'."));

    // Five bytes are fewer than the 24 of a leader, so reading stops there. The file further down
    // has its whole leader but lacks the last three bytes of the record, which gives a different
    // message.
    MemFile shortLeader("short.000", "00100");
    EXPECT_FALSE(module.OpenFile(shortLeader.path().c_str()));
    EXPECT_TRUE(reports.Has(CPLE_FileIO, "Leader is short on DDF file `/vsimem/short.000'."));

    const std::string ddr = DescriptiveRecord({{"AAAA", "A", "(A)"}});
    MemFile shortRecord("shortrec.000", ddr.substr(0, ddr.size() - 3));
    EXPECT_FALSE(module.OpenFile(shortRecord.path().c_str()));
    EXPECT_TRUE(reports.Has(CPLE_FileIO, "Header record is short on DDF file `/vsimem/shortrec.000'."));
}

// A cell with one field "TEXT" (repeating variable text) and the given data records.
std::string FileWith(const std::string& records) {
    // Data records are simply appended to the descriptive record, as in a real file. The tags
    // defined here are the only ones a data record may use; the test of undefined tags depends on
    // that.
    return DescriptiveRecord({{"0001", "", ""}, {"TEXT", "*V", "(A)"}, {"PAIR", "*X!Y", "(2b14)"}}) + records;
}

std::string TextRecord(const std::string& value, char leaderId = 'D') {
    // The record identifier comes first, so TEXT is field 1 in the tests below. The value ends
    // with a unit terminator and the field with a field terminator. The explicit length 2 keeps
    // the zero byte of the identifier.
    return AssembleRecord({{"0001", std::string("\x01\x00", 2) + FT}, {"TEXT", value + UT + FT}}, false, leaderId);
}

TEST(DataRecord, ReadsRecordsUntilEndOfFile) {
    MemFile file("records.000", FileWith(TextRecord("ONE") + TextRecord("TWO")));
    ReportCollector reports;
    Iso8211Module module;
    ASSERT_TRUE(module.OpenFile(file.path().c_str()));
    std::vector<std::string> values;
    // A null record ends the loop both at the end of the file and on an error, so the empty list
    // of reports checked below is what shows a regular end.
    while (Iso8211Record* record = module.NextRecord()) {
        ASSERT_EQ(record->GetFieldCount(), 2);
        const Iso8211Field* field = record->GetField(1);
        EXPECT_EQ(field->defn->tag, "TEXT");
        // The text is copied into a string at once, so the comparison after the loop does not
        // depend on a record's bytes outliving the next call.
        values.push_back(field->defn->GetSubfield(0)->ReadText(field->data, field->size, nullptr));
    }
    EXPECT_EQ(values, (std::vector<std::string>{"ONE", "TWO"}));
    EXPECT_TRUE(reports.reports().empty()) << reports.All();
}

TEST(DataRecord, ReusedHeaderRereadsOnlyTheFieldArea) {
    // After an "R" record, the next record is just a field area of the same layout.
    const std::string first = TextRecord("AAA", 'R');
    // Characters 12 to 16 of the leader hold the offset at which the field area begins. Cutting
    // there strips the leader and directory from the second record. BBB must be as long as AAA,
    // because the kept directory still describes the lengths and positions of the first record.
    const size_t fieldAreaStart = static_cast<size_t>(std::stoi(first.substr(12, 5)));
    const std::string second = TextRecord("BBB").substr(fieldAreaStart);
    MemFile file("reuse.000", FileWith(first + second));
    Iso8211Module module;
    ASSERT_TRUE(module.OpenFile(file.path().c_str()));
    std::vector<std::string> values;
    while (Iso8211Record* record = module.NextRecord()) {
        const Iso8211Field* field = record->GetField(1);
        values.push_back(field->defn->GetSubfield(0)->ReadText(field->data, field->size, nullptr));
    }
    EXPECT_EQ(values, (std::vector<std::string>{"AAA", "BBB"}));
}

TEST(DataRecord, RepairsMissingTerminatorByReadingOn) {
    std::string record = TextRecord("ABCDE");
    // Declare the record two bytes shorter than it is.
    const int declared = std::stoi(record.substr(0, 5)) - 2;
    record.replace(0, 5, testing::Digits(declared, 5));
    MemFile file("repair.000", FileWith(record));
    Iso8211Module module;
    ASSERT_TRUE(module.OpenFile(file.path().c_str()));
    Iso8211Record* read = module.NextRecord();
    ASSERT_NE(read, nullptr);
    // The reader goes on until it meets the field terminator, which is the two missing bytes.
    // dataSize does not count the 24 bytes of the leader, hence declared - 24 + 2.
    EXPECT_EQ(read->dataSize, declared - 24 + 2);
    // Reading on stopped exactly at the end of the file; nothing is left over to be taken for
    // another record.
    EXPECT_EQ(module.NextRecord(), nullptr);
}

TEST(DataRecord, AcceptsTerminatorBeforeLastByte) {
    std::string record = TextRecord("ABC");
    record += 'Z';  // one byte after the final terminator, counted in the length
    // The length is raised to include the extra byte, so the terminator is now the last byte but
    // one. The record is accepted as it stands, and dataSize counts the extra byte too.
    record.replace(0, 5, testing::Digits(static_cast<long>(record.size()), 5));
    MemFile file("late.000", FileWith(record));
    Iso8211Module module;
    ASSERT_TRUE(module.OpenFile(file.path().c_str()));
    Iso8211Record* read = module.NextRecord();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->dataSize, static_cast<int>(record.size()) - 24);
}

TEST(DataRecord, CorruptLeadersAreReported) {
    // A length of 24 covers the leader and nothing else, and a length of 1 not even that, so both
    // are refused as corrupt. 9999 is a possible length, but the file ends before it, which gives
    // the other message.
    const struct {
        const char* what;
        std::string length;
        int number;
        std::string message;
    } cases[] = {
        {"length 24", "00024", CPLE_FileIO,
         "Data record appears to be corrupt on DDF file.\n -- ensure that the files were uncompressed without "
         "modifying\ncarriage return/linefeeds (by default WINZIP does this)."},
        {"length 1", "00001", CPLE_FileIO,
         "Data record appears to be corrupt on DDF file.\n -- ensure that the files were uncompressed without "
         "modifying\ncarriage return/linefeeds (by default WINZIP does this)."},
        {"length past the end", "09999", CPLE_FileIO, "Data record is short on DDF file."},
    };
    for (const auto& c : cases) {
        std::string record = TextRecord("ABC");
        record.replace(0, 5, c.length);
        MemFile file("corrupt.000", FileWith(record));
        ReportCollector reports;
        Iso8211Module module;
        // Only the data record is damaged, so opening succeeds and the failure shows at the first
        // NextRecord.
        ASSERT_TRUE(module.OpenFile(file.path().c_str()));
        EXPECT_EQ(module.NextRecord(), nullptr) << c.what;
        EXPECT_TRUE(reports.Has(c.number, c.message)) << c.what << "\n" << reports.All();
    }

    std::string badSize = TextRecord("ABC");
    // Position 20 holds the width of the length numbers in the directory. Without a digit there
    // the directory cannot be split into entries.
    badSize[20] = 'x';
    MemFile file("badsize.000", FileWith(badSize));
    ReportCollector reports;
    Iso8211Module module;
    ASSERT_TRUE(module.OpenFile(file.path().c_str()));
    EXPECT_EQ(module.NextRecord(), nullptr);
    EXPECT_TRUE(reports.Has(CPLE_AppDefined, "ISO8211 record leader appears to be corrupt."));
}

TEST(DataRecord, UndefinedTagsAndFieldsOutsideTheRecordFail) {
    ReportCollector reports;
    // NOPE is well formed in itself but has no definition in the descriptive record, so the reader
    // cannot know its subfields and gives up the record.
    const std::string undefined =
        AssembleRecord({{"0001", std::string("\x01\x00", 2) + FT}, {"NOPE", std::string("A") + UT + FT}}, false);
    MemFile a("undefined.000", FileWith(undefined));
    Iso8211Module module;
    ASSERT_TRUE(module.OpenFile(a.path().c_str()));
    EXPECT_EQ(module.NextRecord(), nullptr);
    EXPECT_TRUE(reports.Has(CPLE_AppDefined, "Undefined field `NOPE' encountered in data record."));

    std::string outside = TextRecord("ABC");
    // The TEXT entry's length (second entry, after the 4-byte tag) claims far more than the record has.
    outside.replace(24 + 14 + 4, 5, "00900");
    MemFile b("outside.000", FileWith(outside));
    // Opens the second file with the module that just failed on the first, which must not carry
    // over to it.
    ASSERT_TRUE(module.OpenFile(b.path().c_str()));
    EXPECT_EQ(module.NextRecord(), nullptr);
    EXPECT_TRUE(reports.Has(CPLE_AppDefined, "Not enough byte to initialize field `TEXT'.")) << reports.All();
}

TEST(DataRecord, ZeroLengthVariantReadsFieldsPieceByPiece) {
    std::string record = TextRecord("ZERO");
    // A record length of zero says nothing about where the record ends, so the reader has to work
    // it out from the directory entries.
    record.replace(0, 5, "00000");
    // The ordinary record behind it can be read only if the reader stopped at the exact end of the
    // first, so NEXT also checks the computed length.
    MemFile file("zero.000", FileWith(record + TextRecord("NEXT")));
    Iso8211Module module;
    ASSERT_TRUE(module.OpenFile(file.path().c_str()));
    std::vector<std::string> values;
    while (Iso8211Record* read = module.NextRecord()) {
        const Iso8211Field* field = read->GetField(1);
        values.push_back(field->defn->GetSubfield(0)->ReadText(field->data, field->size, nullptr));
    }
    EXPECT_EQ(values, (std::vector<std::string>{"ZERO", "NEXT"}));
}

TEST(DataRecord, ZeroLengthVariantWithHugeDeclaredLengthFailsWithoutAllocatingIt) {
    std::string record = TextRecord("ZERO");
    record.replace(0, 5, "00000");
    // The offset is again that of the TEXT entry's length, and 99999 is the largest value five
    // digits can hold. The file ends long before that, so the read must fail as short.
    record.replace(24 + 14 + 4, 5, "99999");
    MemFile file("zerohuge.000", FileWith(record));
    ReportCollector reports;
    Iso8211Module module;
    ASSERT_TRUE(module.OpenFile(file.path().c_str()));
    EXPECT_EQ(module.NextRecord(), nullptr);
    EXPECT_TRUE(reports.Has(CPLE_FileIO, "Data record is short on DDF file."));
}

// Builds by hand a repeating definition like those that come from a descriptive record. The
// formats must be valid, as the result of SetFormat is not looked at.
Iso8211FieldDefn RepeatingDefn(const std::vector<std::string>& formats) {
    Iso8211FieldDefn defn;
    defn.repeating = true;
    int width = 0;
    for (const std::string& format : formats) {
        auto subfield = std::make_unique<Iso8211SubfieldDefn>();
        subfield->SetFormat(format);
        // Minus one means that some subfield had no width, and it sticks whatever follows. It
        // becomes a fixedWidth of 0 below. {"b14", "b14"} gives 4 + 4 = 8, and {"A"} gives 0.
        width = subfield->width == 0 || width < 0 ? -1 : width + subfield->width;
        defn.subfields.push_back(std::move(subfield));
    }
    defn.fixedWidth = width < 0 ? 0 : width;
    return defn;
}

TEST(CountRepeats, FixedAndVariableGroups) {
    Iso8211FieldDefn fixed = RepeatingDefn({"b14", "b14"});
    const std::string bytes17(17, '\x01');
    // The field only points to its definition and its bytes, so both must outlive it. Of the 17
    // bytes, two groups of 8 are whole; the one left over, where the terminator would be, makes no
    // third.
    Iso8211Field field{&fixed, 17, bytes17.data()};
    EXPECT_EQ(field.CountRepeats(), 2);

    Iso8211FieldDefn variable = RepeatingDefn({"A"});
    // Seven bytes: AB and CD, a unit terminator after each, and the field terminator. Without a
    // fixed width the groups have to be found by walking the values, and the field terminator must
    // not count as a third one.
    const std::string text = std::string("AB") + UT + "CD" + UT + FT;
    Iso8211Field textField{&variable, 7, text.data()};
    EXPECT_EQ(textField.CountRepeats(), 2);

    // Without subfields a group has no size, so the answer is 0 even though the field repeats and
    // has bytes.
    Iso8211FieldDefn empty = RepeatingDefn({});
    Iso8211Field emptyField{&empty, 7, text.data()};
    EXPECT_EQ(emptyField.CountRepeats(), 0);

    // A definition that does not repeat counts as one group, even with no subfields and whatever
    // the bytes are.
    Iso8211FieldDefn single;
    Iso8211Field singleField{&single, 7, text.data()};
    EXPECT_EQ(singleField.CountRepeats(), 1);
}

// Widths a format may declare reach the largest int; sums and walks over them must neither
// overflow nor step outside the field, and such a field simply holds no whole group.
TEST(CountRepeats, DeclaredWidthsUpToTheLargestIntStayInsideTheField) {
    constexpr int kIntMax = std::numeric_limits<int>::max();
    // A sum past the largest int stops there instead of wrapping: 2147483647 + 10 gives kIntMax. A
    // variable subfield makes the fixed width 0 wherever it stands. In b12147483647 the form is 1
    // and the rest is the width. The last row is the ordinary case: 2 + 3 = 5, and the 11 bytes
    // with terminator hold two groups.
    const struct {
        const char* what;
        const char* formatControls;
        std::string bytes;  // field terminator included
        int fixedWidth;
        int repeats;
    } cases[] = {
        {"two fixed widths summing past the largest int", "(A(2147483647),A(10))", std::string("ABC") + FT, kIntMax,
         0},
        {"two binary widths summing past the largest int", "(b12147483647,b12147483647)", std::string("ABC") + FT,
         kIntMax, 0},
        {"a huge width after a variable subfield", "(A,b12147483647)", std::string("AB") + UT + "CD" + FT, 0, 0},
        {"a huge width before a variable subfield", "(A(2147483647),A)", std::string("AB") + UT + FT, 0, 0},
        {"ordinary fixed widths", "(A(2),A(3))", std::string("ABCDEFGHIJ") + FT, 5, 2},
    };
    for (const auto& c : cases) {
        ReportCollector reports;
        const std::string record =
            AssembleRecord({{"0001", std::string("\x01\x00", 2) + FT}, {"WIDE", c.bytes}}, false);
        MemFile file("wide.000", DescriptiveRecord({{"0001", "", ""}, {"WIDE", "*X!Y", c.formatControls}}) + record);
        Iso8211Module module;
        ASSERT_TRUE(module.OpenFile(file.path().c_str())) << c.what;
        const Iso8211FieldDefn* defn = module.LookupFieldDefn("WIDE");
        ASSERT_NE(defn, nullptr) << c.what << "\n" << reports.All();
        EXPECT_EQ(defn->fixedWidth, c.fixedWidth) << c.what;

        const Iso8211Record* read = module.NextRecord();
        ASSERT_NE(read, nullptr) << c.what << "\n" << reports.All();
        const Iso8211Field& field = *read->GetField(1);
        EXPECT_EQ(field.CountRepeats(), c.repeats) << c.what;

        // Reading every subfield in turn stays within the field's bytes.
        SubfieldCursor cursor(field);
        std::string text;
        int32_t number = 0;
        double real = 0.0;
        // The subfields are read in ascending order, each in three ways. A width larger than the
        // field is no failure: the calls still return true, and the bytes handed out are never
        // more than the field has.
        for (int i = 0; i < defn->GetSubfieldCount(); ++i) {
            EXPECT_TRUE(cursor.ReadBytes(i, text)) << c.what;
            EXPECT_LE(text.size(), static_cast<size_t>(field.size)) << c.what;
            EXPECT_TRUE(cursor.ReadInt(i, number)) << c.what;
            EXPECT_TRUE(cursor.ReadFloat(i, real)) << c.what;
        }
    }
}

TEST(SubfieldValues, TextMeasurement) {
    ReportCollector reports;
    Iso8211SubfieldDefn fixed;
    ASSERT_TRUE(fixed.SetFormat("A(5)"));
    int consumed = -1;
    // The format wants five bytes and only three are there. The text is cut to those three,
    // `consumed` gives the bytes really used, and the shortage is reported once.
    EXPECT_STREQ(fixed.ReadText("ABC", 3, &consumed), "ABC");
    EXPECT_EQ(consumed, 3);
    EXPECT_EQ(reports.reports().size(), 1u);

    Iso8211SubfieldDefn variable;
    ASSERT_TRUE(variable.SetFormat("A"));
    const std::string abc = std::string("ABC") + UT;
    EXPECT_STREQ(variable.ReadText(abc.data(), 4, &consumed), "ABC");
    // The terminator counts as consumed but is not part of the text, so a caller that advances by
    // `consumed` lands on the next value. An empty value still consumes its terminator, whereas no
    // data at all consumes 0, so a loop needs its own check for the end.
    EXPECT_EQ(consumed, 4);
    const std::string empty(1, UT);
    EXPECT_STREQ(variable.ReadText(empty.data(), 1, &consumed), "");
    EXPECT_EQ(consumed, 1);
    EXPECT_STREQ(variable.ReadText("", 0, &consumed), "");
    EXPECT_EQ(consumed, 0);

    // Two-byte characters: A, B, then the unit terminator 0x1f 0x00 and a field terminator.
    const std::string wide("A\0B\0\x1f\0\x1e", 7);
    // Six bytes end in 0x1f 0x00, which selects the two-byte rule. The length 5 includes the 0x1f
    // but not the 0x00 after it, and `consumed` takes in both. Over all seven bytes the last is
    // 0x1e, so the search ends at the first 0x1f, at index 4.
    EXPECT_EQ(variable.MeasureData(wide.data(), 6, &consumed), 5);
    EXPECT_EQ(consumed, 6);
    EXPECT_EQ(variable.MeasureData(wide.data(), 7, &consumed), 4);  // no 0x00 at the end: one-byte rule
}

TEST(SubfieldValues, BinaryForms) {
    ReportCollector reports;
    // The same two bytes give different numbers by format. B(16) reads the high byte first, 1 *
    // 256 + 2 = 258; b12 and b22 read the low byte first, 2 * 256 + 1 = 513; b11 takes only the
    // first byte.
    const char bytes[] = {0x01, 0x02};
    const struct {
        const char* format;
        int32_t expected;
    } ints[] = {{"B(16)", 258}, {"b12", 513}, {"b22", 513}, {"b11", 1}};
    for (const auto& c : ints) {
        Iso8211SubfieldDefn subfield;
        ASSERT_TRUE(subfield.SetFormat(c.format));
        int consumed = 0;
        EXPECT_EQ(subfield.ReadInt(bytes, 2, &consumed), c.expected) << c.format;
    }

    Iso8211SubfieldDefn negative;
    ASSERT_TRUE(negative.SetFormat("b24"));
    // Low byte first this is 0xfffffffe, which is -2 as a signed 32-bit number and 4294967294 as
    // an unsigned one. ReadInt returns the same bits for b14 as for b24, so an unsigned value
    // above 2147483647 comes out right only through ReadFloat.
    const char minusTwo[] = {'\xfe', '\xff', '\xff', '\xff'};
    int consumed = 0;
    EXPECT_EQ(negative.ReadInt(minusTwo, 4, &consumed), -2);
    EXPECT_EQ(consumed, 4);
    Iso8211SubfieldDefn unsignedForm;
    ASSERT_TRUE(unsignedForm.SetFormat("b14"));
    EXPECT_EQ(unsignedForm.ReadInt(minusTwo, 4, &consumed), -2);  // same 32 bits
    EXPECT_DOUBLE_EQ(unsignedForm.ReadFloat(minusTwo, 4, &consumed), 4294967294.0);

    double value = 3.25;
    char doubleBytes[8];
    // The bytes are taken in the host's own order, so the check holds where that is the order in
    // which b48 is read.
    std::memcpy(doubleBytes, &value, 8);
    Iso8211SubfieldDefn wide;
    ASSERT_TRUE(wide.SetFormat("b48"));
    consumed = -1;
    // An eight-byte value does not fit ReadInt, which returns zero and leaves `consumed` alone. A
    // caller must therefore set `consumed` beforehand if it means to advance by it. ReadFloat
    // takes the same bytes without trouble.
    EXPECT_EQ(wide.ReadInt(doubleBytes, 8, &consumed), 0);
    EXPECT_EQ(consumed, -1);  // not written
    EXPECT_TRUE(reports.Has(CPLE_AppDefined,
                            "Attempt to extract int subfield  with format b48\nfailed as only 8 bytes available.  "
                            "Using zero."))
        << reports.All();
    EXPECT_DOUBLE_EQ(wide.ReadFloat(doubleBytes, 8, &consumed), 3.25);
    EXPECT_EQ(consumed, 8);

    consumed = -1;
    // Three bytes are too few for a width of four. Unlike the short text above, a binary number is
    // not read in part: both readers give zero and again leave `consumed` untouched.
    EXPECT_EQ(negative.ReadInt(minusTwo, 3, &consumed), 0);
    EXPECT_EQ(consumed, -1);
    EXPECT_EQ(negative.ReadFloat(minusTwo, 3, &consumed), 0.0);
    EXPECT_EQ(consumed, -1);

    Iso8211SubfieldDefn text;
    ASSERT_TRUE(text.SetFormat("R(4)"));
    EXPECT_DOUBLE_EQ(text.ReadFloat("03.1", 4, &consumed), 3.1);
    Iso8211SubfieldDefn integer;
    ASSERT_TRUE(integer.SetFormat("I(5)"));
    EXPECT_EQ(integer.ReadInt(" -42x", 5, &consumed), -42);
}

}  // namespace
}  // namespace qorvel
