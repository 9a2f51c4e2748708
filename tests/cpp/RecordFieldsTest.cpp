// A field reads the same whether a base cell's record carries it or an update file's record
// inserts it: the loader and the update applier share one reader per field.
#include "s57/Updates.h"

#include "CellBuilder.h"
#include "TestSupport.h"
#include "UpdateBuilder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qorvel {
namespace {

using testing::Attribute;
using testing::CellBuilder;
using testing::FeatureRecord;
using testing::FieldBytes;
using testing::SpatialRef;
using testing::UpdateBytes;
using testing::VectorRecord;

// Coordinates and depths stay whole numbers in the file's units until the chart is set up.
std::string Whole(double value) { return std::to_string(static_cast<long long>(value)); }

void DescribeAttributes(std::ostringstream& out, const char* tag, const std::vector<AttributeValue>& attributes) {
    out << " " << tag;
    for (const AttributeValue& a : attributes) out << " " << a.code << "=" << a.value;
}

// Every value a feature takes from its fields, in one line.
std::string Describe(const Feature& f) {
    std::ostringstream out;
    out << "FRID " << f.rcnm << "/" << f.rcid << " prim " << f.prim << " objl " << f.objl << " rver " << f.rver
        << " ruin " << f.ruin << "; FOID " << f.agen << "/" << f.fidn << "/" << f.fids << "; name " << f.objectName
        << ";";
    DescribeAttributes(out, "ATTF", f.attributes);
    DescribeAttributes(out, "NATF", f.nationalAttributes);
    out << " FSPT";
    for (const SpatialPointer& p : f.spatialPointers) {
        out << " " << p.rcnm << "/" << p.rcid << " ornt " << p.ornt << " usag " << p.usag << " mask " << p.mask;
    }
    out << " FFPT";
    for (const FeaturePointer& p : f.featurePointers) {
        out << " " << p.agen << "/" << p.fidn << "/" << p.fids << " rind " << p.rind << " '" << p.comment << "'";
    }
    return out.str();
}

template <class Node>
std::string DescribeNode(const Node& node) {
    std::ostringstream out;
    out << "VRID " << node.rcnm << "/" << node.rcid << " rver " << node.rver << " ruin " << node.ruin << ";";
    DescribeAttributes(out, "ATTV", node.attributes);
    out << " SG2D " << Whole(node.x) << "," << Whole(node.y);
    return out.str();
}

std::string Describe(const IsolatedNodeVector& node) {
    std::ostringstream out;
    out << DescribeNode(node) << " SG3D";
    for (const Sounding& s : node.soundings) out << " " << Whole(s.x) << "," << Whole(s.y) << "," << Whole(s.depth);
    return out.str();
}

std::string Describe(const EdgeVector& edge) {
    std::ostringstream out;
    out << "VRID " << edge.rcnm << "/" << edge.rcid << " rver " << edge.rver << " ruin " << edge.ruin << ";";
    DescribeAttributes(out, "ATTV", edge.attributes);
    out << " VRPT";
    for (const VectorPointer& p : edge.pointers) {
        out << " " << p.rcnm << "/" << p.rcid << " ornt " << p.ornt << " usag " << p.usag << " topi " << p.topi
            << " mask " << p.mask;
    }
    out << " nodes " << edge.startNode << "," << edge.endNode << " SG2D";
    for (const Point2& p : edge.points) out << " " << Whole(p.x) << "," << Whole(p.y);
    return out.str();
}

template <class F>
const F* FindIn(const std::map<int32_t, std::vector<F>>& features, int32_t rcid) {
    for (const auto& entry : features) {
        for (const F& feature : entry.second) {
            if (feature.rcid == rcid) return &feature;
        }
    }
    return nullptr;
}

// The record of that name and id as the chart holds it, or "absent".
std::string DescribeRecord(const Chart& chart, int rcnm, int32_t rcid) {
    const ChartRecords& r = chart.records;
    if (rcnm == RecordKind::kFeature) {
        if (const Feature* f = FindIn(r.pointFeatures, rcid)) return Describe(*f);
        if (const Feature* f = FindIn(r.lineFeatures, rcid)) return Describe(*f);
        if (const Feature* f = FindIn(r.areaFeatures, rcid)) return Describe(*f);
    } else if (rcnm == RecordKind::kIsolatedNode && r.isolatedNodes.count(rcid) != 0) {
        return Describe(r.isolatedNodes.at(rcid));
    } else if (rcnm == RecordKind::kConnectedNode && r.connectedNodes.count(rcid) != 0) {
        return DescribeNode(r.connectedNodes.at(rcid));
    } else if (rcnm == RecordKind::kEdge && r.edges.count(rcid) != 0) {
        return Describe(r.edges.at(rcid));
    }
    return "absent";
}

struct FieldCase {
    const char* name;
    int rcnm;
    int32_t rcid;
    CellBuilder::Fields record;  // an inserting record (RVER 1, RUIN 1) of an id the sample cell lacks
    std::string expected;        // the record as the chart then holds it
};

std::vector<FieldCase> Cases() {
    // A VRPT of two pointers that differ in every subfield but the record name.
    const std::string vrpt =
        FieldBytes().Name(120, 1).U8(1).U8(255).U8(1).U8(2).Name(120, 3).U8(2).U8(1).U8(2).U8(1).Done();
    return {
        {"FeatureAttributes", RecordKind::kFeature, 105,
         FeatureRecord(105, 1, 17, 1, 1,
                       {{"ATTF", CellBuilder::Attf({{116, "Buoy C"}, {4, "2"}})},
                        {"NATF", FieldBytes().U16(301).Raw("C\x1f").U16(302).Raw("D\x1f").Done()},
                        {"FSPT", CellBuilder::Fspt({{110, 21}})}}),
         "FRID 100/105 prim 1 objl 17 rver 1 ruin 1; FOID 550/105/1; name Buoy C; ATTF 116=Buoy C 4=2 "
         "NATF 301=C 302=D FSPT 110/21 ornt 1 usag 1 mask 255 FFPT"},
        {"SpatialPointersWithTheirMasks", RecordKind::kFeature, 105,
         FeatureRecord(105, 3, 42, 1, 1,
                       {{"FSPT", CellBuilder::Fspt({{130, 11, 1, 1, 1}, {130, 12, 2, 2, 2}, {130, 13, 1, 3, 255}})}}),
         "FRID 100/105 prim 3 objl 42 rver 1 ruin 1; FOID 550/105/1; name ; ATTF NATF "
         "FSPT 130/11 ornt 1 usag 1 mask 1 130/12 ornt 2 usag 2 mask 2 130/13 ornt 1 usag 3 mask 255 FFPT"},
        {"FeaturePointers", RecordKind::kFeature, 105,
         FeatureRecord(105, 2, 30, 1, 1,
                       {{"FSPT", CellBuilder::Fspt({{130, 11}})},
                        {"FFPT", FieldBytes().U16(550).U32(103).U16(1).U8(2).Text("part").Done()}}),
         "FRID 100/105 prim 2 objl 30 rver 1 ruin 1; FOID 550/105/1; name ; ATTF NATF "
         "FSPT 130/11 ornt 1 usag 1 mask 255 FFPT 550/103/1 rind 2 'part'"},
        {"EdgePointersAndCoordinates", RecordKind::kEdge, 16,
         VectorRecord(130, 16, 1, 1,
                      {{"ATTV", CellBuilder::Attf({{400, "1"}})},
                       {"VRPT", vrpt},
                       {"SG2D", CellBuilder::Sg2d({{423500000, -708700000}, {423600000, -708600000}})}}),
         "VRID 130/16 rver 1 ruin 1; ATTV 400=1 VRPT 120/1 ornt 1 usag 255 topi 1 mask 2 "
         "120/3 ornt 2 usag 1 topi 2 mask 1 nodes 1,3 SG2D -708700000,423500000 -708600000,423600000"},
        {"IsolatedNodePosition", RecordKind::kIsolatedNode, 23,
         VectorRecord(110, 23, 1, 1,
                      {{"ATTV", CellBuilder::Attf({{400, "1"}})},
                       {"SG2D", CellBuilder::Sg2d({{423600000, -708600000}})}}),
         "VRID 110/23 rver 1 ruin 1; ATTV 400=1 SG2D -708600000,423600000 SG3D"},
        {"SoundingNode", RecordKind::kIsolatedNode, 24,
         VectorRecord(110, 24, 1, 1,
                      {{"SG3D", FieldBytes().I32(423300000).I32(-708300000).I32(50)
                                    .I32(423400000).I32(-708400000).I32(-7).Done()}}),
         "VRID 110/24 rver 1 ruin 1; ATTV SG2D 0,0 SG3D -708300000,423300000,50 -708400000,423400000,-7"},
        {"ConnectedNodePosition", RecordKind::kConnectedNode, 5,
         VectorRecord(120, 5, 1, 1, {{"SG2D", CellBuilder::Sg2d({{424500000, -707000000}})}}),
         "VRID 120/5 rver 1 ruin 1; ATTV SG2D -707000000,424500000"},
    };
}

class FieldCases : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldCases, ReadAlikeInABaseCellAndInAnUpdate) {
    const FieldCase& c = GetParam();
    const std::string folder = std::string("record_fields_") + c.name + "/";

    CellBuilder cell;
    testing::SquareFrame(cell.Dsid().Dspm()).Record(c.record);
    testing::MemFile withRecord(folder + "base/TEST0001.000", cell.Bytes());
    RecordingReport loadReport;
    Chart loaded(loadReport);
    ASSERT_EQ(loaded.S57Load(withRecord.path()), 0);
    EXPECT_TRUE(loadReport.TextsOf(ReportStream::StandardError).empty());

    testing::MemFile base(folder + "updated/TEST0001.000", testing::SampleCellBytes());
    testing::MemFile update(folder + "updated/TEST0001.001", UpdateBytes({c.record}));
    RecordingReport updateReport;
    Chart updated(updateReport);
    ASSERT_EQ(updated.S57Load(base.path()), 0);
    const UpdateResult result = ApplyUpdatesBeside(updated, base.path(), updateReport);
    EXPECT_EQ(result.applied.size(), 1u) << result.stopReason;

    EXPECT_EQ(DescribeRecord(loaded, c.rcnm, c.rcid), c.expected);
    EXPECT_EQ(DescribeRecord(updated, c.rcnm, c.rcid), c.expected);
}

std::string CaseName(const ::testing::TestParamInfo<FieldCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(RecordFields, FieldCases, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace qorvel
