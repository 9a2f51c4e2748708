// Texts as the chart spells them: ATTF and NATF values decoded into UTF-8 by the lexical levels
// that the cell's DSSI declares, read through the loader and the attribute lookups, and held
// against GDAL's reading of the same cell.
#include "catalogue/AttributeAccess.h"
#include "common/Report.h"
#include "common/Utf8.h"
#include "s57/Chart.h"
#include "s57/TextFiles.h"

#include "CellBuilder.h"
#include "RealCells.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qorvel {
namespace {

using testing::CellBuilder;
using testing::LexicalLevels;

constexpr int kLateralBuoy = 17;  // BOYLAT
constexpr int kObjectName = 116;  // OBJNAM
constexpr int kNationalName = 301;  // NOBJNM

// A 16-bit national value: the units, little-endian, then the two-byte unit terminator.
std::string Units(std::initializer_list<char16_t> units) {
    std::string bytes;
    for (const char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xff);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes + std::string("\x1f\x00", 2);
}

// An 8-bit national value, ended by the one-byte unit terminator.
std::string EightBit(const std::string& text) { return text + "\x1f"; }

constexpr const char* kGdalEncodesSurrogatesAlone =
    "GDAL encodes each surrogate on its own, which is no valid UTF-8; we join a pair into its character and "
    "turn a lone surrogate into U+FFFD, so that every stored text is valid UTF-8";

struct TextCase {
    const char* what;
    LexicalLevels levels;
    std::string objnam;  // the ATTF value's bytes; empty: no OBJNAM entry
    std::string nobjnm;  // the NATF value's bytes as the cell holds them; empty: no NATF field
    std::string expectedName;
    std::string expectedNationalName;
    const char* gdalDiffers;  // why GDAL reads this case otherwise; nullptr when it reads it alike
};

const std::vector<TextCase> kTextCases = {
    {"AALL 0, ASCII", {0, 1}, "Boston Light", "", "Boston Light", "", nullptr},
    {"AALL 0, high bytes", {0, 1}, "Ke\xe2lia Pond", "", "Ke\xc3\xa2lia Pond", "", nullptr},
    {"AALL 1, ASCII", {1, 1}, "Thence to: 47N/122W", "", "Thence to: 47N/122W", "", nullptr},
    {"AALL 1, high bytes", {1, 1}, "47\xb0" "15'57.20\"N", "", "47\xc2\xb0" "15'57.20\"N", "", nullptr},
    {"NALL 0", {1, 0}, "Rossett Island", EightBit("R\xf6ssett Inseln"), "Rossett Island", "R\xc3\xb6ssett Inseln",
     nullptr},
    {"NALL 1", {1, 1}, "Greatrigg Island", EightBit("Gr\xf6sstrig Inseln"), "Greatrigg Island",
     "Gr\xc3\xb6sstrig Inseln", nullptr},
    {"NALL 2, Latin-1", {1, 2}, "Leo", Units({u'L', 0x00e9, u'o'}), "Leo", "L\xc3\xa9o", nullptr},
    {"NALL 2, outside Latin-1", {1, 2}, "Zhongwen", Units({0x4e2d, 0x6587}), "Zhongwen",
     "\xe4\xb8\xad\xe6\x96\x87", nullptr},
    {"NALL 2, surrogate pair", {1, 2}, "Ship", Units({u'A', 0xd83d, 0xdea2}), "Ship", "A\xf0\x9f\x9a\xa2",
     kGdalEncodesSurrogatesAlone},
    {"NALL 2, lone surrogate", {1, 2}, "Half", Units({0xd83d, u'A'}), "Half", "\xef\xbf\xbd" "A",
     kGdalEncodesSurrogatesAlone},
    {"national value without ATTF", {1, 1}, "", EightBit("R\xf6ssett Inseln"), "", "R\xc3\xb6ssett Inseln",
     "GDAL reads the NATF field only of a record that has an ATTF field too; the chart gives the value, so we "
     "keep it"},
    {"empty values", {1, 1}, std::string(), EightBit(""), "", "", nullptr},
    {"embedded zero byte", {1, 1}, std::string("ab\0cd", 5), EightBit(std::string("ef\0gh", 5)), "ab", "ef",
     nullptr},
};

std::string CellOf(const TextCase& c) {
    CellBuilder cell;
    cell.Dsid("AA0TEXT1.000", "1", "0", c.levels).Dspm().IsolatedNode(21, {423500000, -708500000});
    testing::FeatureSpec buoy{1, 1, kLateralBuoy, 1, {}, {{110, 21}}, {}};
    if (!c.objnam.empty() || c.what == std::string("empty values")) buoy.attributes.push_back({kObjectName, c.objnam});
    if (!c.nobjnm.empty()) buoy.national.push_back({kNationalName, c.nobjnm});
    cell.Feature(buoy);
    return cell.Bytes();
}

// Our texts of the case's buoy: (OBJNAM, NOBJNM), and the loader's lines.
struct OurTexts {
    std::string name;
    std::string nationalName;
    std::vector<std::string> lines;
};

OurTexts ReadOurs(const std::string& bytes) {
    const testing::MemFile file("AA0TEXT1.000", bytes);
    Chart chart;
    chart.attributeNames = {{kObjectName, "OBJNAM"}, {kNationalName, "NOBJNM"}};
    OurTexts texts;
    testing::CerrCapture loaderLines;
    testing::ReportCollector readerReports;
    EXPECT_EQ(chart.S57Load(file.path()), 0);
    texts.lines = testing::Lines(loaderLines.text());
    const auto buoys = chart.records.pointFeatures.find(kLateralBuoy);
    if (buoys == chart.records.pointFeatures.end() || buoys->second.size() != 1) {
        ADD_FAILURE() << "the buoy was not loaded";
        return texts;
    }
    texts.name = GetAttributeValue(chart, buoys->second.front(), "OBJNAM");
    texts.nationalName = GetNationalAttributeValue(chart, buoys->second.front(), "NOBJNM");
    return texts;
}

TEST(TextDecoding, TextsAreDecodedByTheDeclaredLexicalLevels) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.what);
        const OurTexts ours = ReadOurs(CellOf(c));
        EXPECT_EQ(ours.name, c.expectedName);
        EXPECT_EQ(ours.nationalName, c.expectedNationalName);
        EXPECT_TRUE(ours.lines.empty()) << ours.lines.front();
    }
}

// A national level that is none of 0, 1 and 2: the values are read as 16-bit text, and one
// line names the cell.
TEST(TextDecoding, AnUnknownNationalLevelIsReadAsLevelTwoWithOneLine) {
    const TextCase c = {"NALL 3", {1, 3}, "Leo", Units({u'L', 0x00e9, u'o'}), "Leo", "L\xc3\xa9o", nullptr};
    const OurTexts ours = ReadOurs(CellOf(c));
    EXPECT_EQ(ours.nationalName, c.expectedNationalName);
    EXPECT_EQ(ours.lines, (std::vector<std::string>{"[WARNING] Chart AA0TEXT1.000 declares national lexical level 3; "
                                                    "its national texts are read as level 2"}));
}

// GDAL's reading of the same cells (its default recoding by the DSSI); where it reads a case
// otherwise, the case says why.
TEST(TextDecoding, GdalReadsTheTextsAlike) {
    if (testing::CatalogueFolder().empty()) GTEST_SKIP() << "GDAL's s57objectclasses.csv not found";
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = CellOf(c);
        const OurTexts ours = ReadOurs(bytes);
        const testing::MemFile file("AA0TEXT1.000", bytes);
        testing::ReportCollector gdalReports;
        const testing::GdalDataset gdal(file.path());
        ASSERT_NE(gdal.dataset, nullptr);
        OGRLayer* layer = gdal.dataset->GetLayerByName("BOYLAT");
        ASSERT_NE(layer, nullptr);
        const OGRFeatureUniquePtr buoy(layer->GetNextFeature());
        ASSERT_NE(buoy, nullptr);
        const std::string name = buoy->GetFieldAsString("OBJNAM");
        const std::string nationalName = buoy->GetFieldAsString("NOBJNM");
        if (c.gdalDiffers != nullptr) {
            EXPECT_NE(std::make_pair(ours.name, ours.nationalName), std::make_pair(name, nationalName))
                << "GDAL now reads alike; drop the reason: " << c.gdalDiffers;
            continue;
        }
        EXPECT_EQ(ours.name, name);
        EXPECT_EQ(ours.nationalName, nationalName);
    }
}

// Texts on their way out: whatever bytes a cell or a file name holds, what leaves is valid UTF-8,
// each byte that is not written as \xNN, as Python's "backslashreplace" shows it.
struct EscapeCase {
    const char* what;
    std::string bytes;
    std::string expected;
};

const std::vector<EscapeCase> kEscapeCases = {
    {"ASCII", "Boston Light", "Boston Light"},
    {"two, three and four bytes", "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x9a\xa2", "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x9a\xa2"},
    {"the highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    {"a zero byte", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"a stray byte", "field Z\xa3ZZ", "field Z\\xa3ZZ"},
    {"a continuation byte alone", "\x80", "\\x80"},
    {"a lead byte before ASCII", "\xc3" "A", "\\xc3A"},
    {"a sequence cut short by the end", "ab\xe4\xb8", "ab\\xe4\\xb8"},
    {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
    {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
    {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"bytes no sequence starts with", "\xfe\xff", "\\xfe\\xff"},
};

TEST(TextsLeaving, AreValidUtf8WithEveryOtherByteEscaped) {
    for (const EscapeCase& c : kEscapeCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EscapedUtf8(c.bytes), c.expected);
        EXPECT_EQ(IsValidUtf8(c.bytes), c.bytes == c.expected);
        EXPECT_TRUE(IsValidUtf8(EscapedUtf8(c.bytes)));
    }
}

// Every channel escapes every kind of line alike: the recording one, and the log file with its notices.
TEST(TextsLeaving, EveryChannelEscapesEveryKindOfLine) {
    RecordingReport recording;
    recording.Say("[ERROR] tag Z\xa3ZZ\n");
    recording.LoaderLine("loader Z\xa3ZZ");
    recording.ReaderReport(CE_Failure, 1, "reader Z\xa3ZZ");
    recording.ReaderDebug("debug Z\xa3ZZ");
    std::vector<std::string> texts;
    for (const RecordedLine& line : recording.Lines()) texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"[ERROR] tag Z\\xa3ZZ\n", "loader Z\\xa3ZZ", "reader Z\\xa3ZZ",
                                               "debug Z\\xa3ZZ"}));

    const std::string logPath = ::testing::TempDir() + "qorvel-escaped-lines.log";
    std::remove(logPath.c_str());
    std::vector<std::string> notices;
    {
        LogFileReport log(logPath);
        log.Say("[ERROR] tag Z\xa3ZZ\n");
        log.LoaderLine("loader \xff");
        notices = log.TakeNotices();
    }
    EXPECT_EQ(notices, (std::vector<std::string>{"[ERROR] tag Z\\xa3ZZ", "loader \\xff"}));
    std::ifstream file(logPath, std::ios::binary);
    std::stringstream written;
    written << file.rdbuf();
    EXPECT_EQ(written.str(), "[ERROR] tag Z\\xa3ZZ\nloader \\xff\n");
    std::remove(logPath.c_str());
}

// A text file's bytes decoded by what they show, whatever they hold.
TEST(TextFileDecoding, DecodesByByteOrderMarkZeroPatternOrValidity) {
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"empty", "", ""},
        {"ASCII", "Keep clear\r\n", "Keep clear\r\n"},
        {"ISO 8859-1", "Caf\xe9", "Caf\xc3\xa9"},
        {"UTF-8", "Caf\xc3\xa9", "Caf\xc3\xa9"},
        {"UTF-8 with its mark", "\xef\xbb\xbfOk", "Ok"},
        {"UTF-16LE with its mark", "\xff\xfeO\0\xa9\x03"s, "O\xce\xa9"},
        {"UTF-16BE with its mark", "\xfe\xff\0O\x03\xa9"s, "O\xce\xa9"},
        {"UTF-16LE without a mark", "N\0o\0t\0e\0"s, "Note"},
        {"UTF-16BE without a mark", "\0N\0o\0t\0e"s, "Note"},
        {"a surrogate pair", "\xff\xfe\x3d\xd8\x00\xde"s, "\xf0\x9f\x98\x80"},
        {"an unpaired surrogate", "\xff\xfe\x3d\xd8" "A\0"s, "\xef\xbf\xbd" "A"},
        {"a lone last byte", "\xff\xfe" "A\0B"s, "A\xef\xbf\xbd"},
        {"a mark alone, cut short", "\xff", "\xc3\xbf"},
        {"a zero in 8-bit text", "Keep\0clear"s, "Keepclear"},
        {"zero characters in UTF-16", "\xff\xfe\0\0A\0"s, "A"},
    };
    for (const auto& c : cases) {
        const std::string text = DecodeText(c.bytes);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_TRUE(IsValidUtf8(text)) << c.what;
    }
}

// Any bytes at all give valid UTF-8 and no read outside them: every cut of a mixed text.
TEST(TextFileDecoding, EveryCutOfAnyBytesDecodesToValidUtf8) {
    std::string bytes = "\xff\xfe";
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    bytes += "\xfe\xff\xef\xbb\xbf\x3d\xd8\x00\xdc";
    for (size_t start = 0; start < 6; ++start) {
        for (size_t length = 0; start + length <= bytes.size(); ++length) {
            const std::string_view cut = std::string_view(bytes).substr(start, length);
            EXPECT_TRUE(IsValidUtf8(DecodeText(cut))) << start << " " << length;
        }
    }
}

TEST(TextFileReading, FindsTheFileWhateverItsCaseAndRefusesWhatItMustNot) {
    testing::TempDir folder("qorvel-texts");
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder.Path() / name, std::ios::binary) << bytes;
    };
    write("note1.txt", "lower");
    write("EXACT.TXT", "exact");
    write("exact.txt", "other case");
    write("HUGE.TXT", std::string(kMaxTextFileBytes + 1, 'x'));
    write("EDGE.TXT", std::string(kMaxTextFileBytes, 'y'));
    std::filesystem::create_directory(folder.Path() / "SUB.TXT");
    write("SUB.TXT/IN.TXT", "inside");
    const std::string dir = folder.Path().string();
    using State = TextFile::State;
    const struct {
        const char* name;
        State state;
        std::string text;
    } cases[] = {
        {"NOTE1.TXT", State::kRead, "lower"},
        {"EXACT.TXT", State::kRead, "exact"},
        {"HUGE.TXT", State::kTooLarge, ""},
        {"GONE.TXT", State::kMissing, ""},
        // A folder is no text file, and a name never leads out of the cell's folder.
        {"SUB.TXT", State::kMissing, ""},
        {"SUB.TXT/IN.TXT", State::kMissing, ""},
        {"../note1.txt", State::kMissing, ""},
        {"", State::kMissing, ""},
    };
    for (const auto& c : cases) {
        const TextFile file = ReadTextFileIn(dir, c.name);
        EXPECT_EQ(file.state, c.state) << c.name;
        EXPECT_EQ(file.text, c.text) << c.name;
    }
    const TextFile huge = ReadTextFileIn(dir, "huge.txt");
    EXPECT_EQ(huge.size, kMaxTextFileBytes + 1);
    EXPECT_EQ(ReadTextFileIn(dir, "EDGE.TXT").text.size(), kMaxTextFileBytes);
}

}  // namespace
}  // namespace qorvel
