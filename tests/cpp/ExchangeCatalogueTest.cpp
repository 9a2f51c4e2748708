#include "s57/ExchangeCatalogue.h"

#include "ExchangeCatalogueBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qorvel {
namespace {

using testing::ExchangeCatalogueBuilder;
using testing::FieldBytes;
using testing::ListedFile;
using testing::TempDir;

std::string WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// A loader line that names the catalogue and holds the words.
bool SaidLine(const RecordingReport& report, const std::string& catalogue, const std::string& words) {
    for (const std::string& line : report.TextsOf(ReportStream::StandardError)) {
        if (line.find(catalogue) != std::string::npos && line.find(words) != std::string::npos) return true;
    }
    return false;
}

const ListedFile kCell{"GB\\GB5X01NE.000", "BIN", "264EA563", {"50.5", "-1.25", "50.75", "-1"}, "cell"};
const ListedFile kUpdate{"GB\\GB5X01NE.001", "BIN", "0badf00d", {"50.5", "-1.25", "50.75", "-1"}, ""};
const ListedFile kText{"GB\\GB5X01NE.TXT", "TXT", "00000000", {}, ""};
const ListedFile kSelf{"CATALOG.031", "ASC", "", {}, ""};

TEST(ExchangeCatalogue, EveryRecordGivesItsFileImplementationBoundsAndCrc) {
    TempDir folder("qorvel-catalogue");
    const std::string path = WriteFile(folder.Path() / "CATALOG.031",
                                       ExchangeCatalogueBuilder().Entry(kSelf).Entry(kCell).Entry(kUpdate)
                                           .Entry(kText).Bytes());
    RecordingReport report;
    const ExchangeCatalogue catalogue = ReadExchangeCatalogue(path, report);

    ASSERT_EQ(catalogue.entries.size(), 4u);
    EXPECT_TRUE(catalogue.refused.empty());
    EXPECT_TRUE(catalogue.unreadable.empty());
    EXPECT_TRUE(report.Lines().empty());

    const CatalogueEntry& self = catalogue.entries[0];
    EXPECT_EQ(self.file, "CATALOG.031");
    EXPECT_EQ(self.implementation, "ASC");
    EXPECT_FALSE(self.bounds.has_value());
    EXPECT_FALSE(self.crc.has_value());

    const CatalogueEntry& cell = catalogue.entries[1];
    EXPECT_EQ(cell.file, "GB/GB5X01NE.000");
    EXPECT_EQ(cell.implementation, "BIN");
    ASSERT_TRUE(cell.bounds.has_value());
    EXPECT_DOUBLE_EQ(cell.bounds->south, 50.5);
    EXPECT_DOUBLE_EQ(cell.bounds->west, -1.25);
    EXPECT_DOUBLE_EQ(cell.bounds->north, 50.75);
    EXPECT_DOUBLE_EQ(cell.bounds->east, -1.0);
    EXPECT_EQ(cell.crc, std::optional<std::string>("264EA563"));

    EXPECT_EQ(catalogue.entries[2].file, "GB/GB5X01NE.001");
    EXPECT_EQ(catalogue.entries[2].crc, std::optional<std::string>("0badf00d"));  // kept as listed
    EXPECT_EQ(catalogue.entries[3].file, "GB/GB5X01NE.TXT");
    EXPECT_EQ(catalogue.entries[3].implementation, "TXT");
    EXPECT_FALSE(catalogue.entries[3].bounds.has_value());
    EXPECT_EQ(catalogue.entries[3].crc, std::optional<std::string>("00000000"));
}

// A listed name and the reason it is refused; an empty reason keeps it, as the file given.
struct NameCase {
    const char* listed;
    const char* file;
    const char* refusal;
};

const NameCase kNameCases[] = {
    {"GB\\GB5X01NE.000", "GB/GB5X01NE.000", ""},
    {"CATALOG.031", "CATALOG.031", ""},
    {"A..B\\..C\\D..", "A..B/..C/D..", ""},  // dots inside a name lead nowhere
    {"..\\OUTSIDE.000", "../OUTSIDE.000", "leads out"},
    {"GB\\..\\..\\OUTSIDE.000", "GB/../../OUTSIDE.000", "leads out"},
    {"GB/..", "GB/..", "leads out"},
    {"\\ROOT.000", "/ROOT.000", "absolute"},
    {"/etc/passwd", "/etc/passwd", "absolute"},
    {"C:\\CELL.000", "C:/CELL.000", "drive letter"},
    {"c:CELL.000", "c:CELL.000", "drive letter"},
    {"", "", "empty"},
};

TEST(ExchangeCatalogue, ANameThatLeavesTheExchangeSetIsRefused) {
    for (const NameCase& name : kNameCases) {
        const ListedName checked = CheckListedName(name.listed);
        EXPECT_EQ(checked.file, name.file) << name.listed;
        if (*name.refusal == '\0') {
            EXPECT_EQ(checked.refusal, "") << name.listed;
        } else {
            EXPECT_NE(checked.refusal.find(name.refusal), std::string::npos) << name.listed << ": " << checked.refusal;
        }
    }
}

TEST(ExchangeCatalogue, RefusedNamesAreListedAndTheRestKept) {
    TempDir folder("qorvel-catalogue");
    const std::string path =
        WriteFile(folder.Path() / "CATALOG.031", ExchangeCatalogueBuilder()
                                                     .Entry(kCell)
                                                     .Entry({"..\\..\\OUTSIDE.000", "BIN", "", {}, ""})
                                                     .Entry({"/etc/passwd", "TXT", "", {}, ""})
                                                     .Entry(kText)
                                                     .Bytes());
    RecordingReport report;
    const ExchangeCatalogue catalogue = ReadExchangeCatalogue(path, report);

    ASSERT_EQ(catalogue.entries.size(), 2u);
    EXPECT_EQ(catalogue.entries[0].file, "GB/GB5X01NE.000");
    EXPECT_EQ(catalogue.entries[1].file, "GB/GB5X01NE.TXT");
    ASSERT_EQ(catalogue.refused.size(), 2u);
    EXPECT_EQ(catalogue.refused[0].file, "..\\..\\OUTSIDE.000");
    EXPECT_NE(catalogue.refused[0].reason.find("leads out"), std::string::npos);
    EXPECT_EQ(catalogue.refused[1].file, "/etc/passwd");
    EXPECT_NE(catalogue.refused[1].reason.find("absolute"), std::string::npos);
    EXPECT_TRUE(SaidLine(report, path, "refused ..\\..\\OUTSIDE.000"));
    EXPECT_TRUE(SaidLine(report, path, "refused /etc/passwd"));
}

// A damaged second record, among good first and third ones, and the reason it gives.
struct DamagedRecordCase {
    const char* what;
    ExchangeCatalogueBuilder::Fields fields;
    const char* reason;
};

std::string CatdOf(const ListedFile& listed) { return ExchangeCatalogueBuilder::Catd(listed, 2); }

std::vector<DamagedRecordCase> DamagedRecordCases() {
    ListedFile partBounds = kCell;
    partBounds.bounds[3] = "";
    ListedFile wordBound = kCell;
    wordBound.bounds[0] = "north";
    ListedFile offGlobe = kCell;
    offGlobe.bounds[1] = "181";
    ListedFile upsideDown = kCell;
    upsideDown.bounds = {"51", "-1.25", "50", "-1"};
    ListedFile shortCrc = kCell;
    shortCrc.crc = "264EA56";
    ListedFile wordCrc = kCell;
    wordCrc.crc = "264EA56G";
    ListedFile zeroInName = kCell;
    zeroInName.file = std::string("GB\\A.000\0..\\B.000", 18);
    return {
        {"no CATD field", {}, "no CATD field"},
        {"a CATD field cut after its id", {{"CATD", FieldBytes().Raw("CD0000000002").Done()}}, "no FILE"},
        {"an empty FILE", {{"CATD", CatdOf({"", "BIN", "", {}, ""})}}, "no FILE"},
        {"bounds in part", {{"CATD", CatdOf(partBounds)}}, "bounds given in part"},
        {"a bound that is a word", {{"CATD", CatdOf(wordBound)}}, "SLAT 'north' is no coordinate"},
        {"a bound off the globe", {{"CATD", CatdOf(offGlobe)}}, "WLON '181' is no coordinate"},
        {"south above north", {{"CATD", CatdOf(upsideDown)}}, "SLAT lies north of NLAT"},
        {"a CRC of 7 digits", {{"CATD", CatdOf(shortCrc)}}, "CRCS '264EA56' is not 8 hex digits"},
        {"a CRC that is not hex", {{"CATD", CatdOf(wordCrc)}}, "CRCS '264EA56G' is not 8 hex digits"},
        {"a zero byte in FILE", {{"CATD", CatdOf(zeroInName)}}, "FILE holds a zero byte"},
    };
}

TEST(ExchangeCatalogue, ARecordThatCannotBeReadCostsThatRecordOnly) {
    TempDir folder("qorvel-catalogue");
    for (const DamagedRecordCase& damaged : DamagedRecordCases()) {
        const std::string path = WriteFile(folder.Path() / "CATALOG.031",
                                           ExchangeCatalogueBuilder().Entry(kCell).Record(damaged.fields)
                                               .Entry(kText).Bytes());
        RecordingReport report;
        const ExchangeCatalogue catalogue = ReadExchangeCatalogue(path, report);

        ASSERT_EQ(catalogue.entries.size(), 2u) << damaged.what;
        EXPECT_EQ(catalogue.entries[0].file, "GB/GB5X01NE.000") << damaged.what;
        EXPECT_EQ(catalogue.entries[1].file, "GB/GB5X01NE.TXT") << damaged.what;
        ASSERT_EQ(catalogue.unreadable.size(), 1u) << damaged.what;
        EXPECT_EQ(catalogue.unreadable[0].number, 2) << damaged.what;
        EXPECT_EQ(catalogue.unreadable[0].reason, damaged.reason) << damaged.what;
        EXPECT_TRUE(SaidLine(report, path, std::string("record 2 skipped: ") + damaged.reason)) << damaged.what;
    }
}

// A catalogue that cannot be read at all, and the words its error gives after the path.
struct UnreadableCase {
    const char* what;
    std::string bytes;  // none written when empty
    const char* reason;
};

std::vector<UnreadableCase> UnreadableCases() {
    const std::string whole = ExchangeCatalogueBuilder().Entry(kCell).Entry(kUpdate).Entry(kText).Bytes();
    const std::string cellBytes = testing::SampleCellBytes();
    return {
        {"missing", "", "it cannot be opened"},
        {"text", "CATALOG of the set\nGB5X01NE.000\n", "it is no ISO 8211 file"},
        {"cut in its field descriptions", whole.substr(0, 60), "it is no ISO 8211 file"},
        {"cut in its last record", whole.substr(0, whole.size() - 20), "data record 3 is cut off or malformed"},
        {"a cell, not a catalogue", cellBytes, "it declares no CATD field"},
    };
}

TEST(ExchangeCatalogue, ACatalogueThatCannotBeReadIsNamedWithWhy) {
    TempDir folder("qorvel-catalogue");
    for (const UnreadableCase& unreadable : UnreadableCases()) {
        const std::filesystem::path path = folder.Path() / (std::string(unreadable.what) + ".031");
        if (!unreadable.bytes.empty()) WriteFile(path, unreadable.bytes);
        RecordingReport report;
        try {
            ReadExchangeCatalogue(path.string(), report);
            ADD_FAILURE() << unreadable.what << ": read";
        } catch (const Error& error) {
            const std::string expected =
                "exchange catalogue " + path.string() + " cannot be read: " + unreadable.reason;
            EXPECT_EQ(std::string(error.what()).substr(0, expected.size()), expected) << error.what();
        }
    }
}

TEST(FileCrc32, IsTheCrcZlibComputesInUpperCaseHex) {
    TempDir folder("qorvel-crc");
    // The check value of CRC-32: the nine digits give CBF43926.
    EXPECT_EQ(FileCrc32(WriteFile(folder.Path() / "digits", "123456789")), "CBF43926");
    EXPECT_EQ(FileCrc32(WriteFile(folder.Path() / "empty", "")), "00000000");

    // More bytes than one chunk, every byte value among them.
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xff);
    const uLong expected =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    char text[9];
    std::snprintf(text, sizeof text, "%08lX", expected);
    EXPECT_EQ(FileCrc32(WriteFile(folder.Path() / "large", bytes)), text);
}

TEST(FileCrc32, AFileThatCannotBeReadIsNamed) {
    TempDir folder("qorvel-crc");
    for (const std::filesystem::path& path : {folder.Path() / "missing.000", folder.Path()}) {
        try {
            FileCrc32(path.string());
            ADD_FAILURE() << path << ": read";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
    }
}

TEST(FileCrc32, ListedAndComputedCrcsCompareWithoutRegardToCase) {
    EXPECT_TRUE(SameCrcText("264ea563", "264EA563"));
    EXPECT_TRUE(SameCrcText("264EA563", "264EA563"));
    EXPECT_FALSE(SameCrcText("264EA564", "264EA563"));
    EXPECT_FALSE(SameCrcText("", "00000000"));
    EXPECT_FALSE(SameCrcText("264EA5630", "264EA563"));
}

}  // namespace
}  // namespace qorvel
