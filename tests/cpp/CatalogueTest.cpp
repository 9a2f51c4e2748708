/*
 * Checks how catalogue files become maps from code to acronym, and how attribute values are then
 * looked up through those maps. The plain loader on Chart takes what it can from odd input, while
 * LoadCheckedCatalogue also returns a problem text that names the file and the fault. Most loading
 * tests write their own files into a temporary folder and load that folder. A further test scans
 * the program's sources, so that the acronym lists the checked loader relies on stay equal to what
 * the rules and writers name.
 */
#include "catalogue/AttributeAccess.h"
#include "catalogue/Catalogue.h"
#include "catalogue/RuleAcronyms.h"
#include "s57/Chart.h"

#include "CatalogueFiles.h"
#include "RealCells.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace qorvel {
namespace {

namespace fs = std::filesystem;

// A temporary resource folder with the two catalogue files.
class ResourceFolder {
public:
    // An empty text means that the file is not created at all, which is how a test gets a missing
    // file rather than an empty one.
    ResourceFolder(const std::string& objectClasses, const std::string& attributes) {
        if (!objectClasses.empty()) std::ofstream(path_ / "s57objectclasses.csv") << objectClasses;
        if (!attributes.empty()) std::ofstream(path_ / "s57attributes.csv") << attributes;
    }
    ResourceFolder(const ResourceFolder&) = delete;
    ResourceFolder& operator=(const ResourceFolder&) = delete;
    std::string WithSeparator() const { return path_.string() + "/"; }
    std::string WithoutSeparator() const { return path_.string(); }

private:
    // Must stay declared before path_: members are initialised in the order of declaration, and
    // path_ is taken from this folder.
    testing::TempDir folder_{"qorvel-res"};
    const fs::path path_ = folder_.Path();
};

// Each line of the class file stands for one oddity: a quoted name with a comma in it, an acronym
// in the last column, a code given twice and a code that is no number.
TEST(Catalogue, ParsesCodesAndAcronyms) {
    ResourceFolder folder(
        "Code,ObjectClass,Acronym,Attribute_A\n"
        "1,Administration area (Named),ADMARE,JRSDTN;NATION\n"
        "2,\"Airport, airfield\",AIRARE,CATAIR\n"
        "3,Anchor berth,ACHBRT\n"
        "4,Duplicate,FIRST,\n"
        "4,Duplicate,LATEST,\n"
        "x,Not a number,NOTNUM,\n",
        "Code,Attribute,Acronym,Attributetype,Class\n"
        "116,Object name,OBJNAM,S,F\n");
    Chart chart;
    chart.LoadCodeNameSystem(folder.WithSeparator());
    EXPECT_EQ(chart.objectClassNames.at(1), "ADMARE");
    // The comma within the quotes does not split the name; if it did, the third column would be
    // the rest of the name and not AIRARE.
    EXPECT_EQ(chart.objectClassNames.at(2), "AIRARE");
    EXPECT_EQ(chart.objectClassNames.at(3), "ACHBRT\n");  // the last column keeps its line ending
    // Of two lines with the same code the later one wins.
    EXPECT_EQ(chart.objectClassNames.at(4), "LATEST");
    // The code "x" is read as 0, so the line is kept under code 0 instead of being dropped.
    EXPECT_EQ(chart.objectClassNames.at(0), "NOTNUM");
    EXPECT_EQ(chart.attributeNames.at(116), "OBJNAM");
    EXPECT_EQ(chart.attributeNames.size(), 1u);
}

TEST(Catalogue, MissingFilesLeaveMapsEmpty) {
    ResourceFolder headerOnly("Code,ObjectClass,Acronym\n", "");
    Chart chart;
    chart.LoadCodeNameSystem(headerOnly.WithSeparator());
    EXPECT_TRUE(chart.objectClassNames.empty());
    EXPECT_TRUE(chart.attributeNames.empty());
}

// The folder is a folder whichever way it is written: the file names are joined to it as paths.
TEST(Catalogue, FolderWithOrWithoutTrailingSeparator) {
    // The comma after each acronym makes it a middle column, so the names compared below carry no
    // line ending.
    ResourceFolder full("Code,ObjectClass,Acronym\n1,a,ADMARE,\n", "Code,Attribute,Acronym\n116,b,OBJNAM,\n");
    for (const std::string& folder : {full.WithSeparator(), full.WithoutSeparator(), full.WithoutSeparator() + "//"}) {
        Chart chart;
        chart.LoadCodeNameSystem(folder);
        EXPECT_EQ(chart.objectClassNames, (std::map<int32_t, std::string>{{1, "ADMARE"}})) << folder;
        EXPECT_EQ(chart.attributeNames, (std::map<int32_t, std::string>{{116, "OBJNAM"}})) << folder;
        // This catalogue lacks nearly everything the rules need, yet the checked loader must still
        // hand over the names it read.
        EXPECT_EQ(LoadCheckedCatalogue(folder).names.objectClasses, chart.objectClassNames) << folder;
    }
}

// The line for code 5 has 1510 bytes before its line ending. What matters is that its remainder
// neither swallows nor spoils the line after it; which acronym code 5 ends up with is left open.
TEST(Catalogue, LongLinesAreReadInPieces) {
    const std::string longName(1500, 'n');
    ResourceFolder folder("Code,ObjectClass,Acronym\n5," + longName + ",LONGAC,\n6,b,NEXTAC,\n", "");
    Chart chart;
    chart.LoadCodeNameSystem(folder.WithSeparator());
    EXPECT_EQ(chart.objectClassNames.at(6), "NEXTAC");
    EXPECT_EQ(chart.objectClassNames.count(5), 1u);
}

// A resource folder whose catalogue files a case writes byte for byte; both start whole.
class WrittenCatalogue {
public:
    // Starting from two whole files means that a case which changes one of them meets only the
    // fault it put there.
    WrittenCatalogue() {
        Write("s57objectclasses.csv", testing::WholeObjectClassText());
        Write("s57attributes.csv", testing::WholeAttributeText());
    }
    WrittenCatalogue(const WrittenCatalogue&) = delete;
    WrittenCatalogue& operator=(const WrittenCatalogue&) = delete;

    void Write(const std::string& name, const std::string& bytes) const {
        // Removes whatever has the name, even a directory, so the stream below can create a
        // regular file.
        fs::remove_all(path_ / name);
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string Folder() const { return path_.string(); }

private:
    testing::TempDir folder_{"qorvel-catalogue"};
    const fs::path path_ = folder_.Path();
};

// The text without the line that gives the acronym.
std::string Without(const std::string& text, const std::string& acronym) {
    std::istringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        // The commas on both sides make this match a whole column, so an acronym that is merely
        // part of a longer word does not remove its line.
        if (line.find("," + acronym + ",") == std::string::npos) kept += line + "\n";
    }
    return kept;
}

// Counts line endings, which equals the number of lines only if the last line is ended too. A line
// appended to such a text has this count plus one as its number.
std::string LineCount(const std::string& text) {
    return std::to_string(std::count(text.begin(), text.end(), '\n'));
}

// The problem must equal the file's full path followed by the fault, character for character, so
// any change to the wording of a message has to be made here as well.
TEST(CheckedCatalogue, EachFaultNamesTheFileAndWhatIsWrong) {
    const std::string classes = "s57objectclasses.csv";
    const std::string attributes = "s57attributes.csv";
    const std::string whole = testing::WholeObjectClassText();
    const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10";
    // The length is given because the bytes contain zeros, at which a plain C string would end;
    // the 1 taken off is the zero the compiler adds to the literal.
    const std::string pngBytes(png, sizeof png - 1);
    // 2 + 1100 + 8 = 1110 bytes before the line ending, past the limit of 1023 that the message
    // states.
    const std::string longLine = "5," + std::string(1100, 'n') + ",LONGAC,\n";
    const struct {
        const char* what;
        std::string file;
        std::string bytes;  // "-" removes the file, "/" puts a directory in its place
        std::string fault;
    } cases[] = {
        {"missing", classes, "-", ": cannot be read (No such file or directory)"},
        {"a directory", attributes, "/", ": not a regular file"},
        {"empty", classes, "", ": empty"},
        {"header only", attributes, "Code,Attribute,Acronym\n", ": no entries after the header line"},
        {"garbled bytes", classes, pngBytes, " line 1: not a header line (Code,...)"},
        {"garbled line", classes, whole + "\x01\xfe\xff\n",
         " line " + std::to_string(std::stoi(LineCount(whole)) + 1) + ": not a catalogue line (code,name,acronym,...)"},
        {"code not a number", classes, "Code,ObjectClass,Acronym\nx,Not a number,NOTNUM,\n",
         " line 2: not a catalogue line (code,name,acronym,...)"},
        {"acronym as the last column", classes, "Code,ObjectClass,Acronym\n3,Anchor berth,ACHBRT\n",
         " line 2: not a catalogue line (code,name,acronym,...)"},
        {"line too long", classes, "Code,ObjectClass,Acronym\n" + longLine, " line 2: longer than 1023 bytes"},
        {"lacking a needed class", classes, Without(whole, "ACHBRT"),
         ": lacks 1 of the object classes that the rules use: ACHBRT"},
        {"lacking a needed attribute", attributes, Without(testing::WholeAttributeText(), "DRVAL1"),
         ": lacks 1 of the attributes that the rules use: DRVAL1"},
        {"lacking many", classes, "Code,ObjectClass,Acronym\n33,Control point,CTRPNT,\n",
         ": lacks " + std::to_string(ObjectClassesTheRulesName().size()) +
             " of the object classes that the rules use: ACHARE, ACHBRT, ADMARE, AIRARE, BCNCAR and " +
             std::to_string(ObjectClassesTheRulesName().size() - 5) + " more"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so no fault carries over into the next.
        WrittenCatalogue folder;
        if (c.bytes == "-") {
            fs::remove(folder.File(c.file));
        } else if (c.bytes == "/") {
            fs::remove(folder.File(c.file));
            fs::create_directory(folder.File(c.file));
        } else {
            folder.Write(c.file, c.bytes);
        }
        EXPECT_EQ(LoadCheckedCatalogue(folder.Folder()).problem, folder.File(c.file) + c.fault) << c.what;
    }
}

TEST(CheckedCatalogue, WholeCatalogueHasNoProblemAndGivesEveryEntry) {
    WrittenCatalogue folder;
    // A class no rule names, besides those they do.
    folder.Write("s57objectclasses.csv", testing::WholeObjectClassText({{33, "CTRPNT"}}) + "\n");
    const CheckedCatalogue catalogue = LoadCheckedCatalogue(folder.Folder() + "/");
    // The blank line at the end of the class file is no fault, though it does add an entry.
    EXPECT_EQ(catalogue.problem, "");
    EXPECT_EQ(catalogue.names.objectClasses.at(33), "CTRPNT");
    EXPECT_EQ(catalogue.names.objectClasses.size(), ObjectClassesTheRulesName().size() + 2);  // CTRPNT, and code 0 of the blank line
    EXPECT_EQ(catalogue.names.attributes.size(), AttributesTheRulesName().size());
}

TEST(CheckedCatalogue, GdalsCatalogueIsWhole) {
    const std::string folder = testing::CatalogueFolder();
    if (folder.empty()) GTEST_SKIP() << "GDAL's s57objectclasses.csv not found";
    EXPECT_EQ(LoadCheckedCatalogue(folder).problem, "");
}

// Every six-letter acronym that a string literal of the rules or the writers names: a whole
// literal ("ACHARE") or a list of them ("AIRARE, BUISGL").
std::set<std::string> AcronymsNamedIn(const fs::path& folder) {
    // The quotes are part of the pattern, so a literal counts only if all of it is six-character
    // words parted by a comma and a space; a seven-character word or a sentence gives nothing.
    static const std::regex literal("\"([A-Z0-9_]{6}(, [A-Z0-9_]{6})*)\"");
    static const std::regex acronym("[A-Z0-9_]{6}");
    std::set<std::string> named;
    // Looks at the folder's direct entries only and does not go down into subfolders.
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        std::stringstream source;
        source << in.rdbuf();
        const std::string text = source.str();
        for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
            // Needs to be a named string: the iterator below points into it and would dangle on a
            // temporary.
            const std::string list = (*it)[1].str();
            for (std::sregex_iterator word(list.begin(), list.end(), acronym); word != end; ++word) {
                const std::string name = word->str();
                // The pattern also accepts six digits or underscores, so at least one letter is
                // required.
                if (name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) named.insert(name);
            }
        }
    }
    return named;
}

TEST(RuleAcronyms, TheSetHoldsWhatTheRulesAndWritersNameAndNothingElse) {
    // Three steps up from this source file, past cpp and tests, lead to the folder that holds src.
    const fs::path sources = fs::path(__FILE__).parent_path().parent_path().parent_path() / "src";
    if (!fs::is_directory(sources / "portrayal")) GTEST_SKIP() << "sources not found at " << sources;
    std::set<std::string> named = AcronymsNamedIn(sources / "portrayal");
    named.merge(AcronymsNamedIn(sources / "tables"));

    // SQL words of the writers, and the table catalogue's column names and types that are no attribute.
    std::set<std::string> known = {"COMMIT", "POINTZ", "DOUBLE", "PK_UID", "TILE_X", "TILE_Y"};
    // Checks one direction, that each listed name is really used; the last loop checks the other,
    // that each used name is listed. Taking the addresses requires the three functions to return
    // references to lists of one type.
    for (const auto* list : {&ObjectClassesTheRulesName(), &AttributesTheRulesName(), &OptionalAcronymsTheRulesName()}) {
        for (const std::string& name : *list) {
            EXPECT_EQ(named.count(name), 1u) << name << " is in the set but named by no rule or writer";
            known.insert(name);
        }
    }
    for (const std::string& name : named) EXPECT_EQ(known.count(name), 1u) << name << " is named but not in the set";
}

class AttributeAccess : public ::testing::Test {
protected:
    AttributeAccess() {
        // VALSOU and code 999 are left out on purpose, so tests can ask for a name without a code
        // and carry a code without a name.
        chart.attributeNames = {{116, "OBJNAM"}, {87, "DRVAL1"}, {300, "NOBJNM"}, {301, "NINFOM"}};
    }
    Chart chart;
    PointFeature feature;
};

TEST_F(AttributeAccess, PlainAttributes) {
    feature.attributes = {{87, ""}, {87, "5"}, {116, std::string("L\xe9o", 3)}, {999, "x"}, {116, "second"}};
    EXPECT_EQ(GetAttributeValue(chart, feature, "DRVAL1"), "");  // the first entry wins, even empty
    EXPECT_EQ(GetAttributeValue(chart, feature, "OBJNAM"), "L\xc3\xa9o");  // ISO 8859-1 letter kept, in UTF-8
    EXPECT_EQ(GetAttributeAsciiValue(chart, feature, "OBJNAM"), "Lo");      // what the rules compare
    EXPECT_EQ(GetAttributeValue(chart, feature, "VALSOU"), "");
    EXPECT_EQ(GetAttributeValue(chart, feature, ""), "");
    // The explicit length keeps the zero byte and what follows it in the value; both readers must
    // stop at the zero.
    feature.attributes = {{116, std::string("ab\0cd", 5)}};
    EXPECT_EQ(GetAttributeValue(chart, feature, "OBJNAM"), "ab");
    EXPECT_EQ(GetAttributeAsciiValue(chart, feature, "OBJNAM"), "ab");
}

// Units are read low byte first: the bytes ac 20 are U+20AC, which takes three bytes in UTF-8, and
// e9 00 is U+00E9, which takes two. A single byte is only half a unit and gives an empty text.
TEST_F(AttributeAccess, NationalAttributesConvertToUtf8) {
    chart.dsid.nall = 2;  // national texts in 16-bit units
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"two units and terminator", std::string("\x41\x00\xe9\x00\x1f\x00", 6), "A\xc3\xa9"},
        {"terminator without its zero", std::string("\x41\x00\xe9\x00\x1f", 5), "A\xc3\xa9"},
        {"three-byte unit", std::string("\xac\x20\x1f\x00", 4), "\xe2\x82\xac"},
        {"zero unit ends the text", std::string("\x41\x00\x00\x00\x42\x00\x1f\x00", 8), "A"},
        {"one byte", std::string("\x41", 1), ""},
    };
    for (const auto& c : cases) {
        feature.nationalAttributes = {{300, c.bytes}};
        EXPECT_EQ(GetNationalAttributeValue(chart, feature, "NOBJNM"), c.expected) << c.what;
    }
    // Unlike a plain attribute, where the first entry wins even if empty, an empty national entry
    // is passed over for the next one with the same code.
    feature.nationalAttributes = {{300, ""}, {300, std::string("\x42\x00\x1f\x00", 4)}};
    EXPECT_EQ(GetNationalAttributeValue(chart, feature, "NOBJNM"), "B");
    // NINFOM has a code here but the feature carries no entry for it, which gives an empty text.
    EXPECT_EQ(GetNationalAttributeValue(chart, feature, "NINFOM"), "");
}

}  // namespace
}  // namespace qorvel
