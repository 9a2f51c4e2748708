// Our loader against GDAL's own S-57 reader on the real cells of the shared data folder:
// features per class and primitive, attribute texts, point positions and soundings.
#include "catalogue/AttributeAccess.h"
#include "s57/Chart.h"
#include "s57/Updates.h"

#include "CellBuilder.h"
#include "RealCells.h"
#include "TestSupport.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using testing::CatalogueFolder;
using testing::CellsWithExtension;
using testing::GdalDataset;
using testing::RealCells;

constexpr int32_t kSoundingClass = 129;  // SOUNDG
constexpr int32_t kFirstCartographicClass = 500;  // $AREAS

struct GdalView {
    // (OBJL, PRIM) -> feature count
    std::map<std::pair<int, int>, int> counts;
    // (OBJL, RCID) -> the features in file order; a split sounding record gives one per point.
    // The class is part of the key because some validation cells reuse a record id.
    std::map<std::pair<int, int>, std::vector<OGRFeatureUniquePtr>> byRecord;
};

GdalView ReadWithGdal(GDALDataset& dataset) {
    GdalView view;
    for (OGRLayer* layer : dataset.GetLayers()) {
        if (layer->GetLayerDefn()->GetFieldIndex("OBJL") < 0) continue;
        for (auto& feature : *layer) {
            const int objl = feature->GetFieldAsInteger("OBJL");
            const int prim = feature->GetFieldAsInteger("PRIM");
            const int rcid = feature->GetFieldAsInteger("RCID");
            // Split soundings are one feature per point; count the record once.
            if (objl != kSoundingClass || view.byRecord.count({objl, rcid}) == 0) ++view.counts[{objl, prim}];
            view.byRecord[{objl, rcid}].emplace_back(feature.release());
        }
    }
    return view;
}

template <class F>
void CountOurs(const std::map<int32_t, std::vector<F>>& features, int prim, std::map<std::pair<int, int>, int>& counts) {
    for (const auto& [objl, group] : features) counts[{objl, prim}] += static_cast<int>(group.size());
}

using Counts = std::map<std::pair<int, int>, int>;  // (OBJL, PRIM) -> features

// Our features by class and primitive, as GDAL counts its own.
Counts OurCounts(const Chart& chart) {
    Counts counts;
    CountOurs(chart.records.pointFeatures, 1, counts);
    CountOurs(chart.records.lineFeatures, 2, counts);
    CountOurs(chart.records.areaFeatures, 3, counts);
    return counts;
}

// GDAL's features with a point, line or area primitive: those are the ones we keep.
Counts GdalCounts(const GdalView& view) {
    Counts counts;
    for (const auto& [key, count] : view.counts) {
        if (key.second >= 1 && key.second <= 3) counts[key] = count;
    }
    return counts;
}

std::string JoinedList(const OGRFeature& feature, int index) {
    std::string joined;
    const OGRFieldType type = feature.GetFieldDefnRef(index)->GetType();
    if (type == OFTStringList) {
        for (char** item = feature.GetFieldAsStringList(index); item != nullptr && *item != nullptr; ++item) {
            joined += (joined.empty() ? "" : ",") + std::string(*item);
        }
    } else {
        int count = 0;
        const int* values = feature.GetFieldAsIntegerList(index, &count);
        for (int i = 0; i < count; ++i) joined += (i == 0 ? "" : ",") + std::to_string(values[i]);
    }
    return joined;
}

std::string WithoutEmptyItems(const std::string& list) {
    std::string joined;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) joined += (joined.empty() ? "" : ",") + list.substr(start, end - start);
        start = end + 1;
    }
    return joined;
}

// Every plain attribute of our feature against GDAL's field of the same acronym.
void CompareAttributes(const Chart& chart, const Feature& ours, const OGRFeature& theirs, int& compared) {
    std::map<int32_t, int> occurrences;
    for (const AttributeValue& entry : ours.attributes) ++occurrences[entry.code];
    for (const AttributeValue& entry : ours.attributes) {
        // A repeated attribute: GDAL keeps its last entry, our lookup by acronym the first.
        if (occurrences[entry.code] > 1) continue;
        const auto name = chart.attributeNames.find(entry.code);
        if (name == chart.attributeNames.end()) continue;
        // GDAL keeps only the attributes that its catalogue lists for the class.
        const int index = theirs.GetFieldIndex(name->second.c_str());
        if (index < 0) continue;
        const std::string value = GetAttributeValue(chart, ours, name->second);
        if (value.empty()) continue;
        SCOPED_TRACE("RCID " + std::to_string(ours.rcid) + " " + name->second + "=" + value);
        switch (theirs.GetFieldDefnRef(index)->GetType()) {
            case OFTInteger:
                EXPECT_EQ(std::atoi(value.c_str()), theirs.GetFieldAsInteger(index));
                break;
            case OFTReal:
                EXPECT_NEAR(std::atof(value.c_str()), theirs.GetFieldAsDouble(index), 1e-9);
                break;
            case OFTStringList:
            case OFTIntegerList:
                // GDAL's list fields drop empty items ("6," is the list of one item 6).
                EXPECT_EQ(WithoutEmptyItems(value), JoinedList(theirs, index));
                break;
            default:
                EXPECT_EQ(value, theirs.GetFieldAsString(index));
        }
        ++compared;
    }
}

// Every national attribute of our feature, as a table stores it, against GDAL's field of the
// same acronym (GDAL decodes by the cell's national lexical level, as we do).
void CompareNationalAttributes(const Chart& chart, const Feature& ours, const OGRFeature& theirs, int& compared) {
    // GDAL reads the NATF field only of a record that has an ATTF field too (two S-58 cells carry
    // NTXTDS alone); the chart gives the value, so we keep it.
    if (ours.attributes.empty()) return;
    std::map<int32_t, int> occurrences;
    for (const AttributeValue& entry : ours.nationalAttributes) ++occurrences[entry.code];
    for (const AttributeValue& entry : ours.nationalAttributes) {
        // A repeated attribute: GDAL keeps its last entry, our lookup by acronym the first.
        if (occurrences[entry.code] > 1) continue;
        const auto name = chart.attributeNames.find(entry.code);
        if (name == chart.attributeNames.end()) continue;
        const int index = theirs.GetFieldIndex(name->second.c_str());
        if (index < 0) continue;
        const std::string value = GetNationalAttributeValue(chart, ours, name->second);
        SCOPED_TRACE("RCID " + std::to_string(ours.rcid) + " " + name->second + "=" + value);
        EXPECT_EQ(value, theirs.GetFieldAsString(index));
        ++compared;
    }
}

// How much of a cell was held against GDAL's reading of it.
struct Tally {
    int attributes = 0;
    int points = 0;
    int soundings = 0;
};

// A set-up chart against GDAL's reading of the same cell: counts per class and primitive,
// attributes, point positions and soundings.
void CompareWithGdal(Chart& chart, const GdalView& view, Tally& tally) {
    EXPECT_EQ(OurCounts(chart), GdalCounts(view));

    // The n-th feature of a record key in our load order is GDAL's n-th of that key.
    std::map<std::pair<int, int>, size_t> seen;
    const auto gdalFeatureFor = [&](int32_t objl, const Feature& feature) -> const OGRFeature* {
        const auto found = view.byRecord.find({objl, feature.rcid});
        if (found == view.byRecord.end()) return nullptr;
        const size_t n = seen[{objl, feature.rcid}]++;
        return n < found->second.size() ? found->second[n].get() : nullptr;
    };
    const auto compareAll = [&](const auto& features) {
        for (const auto& [objl, group] : features) {
            for (const auto& feature : group) {
                const OGRFeature* theirFeature = gdalFeatureFor(objl, feature);
                ASSERT_NE(theirFeature, nullptr) << "OBJL " << objl << " RCID " << feature.rcid;
                CompareAttributes(chart, feature, *theirFeature, tally.attributes);
                CompareNationalAttributes(chart, feature, *theirFeature, tally.attributes);
            }
        }
    };
    compareAll(chart.records.areaFeatures);
    compareAll(chart.records.lineFeatures);
    compareAll(chart.records.pointFeatures);

    for (auto& [objl, group] : chart.records.pointFeatures) {
        for (PointFeature& point : group) {
            const auto& gdalFeatures = view.byRecord.at({objl, point.rcid});
            if (objl == kSoundingClass) {
                std::vector<std::tuple<double, double, double>> soundings;
                for (const int32_t id : point.spatialIds) {
                    for (const Sounding& s : chart.records.isolatedNodes.at(id).soundings) {
                        soundings.emplace_back(s.x, s.y, s.depth);
                    }
                }
                if (soundings.empty()) {
                    // A sounding record pointing at a node with a 2-D position only: GDAL makes
                    // one point of depth 0 there; the node holds no sounding for us.
                    ASSERT_EQ(gdalFeatures.size(), 1u) << "SOUNDG RCID " << point.rcid;
                    const IsolatedNodeVector& node = chart.records.isolatedNodes.at(point.spatialIds.at(0));
                    const auto* geometry = gdalFeatures[0]->GetGeometryRef()->toPoint();
                    EXPECT_NEAR(node.x, geometry->getX(), 1e-9);
                    EXPECT_NEAR(node.y, geometry->getY(), 1e-9);
                    continue;
                }
                ASSERT_EQ(soundings.size(), gdalFeatures.size()) << "SOUNDG RCID " << point.rcid;
                for (size_t i = 0; i < soundings.size(); ++i) {
                    const auto* geometry = gdalFeatures[i]->GetGeometryRef()->toPoint();
                    EXPECT_NEAR(std::get<0>(soundings[i]), geometry->getX(), 1e-9);
                    EXPECT_NEAR(std::get<1>(soundings[i]), geometry->getY(), 1e-9);
                    EXPECT_NEAR(std::get<2>(soundings[i]), gdalFeatures[i]->GetFieldAsDouble("DEPTH"), 1e-9);
                    ++tally.soundings;
                }
                continue;
            }
            ASSERT_EQ(point.ResolvePosition(chart.records.isolatedNodes, chart.records.connectedNodes), 0)
                << point.rcid;
            const OGRGeometry* geometry = gdalFeatures.front()->GetGeometryRef();
            if (geometry == nullptr) {
                // GDAL gives cartographic symbols ($CSYMB and the other classes from 500 on) no
                // geometry; we place them at their node like any other point.
                EXPECT_GE(objl, kFirstCartographicClass) << point.rcid;
                continue;
            }
            const auto* p = geometry->toPoint();
            EXPECT_NEAR(point.x, p->getX(), 1e-9) << point.rcid;
            EXPECT_NEAR(point.y, p->getY(), 1e-9) << point.rcid;
            ++tally.points;
        }
    }
}

TEST_F(RealCells, BaseCellsLoadCleanlyAndAgreeWithGdal) {
    const std::vector<fs::path> cells = CellsWithExtension(".000");
    ASSERT_FALSE(cells.empty());
    testing::ReportCollector gdalWarnings;  // GDAL's own notes on these test cells are not ours to judge
    Tally tally;
    for (const fs::path& cell : cells) {
        SCOPED_TRACE(cell.string());
        Chart chart;
        chart.LoadCodeNameSystem(catalogue);
        {
            testing::CerrCapture loaderLines;
            testing::ReportCollector readerReports;
            EXPECT_EQ(chart.S57Load(cell.string()), 0);
            EXPECT_EQ(loaderLines.text(), "");
        }
        chart.SetupFeatures();

        GdalDataset gdal(cell);
        ASSERT_NE(gdal.dataset, nullptr);
        const GdalView view = ReadWithGdal(*gdal.dataset);

        CompareWithGdal(chart, view, tally);
    }
    std::cout << cells.size() << " cells: " << tally.attributes << " attributes, " << tally.points
              << " point positions, " << tally.soundings << " soundings agree with GDAL\n";
}

// The two UKHO cells declare national lexical level 1: their national names are 8-bit text.
TEST_F(RealCells, NationalNamesOfTheUkhoCellsReadAsTheChartSpellsThem) {
    const std::map<std::string, std::set<std::string>> expected = {
        {"GB5X01NE.000", {"Gr\xc3\xb6sstrig Inseln", "R\xc3\xb6ssett Inseln"}},
        {"GB5X01NW.000", {"R\xc3\xb6ssett Inseln"}},
    };
    for (const auto& [file, names] : expected) {
        const fs::path cell = testing::SharedCells() / "ukho" / file;
        if (!fs::is_regular_file(cell)) GTEST_SKIP() << "no " << cell;
        Chart chart;
        chart.LoadCodeNameSystem(catalogue);
        ASSERT_EQ(chart.S57Load(cell.string()), 0);
        EXPECT_EQ(chart.dsid.nall, 1);
        std::set<std::string> found;
        const auto collect = [&](const auto& features) {
            for (const auto& [objl, group] : features) {
                for (const auto& feature : group) {
                    const std::string name = GetNationalAttributeValue(chart, feature, "NOBJNM");
                    if (!name.empty()) found.insert(name);
                }
            }
        };
        collect(chart.records.areaFeatures);
        collect(chart.records.lineFeatures);
        collect(chart.records.pointFeatures);
        EXPECT_EQ(found, names) << file;
    }
}

TEST_F(RealCells, UpdateFilesLoadAsCellsOfTheirOwn) {
    std::vector<fs::path> updates = CellsWithExtension(".001");
    for (const fs::path& more : CellsWithExtension(".002")) updates.push_back(more);
    for (const fs::path& cell : updates) {
        SCOPED_TRACE(cell.string());
        Chart chart;
        chart.LoadCodeNameSystem(catalogue);
        testing::CerrCapture loaderLines;
        testing::ReportCollector readerReports;
        chart.S57Load(cell.string());
        chart.SetupFeatures();
        EXPECT_TRUE(chart.dsidLoaded);
        // Their deletions and modifications find nothing to change, so they file no feature of those kinds.
        for (const auto& [objl, group] : chart.records.pointFeatures) {
            for (const PointFeature& f : group) EXPECT_EQ(f.ruin, 1);
        }
    }
}

// Positions to a tenth of a micro-degree, as sets: the vertices a geometry passes through.
using VertexSet = std::set<std::pair<long long, long long>>;

void AddVertex(VertexSet& vertices, double x, double y) {
    vertices.emplace(std::llround(x * 1e7), std::llround(y * 1e7));
}

void AddVertices(VertexSet& vertices, const OGRGeometry& geometry) {
    switch (wkbFlatten(geometry.getGeometryType())) {
        case wkbLineString: {
            const OGRLineString& line = *geometry.toLineString();
            for (int i = 0; i < line.getNumPoints(); ++i) AddVertex(vertices, line.getX(i), line.getY(i));
            break;
        }
        case wkbPolygon:
            for (const OGRLinearRing* ring : *geometry.toPolygon()) AddVertices(vertices, *ring);
            break;
        case wkbLinearRing:
            for (const OGRPoint& point : *geometry.toLinearRing()) AddVertex(vertices, point.getX(), point.getY());
            break;
        case wkbMultiLineString:
        case wkbMultiPolygon:
        case wkbGeometryCollection:
            for (const OGRGeometry* part : *geometry.toGeometryCollection()) AddVertices(vertices, *part);
            break;
        default:
            break;
    }
}

// The vertices of every edge a line or area feature points at, with the edges' end nodes.
template <class F>
VertexSet OurVertices(const Chart& chart, const F& feature) {
    VertexSet vertices;
    for (const int32_t id : feature.spatialIds) {
        const auto edge = chart.records.edges.find(id);
        if (edge == chart.records.edges.end()) continue;
        for (const Point2& point : edge->second.points) AddVertex(vertices, point.x, point.y);
    }
    return vertices;
}

// Line and area geometry: the same vertices as GDAL's geometry of the same record.
template <class F>
void CompareEdgeGeometry(const Chart& chart, const std::map<int32_t, std::vector<F>>& features, const GdalView& view,
                         int& compared) {
    for (const auto& [objl, group] : features) {
        for (const F& feature : group) {
            const auto found = view.byRecord.find({objl, feature.rcid});
            if (found == view.byRecord.end() || found->second.front()->GetGeometryRef() == nullptr) continue;
            VertexSet theirs;
            AddVertices(theirs, *found->second.front()->GetGeometryRef());
            EXPECT_EQ(OurVertices(chart, feature), theirs) << "OBJL " << objl << " RCID " << feature.rcid;
            ++compared;
        }
    }
}

// The update files among the validation cells that are faulty on purpose, and why each is refused.
// A refused file is discarded whole, with every later one; GDAL instead applies the records around
// the faulty one, so such a cell is held against GDAL's reading of the base cell alone.
struct RefusedUpdate {
    const char* file;
    const char* reason;
};
const RefusedUpdate kRefusedUpdates[] = {
    {"AA400010.001", "record 10 (edge record RCID 8): RVER 0 does not follow the stored version 1"},
};

// Every cell with update files beside it, updated by us and by GDAL: the same features, attributes,
// positions and line and area geometry.
TEST_F(RealCells, UpdatedCellsAgreeWithGdal) {
    testing::ReportCollector gdalWarnings;  // GDAL's own notes on these test cells are not ours to judge
    Tally tally;
    int comparedGeometries = 0;
    int updatedCells = 0;
    for (const fs::path& cell : CellsWithExtension(".000")) {
        fs::path first = cell;
        first.replace_extension(".001");
        if (!fs::exists(first)) continue;
        ++updatedCells;
        SCOPED_TRACE(cell.string());
        RecordingReport report;
        Chart chart(report);
        chart.LoadCodeNameSystem(catalogue);
        ASSERT_EQ(chart.S57Load(cell.string()), 0);
        const UpdateResult result = ApplyUpdatesBeside(chart, cell.string(), report);
        EXPECT_FALSE(result.cancelled);
        const size_t listed = ListUpdateFiles(cell.string()).paths.size();
        const RefusedUpdate* refused = nullptr;
        for (const RefusedUpdate& known : kRefusedUpdates) {
            if (FileNameOf(cell.string()).substr(0, 8) == std::string(known.file).substr(0, 8)) refused = &known;
        }
        if (refused == nullptr) {
            EXPECT_EQ(result.applied.size(), listed) << result.stopReason;
            EXPECT_EQ(std::atoi(chart.dsid.updn.c_str()), static_cast<int>(listed));
        } else {
            EXPECT_EQ(result.applied.size(), 0u);
            EXPECT_EQ(chart.dsid.updn, "0");
            EXPECT_NE(result.stopReason.find(refused->file), std::string::npos) << result.stopReason;
            EXPECT_NE(result.stopReason.find(refused->reason), std::string::npos) << result.stopReason;
        }
        chart.SetupFeatures();

        GdalDataset gdal(cell, refused == nullptr);
        ASSERT_NE(gdal.dataset, nullptr);
        const GdalView view = ReadWithGdal(*gdal.dataset);
        CompareWithGdal(chart, view, tally);
        CompareEdgeGeometry(chart, chart.records.lineFeatures, view, comparedGeometries);
        CompareEdgeGeometry(chart, chart.records.areaFeatures, view, comparedGeometries);
    }
    if (updatedCells == 0) GTEST_SKIP() << "no shared cell has update files";
    std::cout << updatedCells << " updated cells: " << tally.attributes << " attributes, " << tally.points
              << " point positions, " << tally.soundings << " soundings, " << comparedGeometries
              << " line and area geometries agree with GDAL\n";
}

// A cell built in memory, read by our loader and by GDAL's.
struct BothReadings {
    Counts ours;
    Counts theirs;
    int result = 0;
    std::vector<std::string> lines;
};

BothReadings ReadBoth(const std::string& bytes) {
    const testing::MemFile file("AA0TEST1.000", bytes);
    BothReadings readings;
    {
        Chart chart;
        testing::CerrCapture loaderLines;
        testing::ReportCollector readerReports;
        readings.result = chart.S57Load(file.path());
        readings.lines = testing::Lines(loaderLines.text());
        readings.ours = OurCounts(chart);
    }
    testing::ReportCollector gdalReports;  // GDAL's notes on the broken records are not ours to judge
    GdalDataset gdal(file.path());
    if (gdal.dataset != nullptr) readings.theirs = GdalCounts(ReadWithGdal(*gdal.dataset));
    return readings;
}

constexpr int kDepthArea = 42;      // DEPARE
constexpr int kDepthContour = 43;   // DEPCNT
constexpr int kCoastline = 30;      // COALNE
constexpr int kLandArea = 71;       // LNDARE
constexpr int kObstruction = 86;    // OBSTRN
constexpr int kWreck = 159;         // WRECKS
constexpr int kLateralBuoy = 17;    // BOYLAT

const std::vector<testing::SpatialRef> kSquare = {{130, 11}, {130, 12}, {130, 13}, {130, 14}};

class BuiltCells : public ::testing::Test {
protected:
    void SetUp() override {
        if (CatalogueFolder().empty()) GTEST_SKIP() << "GDAL's s57objectclasses.csv not found";
    }
};

// The shape of the validation cell whose sounding node carries a VRPT field: 38 features,
// 5 depth areas, 2 wrecks and 23 soundings among them. Our loader used to drop the cell.
TEST_F(BuiltCells, SoundingNodeWithVrptKeepsAllThirtyEightFeatures) {
    testing::CellBuilder cell;
    cell.Dsid().Dspm();
    testing::SquareFrame(cell);
    for (int32_t node = 31; node < 31 + 23; ++node) {
        const int32_t y = 423100000 + node * 1000;
        testing::FieldBytes soundings;
        soundings.I32(y).I32(-708100000).I32(125).I32(y + 500).I32(-708200000).I32(37);
        testing::CellBuilder::Fields fields = {{"VRID", testing::CellBuilder::Vrid(110, node)}};
        if (node == 40) fields.emplace_back("VRPT", testing::CellBuilder::Vrpt(1, 2));
        fields.emplace_back("SG3D", soundings.Done());
        cell.Record(fields);
    }
    int32_t rcid = 100;
    for (int i = 0; i < 5; ++i) cell.Feature({++rcid, 3, kDepthArea, 1, {{87, "0"}, {88, "10"}}, kSquare, {}});
    for (int i = 0; i < 2; ++i) cell.Feature({++rcid, 1, kWreck, 1, {}, {{110, 21}}, {}});
    for (int32_t node = 31; node < 31 + 23; ++node) cell.Feature({++rcid, 1, kSoundingClass, 1, {}, {{110, node}}, {}});
    for (int i = 0; i < 4; ++i) cell.Feature({++rcid, 2, kDepthContour, 1, {}, {{130, 11 + i}}, {}});
    cell.Feature({++rcid, 3, kLandArea, 1, {}, kSquare, {}});
    cell.Feature({++rcid, 2, kCoastline, 1, {}, {{130, 11}}, {}});
    for (int i = 0; i < 2; ++i) cell.Feature({++rcid, 1, kObstruction, 1, {}, {{110, 21}}, {}});

    const BothReadings readings = ReadBoth(cell.Bytes());
    EXPECT_EQ(readings.result, 0);
    EXPECT_EQ(readings.lines, (std::vector<std::string>{"IsolatedNodeVector::Load(): Unknown field VRPT"}));
    int total = 0;
    for (const auto& [key, count] : readings.ours) total += count;
    EXPECT_EQ(total, 38);
    EXPECT_EQ(readings.ours.at({kDepthArea, 3}), 5);
    EXPECT_EQ(readings.ours.at({kWreck, 1}), 2);
    EXPECT_EQ(readings.ours.at({kSoundingClass, 1}), 23);
    EXPECT_EQ(readings.ours, readings.theirs);
}

// Where a malformed record leaves GDAL with features that we skip, and why. Every other
// malformed record costs the same on both sides.
TEST_F(BuiltCells, MalformedRecordsAgainstGdal) {
    using testing::CellBuilder;
    using testing::FieldBytes;
    const auto foid = [](uint32_t id) { return FieldBytes().U16(1).U32(id).U16(1).Done(); };
    static constexpr char kWithoutFoid[] =
        "GDAL keeps a feature record without its FOID field, with an empty identity; we skip it, since "
        "every feature record of a cell carries one and a feature without it cannot be told from another";
    const struct {
        const char* what;
        std::function<void(CellBuilder&)> build;
        Counts onlyGdal;
        const char* why;
    } cases[] = {
        {"isolated node with VRPT", [](CellBuilder& c) {
             c.Record({{"VRID", CellBuilder::Vrid(110, 22)}, {"VRPT", CellBuilder::Vrpt(1, 2)},
                       {"SG2D", CellBuilder::Sg2d({{423600000, -708600000}})}});
             c.Feature({201, 1, kWreck, 1, {}, {{110, 22}}, {}});
         }, {}, ""},
        {"feature with VRPT", [foid](CellBuilder& c) {
             c.Record({{"FRID", CellBuilder::Frid({201, 1, kWreck, 1, {}, {}, {}})}, {"FOID", foid(201)},
                       {"VRPT", CellBuilder::Vrpt(1, 2)},
                       {"FSPT", FieldBytes().Name(110, 21).U8(1).U8(1).U8(2).Done()}});
         }, {}, ""},
        {"edge with TOPI 3", [](CellBuilder& c) {
             c.Record({{"VRID", CellBuilder::Vrid(130, 15)},
                       {"VRPT", FieldBytes().Name(120, 1).U8(1).U8(1).U8(3).U8(1).Done()}});
             c.Feature({201, 2, kCoastline, 1, {}, {{130, 15}}, {}});
         }, {}, ""},
        {"connected node with two positions", [](CellBuilder& c) {
             c.Record({{"VRID", CellBuilder::Vrid(120, 5)}, {"SG2D", CellBuilder::Sg2d({{1, 1}, {2, 2}})}});
         }, {}, ""},
        {"second DSID and DSPM", [](CellBuilder& c) { c.Dsid("SECOND.000").Dspm(); }, {}, ""},
        {"feature without FOID", [](CellBuilder& c) {
             c.Record({{"FRID", CellBuilder::Frid({201, 1, kWreck, 1, {}, {}, {}})}});
         },
         {{{kWreck, 1}, 1}}, kWithoutFoid},
        {"feature whose third field is not FOID", [](CellBuilder& c) {
             c.Record({{"FRID", CellBuilder::Frid({201, 1, kWreck, 1, {}, {}, {}})},
                       {"FSPT", FieldBytes().Name(110, 21).U8(1).U8(1).U8(2).Done()}});
         },
         {{{kWreck, 1}, 1}}, kWithoutFoid},
    };
    for (const auto& c : cases) {
        CellBuilder cell;
        cell.Dsid().Dspm();
        testing::SquareFrame(cell);
        cell.Feature({101, 3, kDepthArea, 1, {{87, "0"}, {88, "10"}}, kSquare, {}});
        cell.Feature({102, 1, kLateralBuoy, 1, {}, {{110, 21}}, {}});
        c.build(cell);
        // After the malformed record, so that it shows that loading went on.
        cell.Feature({103, 3, kLandArea, 1, {}, kSquare, {}});
        const BothReadings readings = ReadBoth(cell.Bytes());
        EXPECT_EQ(readings.result, 0) << c.what;
        EXPECT_EQ(readings.ours.at({kLandArea, 3}), 1) << c.what;
        Counts expected = readings.ours;
        for (const auto& [key, count] : c.onlyGdal) expected[key] += count;
        EXPECT_EQ(expected, readings.theirs) << c.what << (*c.why != '\0' ? std::string(": ") + c.why : "");
    }
}

}  // namespace
}  // namespace qorvel
