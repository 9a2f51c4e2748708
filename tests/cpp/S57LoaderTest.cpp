/*
 * Builds small S-57 cells byte by byte, loads them through the chart's own loader, and pins what
 * the loader keeps, what it reports and what it returns. Each load goes through LoadedCell, which
 * holds the in-memory file, the resulting chart, the return code and the captured messages
 * together for the assertions. Loading leaves coordinates as the integers of the file; the set-up
 * tests then call SetupFeatures, or the resolving methods directly, to check scaling, edge
 * completion and point positions. Message lists are compared whole and in order, so rewording or
 * reordering a message in the loader breaks these tests.
 */
#include "s57/Chart.h"

#include "CellBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qorvel {
namespace {

using testing::CellBuilder;
using testing::CerrCapture;
using testing::FieldBytes;
using testing::FT;
using testing::MemFile;
using testing::ReportCollector;
using testing::UT;

// Loads bytes as a cell; keeps the loader's standard error lines.
struct LoadedCell {
    // The load runs in the constructor, so a test can assert at once. The capture has to exist
    // before S57Load and be read before it goes out of scope. A failed load still yields a usable
    // object, with the failure in result and errors.
    explicit LoadedCell(const std::string& bytes, const std::string& name = "cell.000") : file(name, bytes) {
        CerrCapture capture;
        ReportCollector quiet;
        result = chart.S57Load(file.path());
        errors = testing::Lines(capture.text());
    }
    // Members are destroyed in reverse order, so the chart goes before the file it was read from.
    // That matters because the chart's module can still be open after a load.
    MemFile file;
    Chart chart;
    // 0 when the load succeeded, -1 when it failed. Records taken before a failure stay in the
    // chart, so tests check both.
    int result = 0;
    // One entry for each line written to standard error during the load, in the order written.
    std::vector<std::string> errors;
};

// Later tests read the two loaded flags as proof that a record was accepted, which holds only if
// both start false.
TEST(Chart, FreshChartIsEmpty) {
    Chart chart;
    EXPECT_EQ(chart.level, 10);
    EXPECT_FALSE(chart.dsidLoaded);
    EXPECT_FALSE(chart.dspmLoaded);
    EXPECT_TRUE(chart.fileName.empty());
    const ChartRecords& records = chart.records;
    EXPECT_TRUE(records.areaFeatures.empty() && records.lineFeatures.empty() && records.pointFeatures.empty());
    EXPECT_TRUE(records.edges.empty() && records.isolatedNodes.empty() && records.connectedNodes.empty());
    EXPECT_FALSE(chart.module.IsOpen());
}

TEST(S57Load, LoadsTheSampleCell) {
    LoadedCell cell(testing::SampleCellBytes());
    EXPECT_EQ(cell.result, 0);
    EXPECT_TRUE(cell.errors.empty());
    const Chart& chart = cell.chart;
    EXPECT_EQ(chart.fileName, "cell.000");
    EXPECT_EQ(chart.dsid.dsnm, "TEST0001.000");
    EXPECT_DOUBLE_EQ(chart.dsid.sted, 3.1);
    EXPECT_EQ(chart.dsid.agen, 550);
    EXPECT_EQ(chart.dsid.nall, 2);
    EXPECT_EQ(chart.dspm.comf, 10000000);
    EXPECT_EQ(chart.dspm.somf, 10);
    EXPECT_EQ(chart.dspm.cscl, 22000);
    EXPECT_EQ(chart.records.connectedNodes.size(), 4u);
    EXPECT_EQ(chart.records.edges.size(), 4u);
    EXPECT_EQ(chart.records.isolatedNodes.size(), 2u);
    ASSERT_EQ(chart.records.areaFeatures.count(42), 1u);
    // The class is found by its code in the map first and the features of that class are a vector
    // in it, so the count check above has to pass before front() can be used.
    const AreaFeature& area = chart.records.areaFeatures.at(42).front();
    EXPECT_EQ(area.spatialIds, (std::vector<int32_t>{11, 12, 13, 14}));
    EXPECT_EQ(area.agen, 550);
    EXPECT_EQ(area.fidn, 101);
    ASSERT_EQ(area.attributes.size(), 2u);
    EXPECT_EQ(area.attributes[1].code, 88);
    EXPECT_EQ(area.attributes[1].value, "10");
    // The name is taken from the attribute with code 116, as the tests that write that attribute
    // themselves show.
    EXPECT_EQ(chart.records.pointFeatures.at(17).front().objectName, "Buoy A");
    const EdgeVector& edge = chart.records.edges.at(11);
    EXPECT_EQ(edge.startNode, 1);
    EXPECT_EQ(edge.endNode, 2);
    ASSERT_EQ(edge.points.size(), 1u);
    // Still the file's integer: with the factor 10000000 this is 42.3 degrees, but the division
    // happens in SetupFeatures, not while loading. Code that reads points before set-up gets these
    // large numbers.
    EXPECT_EQ(edge.points[0].y, 423000000.0);
    EXPECT_EQ(edge.points[0].x, -708500000.0);
    EXPECT_EQ(chart.records.isolatedNodes.at(22).soundings.size(), 2u);
}

// The name starts after the last separator, whichever of the two kinds that is. In the mixed path
// the slash comes last, so a search for backslashes alone would give "dir/US5MA11M.000". A path
// without separators is returned whole, and an empty one stays empty.
TEST(S57Load, FileNameDropsDirectoriesOfEitherKind) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/data/ENC_ROOT/US5MA11M/US5MA11M.000", "US5MA11M.000"},
        {"C:\\ENC_ROOT\\US5MA11M\\US5MA11M.000", "US5MA11M.000"},
        {"mixed\\dir/US5MA11M.000", "US5MA11M.000"},
        {"US5MA11M.000", "US5MA11M.000"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
}

TEST(S57Load, KeepsClassesInCodeOrderAndFeaturesInFileOrder) {
    CellBuilder cell;
    // The leading numbers of a feature are its RCID, its primitive (1 point, 2 line, 3 area), its
    // class code and its update instruction. Classes 71 and 42 alternate here, so neither file
    // order alone nor a sort by RCID would give the expected result.
    cell.Dsid().Dspm()
        .Feature({1, 3, 71, 1, {}, {}, {}})
        .Feature({2, 3, 42, 1, {}, {}, {}})
        .Feature({3, 3, 71, 1, {}, {}, {}})
        .Feature({4, 3, 42, 1, {}, {}, {}});
    LoadedCell loaded(cell.Bytes());
    ASSERT_EQ(loaded.result, 0);
    std::vector<int32_t> order;
    for (const auto& [objl, features] : loaded.chart.records.areaFeatures) {
        // Class and record id go into one number so that a single comparison checks both orders:
        // class 42 with RCID 2 becomes 4202. This works while RCIDs stay below 100.
        for (const AreaFeature& f : features) order.push_back(objl * 100 + f.rcid);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{4202, 4204, 7101, 7103}));
}

TEST(S57Load, UpdateInstructions) {
    CellBuilder cell;
    // Instruction 1 inserts, 2 deletes and 3 modifies. Features 5 and 6 are inserted and then
    // updated, 7 is deleted without ever being inserted, and 8 has primitive 255, so it adds no
    // point. Edge 30 comes twice in full and then as a deletion.
    cell.Dsid().Dspm()
        .Feature({5, 1, 17, 1, {{116, "Original"}}, {}, {}})
        .Feature({6, 1, 17, 1, {}, {}, {}})
        .Feature({5, 1, 17, 3, {{116, "Changed"}}, {}, {}})
        .Feature({6, 1, 17, 2, {}, {}, {}})
        .Feature({7, 1, 17, 2, {}, {}, {}})
        .Feature({8, 255, 17, 1, {}, {}, {}})
        .Edge(30, 1, 2, {{1, 1}})
        .Edge(30, 1, 2, {{2, 2}, {3, 3}})
        .Edge(30, 1, 2, {}, 2);
    LoadedCell loaded(cell.Bytes());
    ASSERT_EQ(loaded.result, 0);
    const std::vector<PointFeature>& points = loaded.chart.records.pointFeatures.at(17);
    // Deleting feature 6 marks it rather than removing it, so two entries remain. Anyone walking
    // the features has to look at ruin to tell a deleted one.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].ruin, 3);
    EXPECT_EQ(points[0].objectName, "Original");  // a modification changes only RVER and RUIN
    EXPECT_EQ(points[1].ruin, 2);
    ASSERT_EQ(loaded.chart.records.edges.size(), 1u);
    EXPECT_EQ(loaded.chart.records.edges.at(30).points.size(), 2u);  // the last full record, not the deletion
}

// A record whose leading field is a tag of its own.
std::string LeadingFieldCell(const std::string& tag, int position) {
    std::vector<testing::FieldDescription> descriptions = testing::S57Descriptions();
    // The descriptive record must declare the tag as well, since an ISO 8211 reader takes the
    // layout of a field from there.
    descriptions.push_back({tag, "X", "(A)"});
    std::string records;
    // Writes isolated nodes with RCIDs 100 to 148 and puts the extra record right after the node
    // counted by position, starting at 1. With 49 it comes last; a position outside 1 to 49 adds
    // no extra record. There is no DSID or DSPM, so such a cell cannot load successfully.
    for (int i = 0; i < 49; ++i) {
        records += testing::AssembleRecord(
            {{"0001", FieldBytes().U16(1).Done()}, {"VRID", CellBuilder::Vrid(110, 100 + i)},
             {"SG2D", CellBuilder::Sg2d({{1, 1}})}},
            false);
        if (i + 1 == position) {
            records += testing::AssembleRecord({{"0001", FieldBytes().U16(1).Done()}, {tag, FieldBytes().Text("x").Done()}},
                                               false);
        }
    }
    return testing::DescriptiveRecord(descriptions) + records;
}

// A corrupted tag and a file name of bytes that are not UTF-8 are quoted in the lines and the
// chart's name with each such byte escaped, so that whoever reads them gets valid UTF-8.
TEST(S57Load, BytesThatAreNotUtf8AreQuotedEscaped) {
    // A hex escape in a C++ literal runs on while hex digits follow; the Z and the dot end it
    // here, leaving one byte, 0xA3. In the expected text that byte becomes the four characters
    // \xa3, so the four-byte tag is printed as seven characters.
    LoadedCell cell(LeadingFieldCell("Z\xa3ZZ", 49), "cell\xa3.000");
    EXPECT_EQ(cell.errors, (std::vector<std::string>{"Chart::S57Load(): Unknown leading record name Z\\xa3ZZ",
                                                     "Chart::S57Load(): skipped Z\\xa3ZZ record",
                                                     "Chart::S57Load(): DSID not loaded"}));
    EXPECT_EQ(cell.chart.fileName, "cell\\xa3.000");
}

TEST(S57Load, RecordDispatch) {
    {
        // A catalogue record is passed over without a message. The -1 comes from the missing DSID
        // alone, and although DSPM is missing too, only the DSID is reported.
        LoadedCell catalogueOnly(LeadingFieldCell("CATD", 49));
        EXPECT_EQ(catalogueOnly.result, -1);
        EXPECT_EQ(catalogueOnly.errors, (std::vector<std::string>{"Chart::S57Load(): DSID not loaded"}));
        EXPECT_EQ(catalogueOnly.chart.records.isolatedNodes.size(), 49u);
    }
    {
        LoadedCell unknown(LeadingFieldCell("ZZZZ", 49));
        EXPECT_EQ(unknown.result, -1);
        EXPECT_EQ(unknown.errors, (std::vector<std::string>{"Chart::S57Load(): Unknown leading record name ZZZZ",
                                                            "Chart::S57Load(): skipped ZZZZ record",
                                                            "Chart::S57Load(): DSID not loaded"}));
        // An unknown record costs just itself: all 49 nodes are there, and the module stays open,
        // unlike after a record that cannot be read at all.
        EXPECT_EQ(unknown.chart.records.isolatedNodes.size(), 49u);
        EXPECT_TRUE(unknown.chart.module.IsOpen());
    }
}

// The usual field descriptions, with FSPC cut to two subfields: a feature's FSPC then
// holds a subfield that cannot be read.
std::vector<testing::FieldDescription> DescriptionsWithShortFspc() {
    std::vector<testing::FieldDescription> descriptions = testing::S57Descriptions();
    for (auto& d : descriptions) {
        if (d.tag == "FSPC") {
            // Names and format controls have to be cut together, one control for each name. b11 is
            // one byte and b12 two, so a group is three bytes long, which matches the U8 and U16
            // that the case using this description writes.
            d.arrayDescriptor = "FSUI!FSIX";
            d.formatControls = "(b11,b12)";
        }
    }
    return descriptions;
}

// Each case puts one odd record between two good isolated nodes. An unexpected field costs the
// field, and a record that cannot be taken costs the record, but the load goes on and still
// returns 0.
TEST(S57Load, MalformedRecordsCostWhatIsMalformed) {
    const auto foid = [](uint32_t id) { return FieldBytes().U16(1).U32(id).U16(1).Done(); };
    const struct {
        const char* what;
        std::function<void(CellBuilder&)> build;
        // The messages expected, complete and in order. A failure is reported from the inside out:
        // first the method that found it, then its callers, and last the line that names the
        // skipped record.
        std::vector<std::string> lines;
        std::function<bool(const Chart&)> kept;
        // Applies to the cases that give no descriptions of their own; a case that lists them last
        // overrides it.
        std::vector<testing::FieldDescription> descriptions = testing::S57Descriptions();
    } cases[] = {
        // Fields that a record of its kind does not take: the field is ignored, the record kept.
        {"isolated node with VRPT", [](CellBuilder& c) {
             // SG3D follows the unexpected field on purpose. Its six integers make two soundings
             // of three values each, and finding both shows that reading went on after VRPT.
             c.Record({{"VRID", CellBuilder::Vrid(110, 3)}, {"VRPT", CellBuilder::Vrpt(1, 2)},
                       {"SG3D", FieldBytes().I32(7).I32(8).I32(9).I32(10).I32(11).I32(12).Done()}});
         },
         {"IsolatedNodeVector::Load(): Unknown field VRPT"},
         [](const Chart& c) { return c.records.isolatedNodes.at(3).soundings.size() == 2; }},
        {"connected node with SG3D", [](CellBuilder& c) {
             c.Record({{"VRID", CellBuilder::Vrid(120, 1)}, {"SG3D", FieldBytes().I32(1).I32(1).I32(1).Done()},
                       {"SG2D", CellBuilder::Sg2d({{5, 6}})}});
         },
         {"ConnectedNodeVector::Load(): Unknown field SG3D"},
         [](const Chart& c) {
             // Positions are written with y first, so {5, 6} gives y 5 and x 6. The unexpected
             // SG3D came before SG2D and did not disturb it.
             return c.records.connectedNodes.at(1).x == 6.0 && c.records.connectedNodes.at(1).y == 5.0;
         }},
        {"edge with SG3D", [](CellBuilder& c) {
             c.Record({{"VRID", CellBuilder::Vrid(130, 1)}, {"VRPT", CellBuilder::Vrpt(4, 5)},
                       {"SG3D", FieldBytes().I32(1).I32(1).I32(1).Done()}, {"SG2D", CellBuilder::Sg2d({{5, 6}})}});
         },
         {"EdgeVector::Load(): Unknown field SG3D"},
         [](const Chart& c) { return c.records.edges.at(1).endNode == 5 && c.records.edges.at(1).points.size() == 1; }},
        {"feature with VRPT", [foid](CellBuilder& c) {
             // The attribute sits after the unexpected VRPT, so the name "Kept" can be there only
             // if the rest of the record was still read.
             c.Record({{"FRID", CellBuilder::Frid({9, 3, 42, 1, {}, {}, {}})}, {"FOID", foid(9)},
                       {"VRPT", CellBuilder::Vrpt(1, 2)}, {"ATTF", FieldBytes().U16(116).Text("Kept").Done()}});
         },
         {"Feature::Load(): Unknown field VRPT"},
         [](const Chart& c) { return c.records.areaFeatures.at(42).at(0).objectName == "Kept"; }},
        // Records that cannot be taken: skipped, with a line naming them.
        {"second DSID", [](CellBuilder& c) { c.Dsid("SECOND.000"); },
         {"Chart::S57ReadDSIDRecord(): DSID already loaded", "Chart::S57Load(): error loading dsid record",
          "Chart::S57Load(): skipped DSID record"},
         [](const Chart& c) { return c.dsidLoaded && c.dsid.dsnm == "TEST0001.000"; }},
        {"second DSPM", [](CellBuilder& c) { c.Dspm(5, 5, 5); },
         {"Chart::S57ReadDSPMRecord(): DSPM already loaded", "Chart::S57Load(): error loading dspm record",
          "Chart::S57Load(): skipped DSPM record"},
         [](const Chart& c) { return c.dspmLoaded && c.dspm.comf == 10000000 && c.dspm.cscl == 22000; }},
        {"face passed over, RCNM 150", [](CellBuilder& c) {
             // The face with RCNM 140 is ignored silently, while 150 is reported as unknown. The
             // expected messages therefore speak of one record, although two were added.
             c.Record({{"VRID", CellBuilder::Vrid(140, 1)}});
             c.Record({{"VRID", CellBuilder::Vrid(150, 1)}});
         },
         {"Chart::S57ReadVectorRecord(): Unknown rcnm150", "Chart::S57Load(): error loading vector record",
          "Chart::S57Load(): skipped vector record RCNM 150 RCID 1"},
         [](const Chart& c) { return c.records.isolatedNodes.size() == 2 && c.records.edges.empty(); }},
        {"edge with TOPI 3", [](CellBuilder& c) {
             // After the name come ORNT, USAG, TOPI and MASK, so the 3 is TOPI. An edge pointer
             // has to say whether its node is the beginning (1) or the end (2), and a 3 says
             // neither, so the whole edge is dropped.
             c.Record({{"VRID", CellBuilder::Vrid(130, 1)},
                       {"VRPT", FieldBytes().Name(120, 5).U8(1).U8(1).U8(3).U8(1).Done()}});
         },
         {"EdgeVector::Load(): Bad TOPI number 3", "Chart::S57LoadEdgeVectorRecord(): Error loading",
          "Chart::S57ReadVectorRecord(): Error loading edge vector", "Chart::S57Load(): error loading vector record",
          "Chart::S57Load(): skipped edge record RCID 1"},
         [](const Chart& c) { return c.records.edges.empty(); }},
        {"connected node with two positions", [](CellBuilder& c) {
             c.Record({{"VRID", CellBuilder::Vrid(120, 1)}, {"SG2D", CellBuilder::Sg2d({{1, 1}, {2, 2}})}});
         },
         {"ConnectedNodeVector::Load():sg2d repeat count > 1", "Chart::S57LoadConnectedNodeVectorRecord(): Error loading",
          "Chart::S57ReadVectorRecord(): Error connected node vector", "Chart::S57Load(): error loading vector record",
          "Chart::S57Load(): skipped connected node record RCID 1"},
         [](const Chart& c) { return c.records.connectedNodes.empty(); }},
        {"isolated node with two positions", [](CellBuilder& c) {
             // An isolated node may hold many soundings in SG3D but only one position in SG2D. The
             // check below asks for RCID 3 alone, because the nodes 1 and 2 around it are in the
             // same map.
             c.Record({{"VRID", CellBuilder::Vrid(110, 3)}, {"SG2D", CellBuilder::Sg2d({{1, 1}, {2, 2}})}});
         },
         {"IsolatedNodeVector::Load(): More than onesg2d", "Chart::S57LoadIsolatedNodeVectorRecord(): Error loading",
          "Chart::S57ReadVectorRecord(): Error loading isolated node vector",
          "Chart::S57Load(): error loading vector record", "Chart::S57Load(): skipped isolated node record RCID 3"},
         [](const Chart& c) { return c.records.isolatedNodes.count(3) == 0; }},
        {"feature without FOID", [](CellBuilder& c) {
             // This feature is an insertion, and for that FOID is required. A deletion may leave
             // it out, as a later test shows.
             c.Record({{"FRID", CellBuilder::Frid({12, 3, 42, 1, {}, {}, {}})}});
         },
         {"Chart::S57LoadAreaFeature(): Error loading", "Chart::S57ReadFeatureRecord(): Error loading area feature",
          "Chart::S57Load(): error loading feature record", "Chart::S57Load(): skipped feature record RCID 12"},
         [](const Chart& c) { return c.records.areaFeatures.empty(); }},
        {"feature whose third field is not FOID", [](CellBuilder& c) {
             // The builder puts the 0001 field in front, so FRID is the second field and FOID is
             // expected third. An FSPT in that place rejects the feature even though the field
             // itself is a valid one.
             c.Record({{"FRID", CellBuilder::Frid({13, 1, 17, 1, {}, {}, {}})},
                       {"FSPT", FieldBytes().Name(110, 1).U8(1).U8(1).U8(1).Done()}});
         },
         {"Chart::S57LoadPointFeature(): Error loading", "Chart::S57ReadFeatureRecord(): Error loading point feature",
          "Chart::S57Load(): error loading feature record", "Chart::S57Load(): skipped feature record RCID 13"},
         [](const Chart& c) { return c.records.pointFeatures.empty(); }},
        {"feature with a subfield that cannot be read", [foid](CellBuilder& c) {
             c.Record({{"FRID", CellBuilder::Frid({14, 2, 30, 1, {}, {}, {}})}, {"FOID", foid(14)},
                       {"FSPC", FieldBytes().U8(1).U16(1).Done()}});
             // A second feature of the same class loads under the same cut descriptions, so the
             // fault stays with the record that uses FSPC.
             c.Feature({15, 2, 30, 1, {}, {}, {}});
         },
         {"Chart::S57LoadLineFeature(): Error loading", "Chart::S57ReadFeatureRecord(): Error loading line feature",
          "Chart::S57Load(): error loading feature record", "Chart::S57Load(): skipped feature record RCID 14"},
         [](const Chart& c) {
             return c.records.lineFeatures.at(30).size() == 1 && c.records.lineFeatures.at(30)[0].rcid == 15;
         },
         DescriptionsWithShortFspc()},
        {"unknown leading record name", [](CellBuilder& c) {
             c.Record({{"ATTV", FieldBytes().U16(116).Text("x").Done()}});
         },
         {"Chart::S57Load(): Unknown leading record name ATTV", "Chart::S57Load(): skipped ATTV record"},
         [](const Chart& c) { return c.records.isolatedNodes.size() == 2; }},
        {"record with one field", [](CellBuilder& c) { c.Record({}); },
         {"Chart::S57Load(): Error getting field", "Chart::S57Load(): skipped record without a leading field"},
         [](const Chart& c) { return c.records.isolatedNodes.size() == 2; }},
    };
    for (const auto& c : cases) {
        CellBuilder cell(c.descriptions);
        // DSID and DSPM go in first, so that a result of 0 depends on the odd record alone and the
        // cases with a second DSID or DSPM have a first one to collide with.
        cell.Dsid().Dspm().IsolatedNode(1, {1, 1});
        c.build(cell);
        cell.IsolatedNode(2, {2, 2});
        LoadedCell loaded(cell.Bytes());
        EXPECT_EQ(loaded.result, 0) << c.what;
        EXPECT_EQ(loaded.errors, c.lines) << c.what;
        EXPECT_TRUE(c.kept(loaded.chart)) << c.what;
        // The records around the broken one load, and the reader reads to the end.
        EXPECT_EQ(loaded.chart.records.isolatedNodes.count(1), 1u) << c.what;
        EXPECT_EQ(loaded.chart.records.isolatedNodes.count(2), 1u) << c.what;
        EXPECT_TRUE(loaded.chart.module.IsOpen()) << c.what;
    }
}

TEST(S57Load, ARecordTheReaderCannotReadEndsTheCell) {
    CellBuilder cell;
    cell.Dsid().Dspm().IsolatedNode(1, {1, 1}).IsolatedNode(2, {2, 2});
    // A good data record, without the descriptive record that a builder starts with.
    CellBuilder more;
    more.IsolatedNode(3, {3, 3});
    // Both builders start with the same descriptive record, so cutting off the length of an empty
    // builder's bytes leaves just the data record for node 3.
    const std::string goodRecord = more.Bytes().substr(CellBuilder().Bytes().size());
    // In the first tail, the 24-byte leader and 16 spaces add up to the 40 bytes that its length
    // 00040 announces, so the x in the entry map is what stops the reader. The good record behind
    // it shows that the loader does not search for the next readable record. The second tail lacks
    // its last five bytes.
    const struct {
        const char* what;
        std::string tail;
    } cases[] = {
        {"leader whose field length size is not a digit, good record after it",
         "00040 D     00030   x504" + std::string(16, ' ') + goodRecord},
        {"last record cut short", goodRecord.substr(0, goodRecord.size() - 5)},
    };
    for (const auto& c : cases) {
        LoadedCell loaded(cell.Bytes() + c.tail);
        EXPECT_EQ(loaded.result, -1) << c.what;
        // DSID, DSPM and two nodes are four records, so the unreadable one is number 5, counting
        // from 1.
        EXPECT_EQ(loaded.errors, (std::vector<std::string>{"Chart::S57Load(): stopped at unreadable data record 5 of "
                                                           "/vsimem/cell.000; the 4 records before it are kept"}))
            << c.what;
        // Both required records were loaded, yet the result is -1: a cell that ends early counts
        // as failed even though what came before is kept. The closed module tells this case from
        // one where the reader reached the end.
        EXPECT_TRUE(loaded.chart.dsidLoaded && loaded.chart.dspmLoaded) << c.what;
        EXPECT_EQ(loaded.chart.records.isolatedNodes.size(), 2u) << c.what;
        EXPECT_FALSE(loaded.chart.module.IsOpen()) << c.what;
    }
}

TEST(S57Load, DataSetRecordShapes) {
    {
        CellBuilder cell;
        // With the 0001 field this makes four fields. DSID is also cut to two subfields, but the
        // count is the one complaint reported by the record's own loader.
        cell.Record({{"DSID", FieldBytes().U8(10).U32(1).Done()},
                     {"DSSI", FieldBytes().U8(1).Done()},
                     {"DSSI", FieldBytes().U8(1).Done()}});
        LoadedCell loaded(cell.Bytes());
        EXPECT_EQ(loaded.errors, (std::vector<std::string>{"DSID::LoadDSIDRecord(): bad field_count",
                                                           "Chart::S57ReadDSIDRecord(): Error loading dsid record",
                                                           "Chart::S57Load(): error loading dsid record",
                                                           "Chart::S57Load(): skipped DSID record",
                                                           "Chart::S57Load(): DSID not loaded"}));
        EXPECT_FALSE(loaded.chart.dsidLoaded);
    }
    {
        CellBuilder reference;
        reference.Dsid();
        // The same DSID field, followed by a DSPM field in the DSSI position.
        CellBuilder cell;
        cell.Record({{"DSID", FieldBytes()
                                  .U8(10).U32(1).U8(1).U8(2).Text("NAME").Text("1").Text("0").Raw("20260101")
                                  .Raw("20260101").Raw("03.1").U8(1).Text("").Text("").U8(1).U16(550).Text("")
                                  .Done()},
                     {"DSPM", FieldBytes().U8(20).Done()}});
        LoadedCell loaded(cell.Bytes());
        // Only the innermost message is compared here; the ones its callers add are covered by the
        // case above.
        EXPECT_EQ(loaded.errors.front(), "DSID::LoadDSIDRecord(): Invalid DSSI field name");
        EXPECT_EQ(loaded.chart.dsid.dsnm, "NAME");  // read before the DSSI check
        EXPECT_EQ(loaded.chart.dsid.agen, 550);
    }
    {
        CellBuilder cell;
        // RCNM 10 belongs to a DSID; a DSPM carries 20.
        cell.Dsid().Record({{"DSPM", FieldBytes().U8(10).U32(1).U8(2).Done()}});
        LoadedCell loaded(cell.Bytes());
        EXPECT_EQ(loaded.errors, (std::vector<std::string>{"DSPM::LoadDSPMRecord(): bad rcnm",
                                                           "Chart::S57ReadDSPMRecord(): Error loading dspm record",
                                                           "Chart::S57Load(): error loading dspm record",
                                                           "Chart::S57Load(): skipped DSPM record",
                                                           "Chart::S57Load(): DSPM not loaded"}));
        EXPECT_EQ(loaded.result, -1);
        // The record gives RCID 1, but it is still 0 afterwards, so RCNM is checked before
        // anything else is stored.
        EXPECT_EQ(loaded.chart.dspm.rcid, 0);
    }
    {
        CellBuilder cell;
        // With a DSID present the check for the DSPM is reached, and its absence alone makes the
        // load fail. No record was skipped, so this is the single message.
        cell.Dsid();
        LoadedCell loaded(cell.Bytes());
        EXPECT_EQ(loaded.result, -1);
        EXPECT_EQ(loaded.errors, (std::vector<std::string>{"Chart::S57Load(): DSPM not loaded"}));
        EXPECT_TRUE(loaded.chart.module.IsOpen());
    }
}

TEST(S57Load, DspmWithoutCommentFieldKeepsFactorsAndFails) {
    std::vector<testing::FieldDescription> descriptions = testing::S57Descriptions();
    for (auto& d : descriptions) {
        if (d.tag == "DSPM") {
            // The list leaves out the comment subfield at the end. The 12 names need 12 controls:
            // b11 and b14, then three b11, one b14, four b11 and two b14. The values written below
            // follow the same order and widths.
            d.arrayDescriptor = "RCNM!RCID!HDAT!VDAT!SDAT!CSCL!DUNI!HUNI!PUNI!COUN!COMF!SOMF";
            d.formatControls = "(b11,b14,3b11,b14,4b11,2b14)";
        }
    }
    const std::string records = testing::AssembleRecord(
        {{"0001", FieldBytes().U16(1).Done()},
         {"DSPM", FieldBytes().U8(20).U32(1).U8(2).U8(17).U8(23).U32(5000).U8(1).U8(1).U8(1).U8(1).U32(10000000)
                      .U32(10).Done()}},
        false);
    LoadedCell loaded(testing::DescriptiveRecord(descriptions) + records);
    // The factors are stored as they are read, before the missing comment is noticed. Non-zero
    // factors are therefore no sign of an accepted DSPM; dspmLoaded is.
    EXPECT_EQ(loaded.chart.dspm.comf, 10000000);
    EXPECT_EQ(loaded.chart.dspm.somf, 10);
    EXPECT_FALSE(loaded.chart.dspmLoaded);
    EXPECT_EQ(loaded.errors, (std::vector<std::string>{"Chart::S57ReadDSPMRecord(): Error loading dspm record",
                                                       "Chart::S57Load(): error loading dspm record",
                                                       "Chart::S57Load(): skipped DSPM record",
                                                       "Chart::S57Load(): DSID not loaded"}));
}

TEST(S57Load, NotAnIso8211File) {
    LoadedCell loaded("this is not a cell at all, just some text bytes");
    EXPECT_EQ(loaded.result, -1);
    EXPECT_EQ(loaded.errors, (std::vector<std::string>{"Chart::S57Load(): Failed loading file /vsimem/cell.000"}));
    // The name is not set when the file cannot be opened. A cell that opens but then fails does
    // get its name, as the test with escaped bytes shows.
    EXPECT_TRUE(loaded.chart.fileName.empty());
}

TEST(FeatureLoad, PointersAndAttributes) {
    CellBuilder cell;
    cell.Dsid().Dspm();
    // The same attribute code comes twice, and the second of the three edge pointers has
    // orientation 2, which means reverse.
    cell.Feature({50, 2, 30, 1, {{116, "A"}, {116, "B"}}, {{130, 1}, {130, 2, 2, 1}, {130, 3}}, {}});
    LoadedCell loaded(cell.Bytes());
    ASSERT_EQ(loaded.result, 0);
    const LineFeature& line = loaded.chart.records.lineFeatures.at(30)[0];
    // The last value wins for the name, while both stay in the attribute list.
    EXPECT_EQ(line.objectName, "B");
    EXPECT_EQ(line.attributes.size(), 2u);
    // The ids repeat the RCIDs of the spatial pointers in the same order, so an index is valid for
    // both vectors.
    EXPECT_EQ(line.spatialIds, (std::vector<int32_t>{1, 2, 3}));
    ASSERT_EQ(line.spatialPointers.size(), 3u);
    EXPECT_EQ(line.spatialPointers[1].ornt, 2);
    EXPECT_EQ(line.spatialPointers[1].rcnm, 130);
}

TEST(FeatureLoad, NationalAttributesKeepTheirRawBytes) {
    // The length is given because the text holds zero bytes, at the first of which a plain literal
    // would end.
    const std::string ab("A\0B\0\x1f\0", 6);  // two UCS-2 characters and a two-byte unit terminator
    const std::string fieldEnd("\x1e\0", 2);
    // At the end of a field a two-byte value keeps its unit terminator whole, so all six bytes
    // come back. Before another repetition the last zero is lost and five bytes remain, ending in
    // 0x1F. A single-byte value comes back without its terminator. Code that decodes these values
    // has to cope with all three endings. Open() is used where the bytes already include the field
    // terminator.
    const struct {
        const char* what;
        std::string field;
        std::vector<std::string> values;
    } cases[] = {
        {"two-byte value before a two-byte field terminator", FieldBytes().U16(300).Raw(ab + fieldEnd).Open(),
         {std::string("A\0B\0\x1f\0", 6)}},
        {"two-byte value before another repetition",
         FieldBytes().U16(300).Raw(ab).U16(301).Raw(std::string("C\0\x1f\0", 4) + fieldEnd).Open(),
         {std::string("A\0B\0\x1f", 5), std::string("C\0\x1f\0", 4)}},
        {"single-byte value", FieldBytes().U16(301).Text("xy").Done(), {"xy"}},
    };
    for (const auto& c : cases) {
        CellBuilder cell;
        cell.Dsid().Dspm();
        const testing::FeatureSpec f{52, 1, 17, 1, {}, {}, {}};
        cell.Record({{"FRID", CellBuilder::Frid(f)}, {"FOID", FieldBytes().U16(1).U32(52).U16(1).Done()},
                     {"NATF", c.field}});
        LoadedCell loaded(cell.Bytes());
        // A failed ASSERT leaves the whole test, so the cases after it do not run. It is needed
        // because the loop below reaches straight into the loaded feature.
        ASSERT_EQ(loaded.result, 0) << c.what << ::testing::PrintToString(loaded.errors);
        std::vector<std::string> values;
        for (const AttributeValue& a : loaded.chart.records.pointFeatures.at(17)[0].nationalAttributes) {
            values.push_back(a.value);
        }
        EXPECT_EQ(values, c.values) << c.what;
    }
}

TEST(FeatureLoad, DeletionWithoutFoidAndShortNames) {
    CellBuilder cell;
    cell.Dsid().Dspm();
    testing::FeatureSpec deleted{60, 1, 17, 2, {}, {}, {}};
    // Nothing with RCID 60 was inserted, so this deletion finds no target. It must neither fail
    // for want of a FOID nor add an entry.
    cell.Record({{"FRID", CellBuilder::Frid(deleted)}});
    // NAME and LNAM values cut short by the end of their field.
    testing::FeatureSpec shortNames{61, 1, 17, 1, {}, {}, {}};
    // FFPT gets three bytes where a long name takes eight, and FSPT gets two where a name takes
    // five. The load still returns 0, and the feature is kept without pointers.
    cell.Record({{"FRID", CellBuilder::Frid(shortNames)},
                 {"FOID", FieldBytes().U16(1).U32(61).U16(1).Done()},
                 {"FFPT", FieldBytes().U16(550).U8(7).Done()},
                 {"FSPT", FieldBytes().U8(110).U8(21).Done()}});
    LoadedCell loaded(cell.Bytes());
    EXPECT_EQ(loaded.result, 0) << ::testing::PrintToString(loaded.errors);
    // Fields shorter than one group of fixed width hold no repetition at all.
    const PointFeature& point = loaded.chart.records.pointFeatures.at(17).at(0);
    EXPECT_TRUE(point.spatialIds.empty());
    EXPECT_TRUE(point.featurePointers.empty());
    EXPECT_EQ(loaded.chart.records.pointFeatures.at(17).size(), 1u);  // the deletion found nothing to change
}

TEST(FeatureLoad, ShortRecordNamesReadMissingBytesAsZero) {
    // The first byte is the RCNM and the next four are the RCID, lowest byte first. Here 0x6E is
    // 110 and 0x15 is 21, with the three missing bytes counted as zero.
    const RecordName name = DecodeRecordName(std::string("\x6e\x15", 2));
    EXPECT_EQ(name.rcnm, 110);
    EXPECT_EQ(name.rcid, 21);
    const RecordName empty = DecodeRecordName("");
    EXPECT_EQ(empty.rcnm, 0);
    EXPECT_EQ(empty.rcid, 0);
    // The low bytes 0x01 and 0x02 give 1 + 2 * 256 = 513, which would be 258 if the bytes were
    // read highest first.
    const RecordName full = DecodeRecordName(std::string("\x82\x01\x02\x00\x00", 5));
    EXPECT_EQ(full.rcnm, 130);
    EXPECT_EQ(full.rcid, 513);
}

TEST(Setup, CompletesEdgesAndScales) {
    CellBuilder cell;
    // The arguments are the coordinate factor and the sounding factor. Positions are given as y,
    // x, so node 1 lies at x -70 and y 42.
    cell.Dsid().Dspm(10000000, 10)
        .ConnectedNode(1, {420000000, -700000000})
        .ConnectedNode(2, {430000000, -710000000})
        .Edge(10, 1, 2, {{425000000, -708000000}, {426000000, -709000000}})
        .Edge(11, 1, 2, {})
        .Edge(12, 1, 99, {{425000000, -708000000}})
        .SoundingNode(20, {{{423000000, -705000000}, 125}})
        .IsolatedNode(21, {423000000, -705000000});
    LoadedCell loaded(cell.Bytes());
    ASSERT_EQ(loaded.result, 0);
    Chart& chart = loaded.chart;
    chart.SetupFeatures();

    // Turns the points into x, y pairs, which can be compared and printed as a whole.
    const auto xs = [](const EdgeVector& e) {
        std::vector<std::pair<double, double>> out;
        for (const Point2& p : e.points) out.emplace_back(p.x, p.y);
        return out;
    };
    using P = std::vector<std::pair<double, double>>;
    // The start node goes in front of the edge's own two points and the end node behind them. The
    // exact comparison holds because dividing two whole numbers rounds to the same double as the
    // literal; multiplying by 0.0000001 could differ in the last bit.
    EXPECT_EQ(xs(chart.records.edges.at(10)), (P{{-70.0, 42.0}, {-70.8, 42.5}, {-70.9, 42.6}, {-71.0, 43.0}}));
    EXPECT_EQ(xs(chart.records.edges.at(11)), (P{{-70.0, 42.0}, {-71.0, 43.0}}));
    // Node 99 does not exist, so the edge gets neither end, although start node 1 is there. Its
    // own point is still scaled.
    EXPECT_EQ(xs(chart.records.edges.at(12)), (P{{-70.8, 42.5}}));
    const Sounding& sounding = chart.records.isolatedNodes.at(20).soundings.at(0);
    EXPECT_DOUBLE_EQ(sounding.x, -70.5);
    EXPECT_DOUBLE_EQ(sounding.y, 42.3);
    // Depth has its own factor: 125 divided by 10 is 12.5.
    EXPECT_DOUBLE_EQ(sounding.depth, 12.5);
    EXPECT_DOUBLE_EQ(chart.records.connectedNodes.at(2).x, -71.0);
}

TEST(Setup, EdgesWithoutAnyConnectedNodeKeepTheirPoints) {
    EdgeVector edge;
    edge.startNode = 1;
    edge.endNode = 2;
    edge.points = {{5, 5}};
    // An empty map of connected nodes is reported with -1, and the edge stays as it was.
    EXPECT_EQ(edge.CompleteEdge({}), -1);
    EXPECT_EQ(edge.points.size(), 1u);
}

TEST(Setup, PointPositions) {
    Chart chart;
    chart.records.isolatedNodes[1].x = -70.5;
    chart.records.isolatedNodes[1].y = 42.3;
    chart.records.isolatedNodes[2].soundings = {{-70.1, 42.1, 7.5}, {-70.2, 42.2, 8.5}};
    chart.records.connectedNodes[3].x = -71.0;
    chart.records.connectedNodes[3].y = 43.0;
    chart.records.connectedNodes[1].x = -72.0;  // shares its id with isolated node 1
    chart.records.connectedNodes[1].y = 44.0;

    // A pointer starts with RCNM and RCID. Both are needed to find the node, since isolated node 1
    // and connected node 1 are different places. A node with soundings gives the position and
    // depth of its first one, and a pointer that leads nowhere gives -1 and leaves the point at
    // zero.
    const struct {
        const char* what;
        std::vector<SpatialPointer> pointers;
        int result;
        double x, y, depth;
        bool hasDepth;
    } cases[] = {
        {"isolated node", {{110, 1, 1, 1, 1}}, 0, -70.5, 42.3, 0.0, false},
        {"sounding node", {{110, 2, 1, 1, 1}}, 0, -70.1, 42.1, 7.5, true},
        {"connected node", {{120, 3, 1, 1, 1}}, 0, -71.0, 43.0, 0.0, false},
        {"shared id, connected pointer", {{120, 1, 1, 1, 1}}, 0, -72.0, 44.0, 0.0, false},
        {"unknown id", {{110, 99, 1, 1, 1}}, -1, 0.0, 0.0, 0.0, false},
        {"no pointer", {}, -1, 0.0, 0.0, 0.0, false},
    };
    for (const auto& c : cases) {
        PointFeature point;
        point.spatialPointers = c.pointers;
        // Fills the ids alongside the pointers, as the loader does, so that the point looks like a
        // loaded one.
        for (const SpatialPointer& p : c.pointers) point.spatialIds.push_back(p.rcid);
        EXPECT_EQ(point.ResolvePosition(chart.records.isolatedNodes, chart.records.connectedNodes), c.result) << c.what;
        EXPECT_EQ(point.x, c.x) << c.what;
        EXPECT_EQ(point.y, c.y) << c.what;
        EXPECT_EQ(point.depth, c.depth) << c.what;
        EXPECT_EQ(point.hasDepth, c.hasDepth) << c.what;
    }
    // Looking up the unknown id 99 must not add a node, which indexing a map with [] would do.
    EXPECT_EQ(chart.records.isolatedNodes.size(), 2u);
    EXPECT_EQ(chart.records.connectedNodes.size(), 2u);
}

TEST(Setup, GivesEveryPointItsPositionAfterTheMeridianShift) {
    // Across 180 degrees: the western node moves a full turn east before points take it.
    CellBuilder cell;
    // The longitudes are 179.5 and -179.5 for the connected nodes, -179.9 for the isolated node
    // and 179.9 for the sounding. Adding 360 to the negative ones gives 180.5 and 180.1, which
    // puts all of them on one side of the meridian.
    cell.Dsid().Dspm()
        .ConnectedNode(1, {-5000000, 1795000000})
        .ConnectedNode(2, {-5000000, -1795000000})
        .IsolatedNode(21, {10000000, -1799000000})
        .SoundingNode(22, {{{20000000, 1799000000}, 125}})
        .Feature({1, 1, 17, 1, {}, {{110, 21}}, {}})
        .Feature({2, 1, 144, 1, {}, {{120, 2}}, {}})
        .Feature({3, 1, 17, 1, {}, {{110, 99}}, {}})
        .Feature({4, 1, 129, 1, {}, {{110, 22}}, {}})
        .Feature({5, 1, 144, 1, {}, {}, {}});
    LoadedCell loaded(cell.Bytes());
    ASSERT_EQ(loaded.result, 0);
    Chart& chart = loaded.chart;
    chart.SetupFeatures();

    const struct {
        int32_t objl;
        int32_t rcid;
        bool hasPosition;
        double x, y;
    } cases[] = {
        {17, 1, true, 180.1, 1.0},    // isolated node, moved east
        {17, 3, false, 0.0, 0.0},     // its node is missing
        {144, 2, true, 180.5, -0.5},  // connected node, moved east
        {144, 5, false, 0.0, 0.0},    // no spatial pointer
        {129, 4, true, 179.9, 2.0},   // a sounding node: its first sounding
    };
    for (const auto& c : cases) {
        const std::vector<PointFeature>& group = chart.records.pointFeatures.at(c.objl);
        // Points are found by RCID within their class, so the check does not depend on their order
        // in the group.
        const auto point = std::find_if(group.begin(), group.end(), [&](const PointFeature& p) { return p.rcid == c.rcid; });
        ASSERT_NE(point, group.end()) << c.rcid;
        // A point without a position also has x and y 0, which is a real place on the chart, so
        // hasPosition has to be asked first.
        EXPECT_EQ(point->hasPosition, c.hasPosition) << c.rcid;
        // Adding 360 to a scaled longitude can round, hence the small tolerance.
        EXPECT_NEAR(point->x, c.x, 1e-9) << c.rcid;
        EXPECT_NEAR(point->y, c.y, 1e-9) << c.rcid;
    }
}

TEST(Setup, EdgePointsOfALine) {
    std::map<int32_t, EdgeVector> edges;
    edges[7].points = {{1, 2}, {3, 4}};
    LineFeature line;
    line.spatialIds = {7, 8};
    // The argument is an index into spatialIds, not an edge id. Index 0 leads to edge 7 with its
    // two points, index 1 to edge 8, which is not in the map, and index 5 is past the end. The
    // last two give an empty list instead of failing.
    EXPECT_EQ(line.GetEdgePoints(0, edges).size(), 2u);
    EXPECT_TRUE(line.GetEdgePoints(1, edges).empty());
    EXPECT_TRUE(line.GetEdgePoints(5, edges).empty());
    // The lookup of edge 8 must leave the map as it was, without an empty edge added to it.
    EXPECT_EQ(edges.size(), 1u);
}

}  // namespace
}  // namespace qorvel
