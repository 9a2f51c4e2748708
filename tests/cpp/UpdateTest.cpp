/*
 * Applies small update files, built in memory, to the sample cell and checks what became of the
 * records, the update sequence and the printed lines. Cases() is a table; for each entry one
 * parameterized test puts the base cell and its updates in one folder, loads the cell, applies the
 * updates and then runs the entry's own check on the chart. The chart must be loaded before
 * updates are applied, and the files count up from 1. Further tests apply the updates of
 * EveryControlUpdates the same way and look at how update files are listed beside a base cell.
 */
#include "s57/Updates.h"

#include "CellBuilder.h"
#include "TestSupport.h"
#include "UpdateBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace qorvel {
namespace {

using testing::Attribute;
using testing::CellBuilder;
using testing::FieldBytes;
using testing::ExchangeSetCancellationBytes;
using testing::FeatureRecord;
using testing::SpatialRef;
using testing::UpdateBytes;
using testing::VectorRecord;

// Searches the lists of point features in turn, since a test knows the RCID but not under which
// object class the record is stored. Returns null when there is none. The pointer leads into the
// chart's own lists, so it is good only until the chart changes or goes.
const PointFeature* FindPoint(const Chart& chart, int32_t rcid) {
    for (const auto& entry : chart.records.pointFeatures) {
        for (const PointFeature& point : entry.second) {
            if (point.rcid == rcid) return &point;
        }
    }
    return nullptr;
}

// Looks through points, then lines, then areas, and returns the first match as the common base
// type, or null. A deleted feature is recognised by that null.
const Feature* FindFeature(const Chart& chart, int32_t rcid) {
    if (const PointFeature* point = FindPoint(chart, rcid)) return point;
    for (const auto& entry : chart.records.lineFeatures) {
        for (const LineFeature& line : entry.second) {
            if (line.rcid == rcid) return &line;
        }
    }
    for (const auto& entry : chart.records.areaFeatures) {
        for (const AreaFeature& area : entry.second) {
            if (area.rcid == rcid) return &area;
        }
    }
    return nullptr;
}

// The marker text keeps a missing attribute apart from one that is present with an empty value.
std::string AttributeOf(const Feature& feature, int32_t code) {
    for (const AttributeValue& a : feature.attributes) {
        if (a.code == code) return a.value;
    }
    return "<absent>";
}

// The sample cell's feature 102 renamed: a good first update.
std::string RenameBuoy(const std::string& name, int rver = 2, const std::string& updn = "1") {
    // Attribute 116 is the one read back as objectName. The default RVER of 2 follows the sample
    // cell's stored version 1; a second rename of the same buoy needs 3, and a second file needs
    // updn "2". The 3 after rver is the instruction to modify.
    return UpdateBytes({FeatureRecord(102, 1, 17, rver, 3, {{"ATTF", CellBuilder::Attf({{116, name}})}})}, updn);
}

// One row of the table: the files to lay beside the sample cell and what must hold after they were
// offered to it.
struct UpdateCase {
    const char* name;
    // The number makes the file's name, while the bytes carry their own number in the DSID, so a
    // case can let the two disagree.
    std::vector<std::pair<int, std::string>> files;  // update number and bytes
    // Number of files taken. A file that cancels the cell counts, a refused one does not.
    size_t applied;
    bool cancelled;
    std::string line;  // a text the one printed line holds; empty when nothing is printed
    // Runs after the updates and before the features are set up, so it sees the records as the
    // updates left them.
    std::function<void(const Chart&)> check;
};

std::vector<UpdateCase> Cases() {
    // A value of the single character 0x7f tells an update to remove the attribute and not to
    // store that text.
    const Attribute deleted{4, "\x7f"};
    return {
        {"InsertFeature",
         {{1, UpdateBytes({FeatureRecord(105, 1, 17, 1, 1,
                                         {{"ATTF", CellBuilder::Attf({{116, "Buoy C"}})},
                                          {"FSPT", CellBuilder::Fspt({{110, 21}})}})})}},
         1, false, "",
         [](const Chart& chart) {
             const PointFeature* point = FindPoint(chart, 105);
             ASSERT_NE(point, nullptr);
             EXPECT_EQ(point->objectName, "Buoy C");
             EXPECT_EQ(point->spatialIds, std::vector<int32_t>{21});
             // Object class 17 now holds the sample cell's buoy 102 and the new 105, so inserting
             // adds to the list and does not replace it.
             EXPECT_EQ(chart.records.pointFeatures.at(17).size(), 2u);
         }},
        {"DeleteFeature",
         {{1, UpdateBytes({FeatureRecord(102, 1, 17, 2, 2)})}},
         1, false, "",
         [](const Chart& chart) {
             EXPECT_EQ(FindFeature(chart, 102), nullptr);
             // Another feature is looked up as well, to show that the deletion took the one it
             // named and not its neighbour.
             EXPECT_NE(FindFeature(chart, 103), nullptr);
         }},
        {"ModifyAttributesReplacesAddsAndDeletes",
         {{1, UpdateBytes({FeatureRecord(102, 1, 17, 2, 3,
                                         {{"ATTF", CellBuilder::Attf({{116, "Buoy B"}, deleted, {75, "3"}})}})})}},
         1, false, "",
         [](const Chart& chart) {
             const Feature* buoy = FindFeature(chart, 102);
             ASSERT_NE(buoy, nullptr);
             // The stored version moves along with the change, which is why the next update of
             // this record has to carry RVER 3.
             EXPECT_EQ(buoy->rver, 2);
             EXPECT_EQ(buoy->objectName, "Buoy B");
             // One ATTF field does three things here: 116 had a value and is replaced, 4 is
             // removed by the 0x7f value, and 75 is added.
             EXPECT_EQ(AttributeOf(*buoy, 4), "<absent>");
             EXPECT_EQ(AttributeOf(*buoy, 75), "3");
         }},
        {"NationalAttributeDeletion",
         {{1, UpdateBytes({FeatureRecord(102, 1, 17, 2, 3,
                                         {{"NATF", FieldBytes().U16(301).Raw("A\x1f").U16(302).Raw("B\x1f").Done()}})})},
          {2, UpdateBytes({FeatureRecord(102, 1, 17, 3, 3, {{"NATF", FieldBytes().U16(301).Raw("\x7f\x1f").Done()}})},
                          "2")}},
         2, false, "",
         [](const Chart& chart) {
             const Feature* buoy = FindFeature(chart, 102);
             // The first file adds 301 and 302, the second removes 301 with the 0x7f value. The
             // size is asserted first because the lines below index the list.
             ASSERT_EQ(buoy->nationalAttributes.size(), 1u);
             EXPECT_EQ(buoy->nationalAttributes[0].code, 302);
             EXPECT_EQ(buoy->nationalAttributes[0].value, "B");
         }},
        {"SpatialPointerInsert",
         {{1, UpdateBytes({FeatureRecord(104, 2, 30, 2, 3,
                                         {{"FSPC", CellBuilder::Control(1, 2, 2)},
                                          {"FSPT", CellBuilder::Fspt({{130, 12}, {130, 13}})}})})}},
         1, false, "",
         [](const Chart& chart) {
             // Control(1, 2, 2) means insert, at position 2 counted from 1, two pointers. The line
             // had edge 11 alone, so position 2 is just past the end and the new pointers are
             // appended.
             EXPECT_EQ(FindFeature(chart, 104)->spatialIds, (std::vector<int32_t>{11, 12, 13}));
         }},
        {"SpatialPointerDelete",
         {{1, UpdateBytes({FeatureRecord(101, 3, 42, 2, 3, {{"FSPC", CellBuilder::Control(2, 2, 2)}})})}},
         1, false, "",
         [](const Chart& chart) {
             // Control(2, 2, 2) deletes two pointers from position 2 on: 11, 12, 13, 14 loses 12
             // and 13. A delete needs no FSPT field, as nothing is put in their place.
             EXPECT_EQ(FindFeature(chart, 101)->spatialIds, (std::vector<int32_t>{11, 14}));
         }},
        {"SpatialPointerModify",
         {{1, UpdateBytes({FeatureRecord(101, 3, 42, 2, 3,
                                         {{"FSPC", CellBuilder::Control(3, 4, 1)},
                                          {"FSPT", CellBuilder::Fspt({{130, 15, 2}})}})})}},
         1, false, "",
         [](const Chart& chart) {
             const Feature* area = FindFeature(chart, 101);
             // Control(3, 4, 1) overwrites the fourth pointer, so 14 becomes 15 and the length
             // stays the same.
             EXPECT_EQ(area->spatialIds, (std::vector<int32_t>{11, 12, 13, 15}));
             // Position 4 in the file is index 3 here. The whole pointer is replaced, its
             // orientation included, not just the id.
             EXPECT_EQ(area->spatialPointers[3].ornt, 2);
         }},
        {"FeaturePointerInsert",
         {{1, UpdateBytes({FeatureRecord(
                  102, 1, 17, 2, 3,
                  {{"FFPC", CellBuilder::Control(1, 1, 1)},
                   {"FFPT", FieldBytes().U16(550).U32(103).U16(1).U8(2).Text("").Done()}})})}},
         1, false, "",
         [](const Chart& chart) {
             const Feature* buoy = FindFeature(chart, 102);
             // Inserting at position 1 also works on a feature that had no feature pointers yet.
             ASSERT_EQ(buoy->featurePointers.size(), 1u);
             EXPECT_EQ(buoy->featurePointers[0].fidn, 103);
             EXPECT_EQ(buoy->featurePointers[0].rind, 2);
         }},
        {"VectorPointerModify",
         {{1, UpdateBytes({VectorRecord(
                  130, 12, 2, 3,
                  {{"VRPC", CellBuilder::Control(3, 2, 1)},
                   {"VRPT", FieldBytes().Name(120, 4).U8(255).U8(255).U8(2).U8(255).Done()}})})}},
         1, false, "",
         [](const Chart& chart) {
             // An edge's first vector pointer is its start node and its second the end node.
             // Changing position 2 therefore moves the end to node 4 and must leave the start
             // alone.
             EXPECT_EQ(chart.records.edges.at(12).startNode, 2);
             EXPECT_EQ(chart.records.edges.at(12).endNode, 4);
         }},
        {"CoordinateInsert",
         {{1, UpdateBytes({VectorRecord(130, 11, 2, 3,
                                        {{"SGCC", CellBuilder::Control(1, 2, 1)},
                                         {"SG2D", CellBuilder::Sg2d({{423000000, -708200000}})}})})}},
         1, false, "",
         [](const Chart& chart) {
             const std::vector<Point2>& points = chart.records.edges.at(11).points;
             ASSERT_EQ(points.size(), 2u);
             // SG2D holds the latitude before the longitude, so the second number of the pair
             // lands in x. The values are the file's whole numbers, not yet scaled to degrees. The
             // new point goes in at position 2, behind the one that was there.
             EXPECT_EQ(points[0].x, -708500000.0);
             EXPECT_EQ(points[1].x, -708200000.0);
         }},
        {"CoordinateDelete",
         {{1, UpdateBytes({VectorRecord(130, 11, 2, 3, {{"SGCC", CellBuilder::Control(2, 1, 1)}})})}},
         1, false, "",
         [](const Chart& chart) { EXPECT_TRUE(chart.records.edges.at(11).points.empty()); }},
        {"CoordinateModifyMovesANode",
         {{1, UpdateBytes({VectorRecord(120, 3, 2, 3,
                                        {{"SGCC", CellBuilder::Control(3, 1, 1)},
                                         {"SG2D", CellBuilder::Sg2d({{424500000, -707000000}})}})})}},
         1, false, "",
         [](const Chart& chart) {
             // A node has a single position, so modifying coordinate 1 moves it. The number
             // written second in SG2D is again x.
             EXPECT_EQ(chart.records.connectedNodes.at(3).x, -707000000.0);
             EXPECT_EQ(chart.records.connectedNodes.at(3).y, 424500000.0);
             EXPECT_EQ(chart.records.connectedNodes.at(3).rver, 2);
         }},
        {"VectorInsertAndDelete",
         {{1, UpdateBytes({VectorRecord(110, 23, 1, 1, {{"SG2D", CellBuilder::Sg2d({{423600000, -708600000}})}}),
                           VectorRecord(110, 21, 2, 2)})}},
         1, false, "",
         [](const Chart& chart) {
             // Both records come from one file: node 23 starts at version 1, while the deletion of
             // 21 must carry version 2 to follow the stored 1.
             EXPECT_EQ(chart.records.isolatedNodes.count(21), 0u);
             ASSERT_EQ(chart.records.isolatedNodes.count(23), 1u);
             EXPECT_EQ(chart.records.isolatedNodes.at(23).x, -708600000.0);
         }},
        {"UpdatesApplyInOrder",
         {{1, RenameBuoy("Buoy B")}, {2, RenameBuoy("Buoy D", 3, "2")}},
         2, false, "",
         [](const Chart& chart) {
             // The second rename is accepted because the first one raised the stored version to 2.
             // The chart's DSID then shows the number and date of the last file applied.
             EXPECT_EQ(FindFeature(chart, 102)->objectName, "Buoy D");
             EXPECT_EQ(chart.dsid.updn, "2");
             EXPECT_EQ(chart.dsid.uadt, "20260201");
         }},
        {"VersionThatDoesNotFollowIsRefused",
         {{1, RenameBuoy("Buoy B", 3)}},
         0, false, "TEST0001.001 not applied, nor the 0 update file(s) after it: record 2 (feature record RCID 102): "
                   "RVER 3 does not follow the stored version 1",
         [](const Chart& chart) {
             // The stored version is 1, so 2 was due and 3 is refused. Neither the name nor the
             // cell's update number may show a trace of the refused file.
             EXPECT_EQ(FindFeature(chart, 102)->objectName, "Buoy A");
             EXPECT_EQ(chart.dsid.updn, "0");
         }},
        {"WrongEditionIsRefused",
         {{1, UpdateBytes({FeatureRecord(102, 1, 17, 2, 2)}, "1", "2")}},
         0, false, "the DSID: edition 2 is not the cell's edition 1",
         [](const Chart& chart) { EXPECT_NE(FindFeature(chart, 102), nullptr); }},
        {"WrongUpdateNumberIsRefused",
         {{1, RenameBuoy("Buoy B")}, {2, RenameBuoy("Buoy D", 3, "3")}},
         1, false, "TEST0001.002 not applied, nor the 0 update file(s) after it: the DSID: update number 3 does not "
                   "follow 1",
         [](const Chart& chart) { EXPECT_EQ(FindFeature(chart, 102)->objectName, "Buoy B"); }},
        {"GapStopsAtTheMissingFile",
         {{1, RenameBuoy("Buoy B")}, {3, RenameBuoy("Buoy D", 3, "3")}},
         1, false, "update file TEST0001.002 is missing",
         [](const Chart& chart) { EXPECT_EQ(FindFeature(chart, 102)->objectName, "Buoy B"); }},
        {"EditionZeroCancelsTheCell",
         {{1, RenameBuoy("Buoy B")}, {2, UpdateBytes({}, "2", "0")}, {3, RenameBuoy("Buoy D", 3, "3")}},
         2, true, "TEST0001.002 cancels the cell",
         [](const Chart& chart) { EXPECT_EQ(FindFeature(chart, 102)->objectName, "Buoy B"); }},
        // The DSID field alone in the first record, other records after it: the file cancels the
        // cell, and none of its records is read or applied, however they would fare.
        {"ExchangeSetCancellationCancelsTheCell",
         {{1, ExchangeSetCancellationBytes({FeatureRecord(102, 1, 17, 2, 2), FeatureRecord(999, 1, 17, 2, 2),
                                            {{"ZZZZ", FieldBytes().U8(1).Done()}}})},
          {2, RenameBuoy("Buoy D", 2, "2")}},
         1, true, "Updates: TEST0001.001 cancels the cell (edition 0); the 1 update file(s) after it are not applied",
         [](const Chart& chart) {
             // The file's own deletion of buoy 102 is not carried out, and the rename in the file
             // after it is not reached. The cell also keeps its update number 0, although the
             // cancelling file counts as applied.
             ASSERT_NE(FindFeature(chart, 102), nullptr);
             EXPECT_EQ(FindFeature(chart, 102)->objectName, "Buoy A");
             EXPECT_EQ(chart.dsid.updn, "0");
         }},
        {"DsidFieldWithoutDssiGivesTheSequence",
         {{1, CellBuilder(testing::UpdateDescriptions())
                  .DsidFieldAlone("TEST0001.001", "1", "1", "20260301")
                  .Record(FeatureRecord(102, 1, 17, 2, 3, {{"ATTF", CellBuilder::Attf({{116, "Buoy B"}})}}))
                  .Bytes()}},
         1, false, "",
         [](const Chart& chart) {
             // The DSID field alone is enough to place the file in the sequence and to give the
             // chart its number and date. With edition 1 instead of 0 the same short first record
             // is an ordinary update.
             EXPECT_EQ(FindFeature(chart, 102)->objectName, "Buoy B");
             EXPECT_EQ(chart.dsid.updn, "1");
             EXPECT_EQ(chart.dsid.uadt, "20260301");
         }},
        // As a base cell leaves out a feature without FOID, an update leaves out that record alone.
        {"InsertWithoutFoidIsSkippedAndTheRestApplies",
         {{1, UpdateBytes({{{"FRID", CellBuilder::VersionedFrid(105, 1, 17, 1, 1)},
                            {"ATTF", CellBuilder::Attf({{116, "No identity"}})},
                            {"FSPT", CellBuilder::Fspt({{110, 21}})}},
                           FeatureRecord(103, 1, 129, 2, 2),
                           FeatureRecord(106, 1, 17, 1, 1,
                                         {{"ATTF", CellBuilder::Attf({{116, "Buoy C"}})},
                                          {"FSPT", CellBuilder::Fspt({{110, 21}})}}),
                           FeatureRecord(102, 1, 17, 2, 3, {{"ATTF", CellBuilder::Attf({{116, "Buoy B"}})}})})}},
         1, false,
         "Updates: TEST0001.001: record 2 (feature record RCID 105) skipped: it inserts a feature without FOID",
         [](const Chart& chart) {
             // The records around the skipped one are all carried out: 103 is deleted, 106
             // inserted and 102 renamed. The file still counts as applied, so its number is taken
             // over. The DSID is record 1, which makes the skipped insertion record 2 in the
             // printed line.
             EXPECT_EQ(FindFeature(chart, 105), nullptr);
             EXPECT_EQ(FindFeature(chart, 103), nullptr);
             ASSERT_NE(FindFeature(chart, 106), nullptr);
             EXPECT_EQ(FindFeature(chart, 106)->objectName, "Buoy C");
             EXPECT_EQ(FindFeature(chart, 102)->objectName, "Buoy B");
             EXPECT_EQ(chart.dsid.updn, "1");
         }},
        // A record that would break the cell's consistency still refuses the file; the skipped
        // record is then not spoken of.
        {"InsertWithoutFoidLeavesARefusalAsItIs",
         {{1, UpdateBytes({{{"FRID", CellBuilder::VersionedFrid(105, 1, 17, 1, 1)},
                            {"FSPT", CellBuilder::Fspt({{110, 21}})}},
                           FeatureRecord(103, 1, 129, 2, 2),
                           FeatureRecord(102, 1, 17, 3, 3, {{"ATTF", CellBuilder::Attf({{116, "Buoy B"}})}})})}},
         0, false, "TEST0001.001 not applied, nor the 0 update file(s) after it: record 4 (feature record RCID 102): "
                   "RVER 3 does not follow the stored version 1",
         [](const Chart& chart) {
             // The deletion of 103 stands before the record that fails, yet 103 is still there: a
             // refused file leaves nothing behind, not even its earlier good records.
             EXPECT_NE(FindFeature(chart, 103), nullptr);
             EXPECT_EQ(FindFeature(chart, 102)->objectName, "Buoy A");
             EXPECT_EQ(chart.dsid.updn, "0");
         }},
        {"FaultyRecordDiscardsItsFileAndTheLaterOnes",
         {{1, UpdateBytes({FeatureRecord(103, 1, 129, 2, 2)})},
          {2, UpdateBytes({FeatureRecord(102, 1, 17, 2, 3, {{"ATTF", CellBuilder::Attf({{116, "Buoy B"}})}}),
                           VectorRecord(130, 11, 2, 3, {{"SGCC", CellBuilder::Control(2, 5, 1)}}),
                           FeatureRecord(104, 2, 30, 2, 2)},
                          "2")},
          {3, RenameBuoy("Buoy D", 2, "3")}},
         1, false, "TEST0001.002 not applied, nor the 1 update file(s) after it: record 3 (edge record RCID 11): "
                   "SGCC control (instruction 2, index 5, count 1) is past the end of 1",
         [](const Chart& chart) {
             // The first file had been applied whole and stays so. Of the second, the rename
             // before the faulty record is undone and the deletion of 104 after it does not
             // happen; the third is not tried. The fault is a delete at position 5 of an edge that
             // holds one point.
             EXPECT_EQ(FindFeature(chart, 103), nullptr);
             EXPECT_EQ(FindFeature(chart, 102)->objectName, "Buoy A");
             EXPECT_EQ(chart.records.edges.at(11).points.size(), 1u);
             EXPECT_NE(FindFeature(chart, 104), nullptr);
             EXPECT_EQ(chart.dsid.updn, "1");
         }},
        {"DeletingAMissingFeatureIsRefused",
         {{1, UpdateBytes({FeatureRecord(999, 1, 17, 2, 2)})}},
         0, false, "record 2 (feature record RCID 999): the feature it changes is not in the cell",
         [](const Chart&) {}},
        {"InsertingAnExistingRecordIsRefused",
         {{1, UpdateBytes({VectorRecord(120, 3, 1, 1, {{"SG2D", CellBuilder::Sg2d({{1, 1}})}})})}},
         0, false, "record 2 (connected node record RCID 3): it inserts a vector record that exists already",
         [](const Chart& chart) { EXPECT_EQ(chart.records.connectedNodes.at(3).x, -708000000.0); }},
        {"FileWithoutDsidIsRefused",
         {{1, CellBuilder(testing::UpdateDescriptions()).Record(FeatureRecord(102, 1, 17, 2, 2)).Bytes()}},
         0, false, "TEST0001.001 not applied, nor the 0 update file(s) after it: the file: it has no DSID",
         [](const Chart& chart) { EXPECT_NE(FindFeature(chart, 102), nullptr); }},
        {"UnreadableFileIsRefused",
         {{1, "not an ISO 8211 file at all"}},
         0, false, "TEST0001.001 not applied",
         [](const Chart& chart) { EXPECT_EQ(chart.dsid.updn, "0"); }},
    };
}

// Carries no state of its own; each case makes its chart and files afresh in the test body.
class UpdateCases : public ::testing::TestWithParam<UpdateCase> {};

// Lays out the files, loads the base cell, applies the updates, then compares the result, the
// printed lines and the records, in that order.
TEST_P(UpdateCases, ApplyAsTheCaseSays) {
    const UpdateCase& c = GetParam();
    // The folder bears the case's name, so updates are looked for beside this case's base cell and
    // not among the files of another.
    const std::string folder = std::string("updates_") + c.name + "/";
    testing::MemFile base(folder + "TEST0001.000", testing::SampleCellBytes());
    // The files are held outside the loop because they are read later, when the updates are
    // applied.
    std::vector<std::unique_ptr<testing::MemFile>> files;
    for (const auto& [number, bytes] : c.files) {
        // The fixed two zeros allow for numbers of one digit; 10 would give a name with four
        // digits after the dot, which is no update file's name.
        files.push_back(std::make_unique<testing::MemFile>(folder + "TEST0001.00" + std::to_string(number), bytes));
    }
    // The chart and the update run are given the same report, so the check of the printed lines
    // covers both.
    RecordingReport report;
    Chart chart(report);
    ASSERT_EQ(chart.S57Load(base.path()), 0);
    const UpdateResult result = ApplyUpdatesBeside(chart, base.path(), report);

    EXPECT_EQ(result.applied.size(), c.applied);
    EXPECT_EQ(result.cancelled, c.cancelled);
    const std::vector<std::string> lines = report.TextsOf(ReportStream::StandardError);
    if (c.line.empty()) {
        // The message is evaluated only when the check fails, and then there is a first line to
        // show.
        EXPECT_TRUE(lines.empty()) << lines.front();
        EXPECT_TRUE(result.stopReason.empty());
    } else {
        // Exactly one line is wanted, so a skipped record and a refusal may not both be reported.
        // Stopping here also protects the index below.
        ASSERT_EQ(lines.size(), 1u);
        // The case gives just part of the line, so it can leave out the words around what it
        // tests.
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
    // An ASSERT that fails inside the check leaves that function alone, so the setup below still
    // runs.
    c.check(chart);
    // The updated records still set up as a base cell's do.
    chart.SetupFeatures();
}

// GoogleTest takes only letters, digits and underscores in these names and wants each to be
// unique, which binds the name field of every case.
INSTANTIATE_TEST_SUITE_P(Updates, UpdateCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<UpdateCase>& param) { return std::string(param.param.name); });

// The update fuzz target's seeds apply whole to the sample cell, so that its mutations start
// deep in the applying code; between them they change values of each record kind.
TEST(EveryControlUpdate, AppliesWholeToTheSampleCell) {
    for (const auto& [name, bytes] : testing::EveryControlUpdates()) {
        const std::string folder = "every_control_" + name + "/";
        testing::MemFile base(folder + "TEST0001.000", testing::SampleCellBytes());
        testing::MemFile update(folder + "TEST0001.001", bytes);
        RecordingReport report;
        Chart chart(report);
        ASSERT_EQ(chart.S57Load(base.path()), 0);
        const UpdateResult result = ApplyUpdatesBeside(chart, base.path(), report);
        // The cancellation is the one set that should print a line and report the cell as
        // cancelled; the others must go through in silence.
        const bool cancellation = name == "cancellation.001";
        // On failure the message adds the stop reason, which tells which record of the seed was
        // refused.
        EXPECT_EQ(result.applied, std::vector<std::string>{"TEST0001.001"}) << name << ": " << result.stopReason;
        EXPECT_EQ(result.cancelled, cancellation) << name;
        EXPECT_EQ(report.TextsOf(ReportStream::StandardError).size(), cancellation ? 1u : 0u) << name;
        if (name == "features.001") {
            EXPECT_EQ(FindFeature(chart, 105)->objectName, "Buoy C");
            // Two records of one file act on area 101 in turn: 11, 12, 13, 14 first has its fourth
            // pointer changed to 15, then loses its second. Their versions are 2 and 3, so their
            // order in the file matters.
            EXPECT_EQ(FindFeature(chart, 101)->spatialIds, (std::vector<int32_t>{11, 13, 15}));
        }
        if (name == "vectors.001") {
            // The change was aimed at the second sounding of node 22, index 1 here. The depth is
            // compared as the raw 40 from the record.
            EXPECT_EQ(chart.records.isolatedNodes.at(22).soundings.at(1).depth, 40.0);
            EXPECT_EQ(chart.records.connectedNodes.at(3).attributes.at(0).value, "2");
            // Node 21 is given attributes 400 and 401 by one record, and the next removes 400
            // again, so 401 must be the one left.
            ASSERT_EQ(chart.records.isolatedNodes.at(21).attributes.size(), 1u);
            EXPECT_EQ(chart.records.isolatedNodes.at(21).attributes[0].code, 401);
            // Edge 16 is inserted, changed twice and deleted within this one file, with versions 1
            // to 4, so nothing of it remains.
            EXPECT_EQ(chart.records.edges.count(16), 0u);
        }
        chart.SetupFeatures();
    }
}

// The files are empty because the listing goes by their names. Number 3 is absent while 4 exists:
// the list ends at 2, the first absent name is given, and 4 is not listed even though it is there.
TEST(ListUpdateFiles, ListsInOrderAndNamesTheFirstGap) {
    testing::MemFile base("list_updates/CELL0001.000", "");
    testing::MemFile first("list_updates/CELL0001.001", "");
    testing::MemFile second("list_updates/CELL0001.002", "");
    testing::MemFile fourth("list_updates/CELL0001.004", "");
    const UpdateFiles files = ListUpdateFiles(base.path());
    ASSERT_EQ(files.paths.size(), 2u);
    EXPECT_EQ(FileNameOf(files.paths[0]), "CELL0001.001");
    EXPECT_EQ(FileNameOf(files.paths[1]), "CELL0001.002");
    EXPECT_EQ(files.missing, "CELL0001.003");
}

// With nothing after number 1 the sequence has simply ended. The absent 2 is not a gap, since no
// later file shows that it should exist, and missing stays empty.
TEST(ListUpdateFiles, ASequenceThatEndsMissesNothing) {
    testing::MemFile base("list_updates_end/CELL0002.000", "");
    testing::MemFile first("list_updates_end/CELL0002.001", "");
    const UpdateFiles files = ListUpdateFiles(base.path());
    EXPECT_EQ(files.paths.size(), 1u);
    EXPECT_TRUE(files.missing.empty());
}

}  // namespace
}  // namespace qorvel
