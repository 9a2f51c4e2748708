#include "catalogue/AttributeAccess.h"
#include "s57/Chart.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qorvel {
namespace {

namespace fs = std::filesystem;

// A temporary resource folder with the two catalogue files.
class ResourceFolder {
public:
    ResourceFolder(const std::string& objectClasses, const std::string& attributes) {
        char pattern[] = "/tmp/qorvel-res-XXXXXX";
        path_ = mkdtemp(pattern);
        if (!objectClasses.empty()) std::ofstream(path_ / "s57objectclasses.csv") << objectClasses;
        if (!attributes.empty()) std::ofstream(path_ / "s57attributes.csv") << attributes;
    }
    ~ResourceFolder() { fs::remove_all(path_); }
    ResourceFolder(const ResourceFolder&) = delete;
    ResourceFolder& operator=(const ResourceFolder&) = delete;
    std::string WithSeparator() const { return path_.string() + "/"; }
    std::string WithoutSeparator() const { return path_.string(); }

private:
    fs::path path_;
};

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
    EXPECT_EQ(chart.objectClassNames.at(2), "AIRARE");
    EXPECT_EQ(chart.objectClassNames.at(3), "ACHBRT\n");  // the last column keeps its line ending
    EXPECT_EQ(chart.objectClassNames.at(4), "LATEST");
    EXPECT_EQ(chart.objectClassNames.at(0), "NOTNUM");
    EXPECT_EQ(chart.attributeNames.at(116), "OBJNAM");
    EXPECT_EQ(chart.attributeNames.size(), 1u);
}

TEST(Catalogue, MissingFilesAndSeparatorsLeaveMapsEmpty) {
    ResourceFolder headerOnly("Code,ObjectClass,Acronym\n", "");
    Chart chart;
    chart.LoadCodeNameSystem(headerOnly.WithSeparator());
    EXPECT_TRUE(chart.objectClassNames.empty());
    EXPECT_TRUE(chart.attributeNames.empty());

    ResourceFolder full("Code,ObjectClass,Acronym\n1,a,ADMARE\n", "Code,Attribute,Acronym\n116,b,OBJNAM\n");
    Chart noSeparator;
    noSeparator.LoadCodeNameSystem(full.WithoutSeparator());
    EXPECT_TRUE(noSeparator.objectClassNames.empty());
    EXPECT_TRUE(noSeparator.attributeNames.empty());
}

TEST(Catalogue, LongLinesAreReadInPieces) {
    const std::string longName(1500, 'n');
    ResourceFolder folder("Code,ObjectClass,Acronym\n5," + longName + ",LONGAC,\n6,b,NEXTAC,\n", "");
    Chart chart;
    chart.LoadCodeNameSystem(folder.WithSeparator());
    EXPECT_EQ(chart.objectClassNames.at(6), "NEXTAC");
    EXPECT_EQ(chart.objectClassNames.count(5), 1u);
}

class AttributeAccess : public ::testing::Test {
protected:
    AttributeAccess() {
        chart.attributeNames = {{116, "OBJNAM"}, {87, "DRVAL1"}, {300, "NOBJNM"}, {301, "NINFOM"}};
    }
    Chart chart;
    PointFeature feature;
};

TEST_F(AttributeAccess, PlainAttributes) {
    feature.attributes = {{87, ""}, {87, "5"}, {116, std::string("L\xe9o", 3)}, {999, "x"}, {116, "second"}};
    EXPECT_EQ(GetAttributeValue(chart, feature, "DRVAL1"), "");  // the first entry wins, even empty
    EXPECT_EQ(GetAttributeValue(chart, feature, "OBJNAM"), "Lo");
    EXPECT_EQ(GetAttributeValue(chart, feature, "VALSOU"), "");
    EXPECT_EQ(GetAttributeValue(chart, feature, ""), "");
    feature.attributes = {{116, std::string("ab\0cd", 5)}};
    EXPECT_EQ(GetAttributeValue(chart, feature, "OBJNAM"), "ab");
}

TEST_F(AttributeAccess, NationalAttributesConvertToUtf8) {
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
    feature.nationalAttributes = {{300, ""}, {300, std::string("\x42\x00\x1f\x00", 4)}};
    EXPECT_EQ(GetNationalAttributeValue(chart, feature, "NOBJNM"), "B");
    EXPECT_EQ(GetNationalAttributeValue(chart, feature, "NINFOM"), "");
}

}  // namespace
}  // namespace qorvel
