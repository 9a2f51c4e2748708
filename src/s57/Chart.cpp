#include "s57/Chart.h"

#include "common/Utf8.h"
#include "s57/LexicalLevel.h"
#include "s57/Meridian.h"
#include "s57/RecordCodes.h"
#include "s57/SubfieldCursor.h"

#include <cmath>
#include <iomanip>
#include <optional>

namespace qorvel {

namespace {

// Files a loaded feature by its update instruction: insert appends; delete and modify
// only touch the version and instruction of the feature they name.
template <class F>
int LoadFeatureInto(std::map<int32_t, std::vector<F>>& features, const Iso8211Record& record, ReportChannel& report,
                    const char* failure) {
    F feature;
    if (feature.Load(record, report) == -1) {
        report.LoaderLine(failure);
        return -1;
    }
    if (feature.ruin == Instruction::kInsert) {
        features[feature.objl].push_back(std::move(feature));
    } else if (feature.ruin == Instruction::kDelete || feature.ruin == Instruction::kModify) {
        const auto group = features.find(feature.objl);
        if (group != features.end()) {
            for (F& stored : group->second) {
                if (stored.rcid == feature.rcid) {
                    stored.rver = feature.rver;
                    stored.ruin = feature.ruin;
                    break;
                }
            }
        }
    }
    return 0;
}

// A deleted vector record leaves the stored one in place; any other replaces it.
template <class V>
int LoadVectorInto(std::map<int32_t, V>& vectors, const Iso8211Record& record, ReportChannel& report,
                   const char* failure) {
    V vector;
    if (vector.Load(record, report) == -1) {
        report.LoaderLine(failure);
        return -1;
    }
    if (vector.ruin != Instruction::kDelete) vectors[vector.rcid] = std::move(vector);
    return 0;
}

// Gives every point feature the position of its node; one whose node is missing keeps (0, 0)
// and no position.
void ResolvePointPositions(const std::map<int32_t, IsolatedNodeVector>& isolatedNodes,
                           const std::map<int32_t, ConnectedNodeVector>& connectedNodes,
                           std::map<int32_t, std::vector<PointFeature>>& pointFeatures) {
    for (auto& entry : pointFeatures) {
        for (PointFeature& point : entry.second) {
            point.hasPosition = point.ResolvePosition(isolatedNodes, connectedNodes) == 0;
        }
    }
}

// Each factor is taken as a single-precision number, as the data set stores it.
double Factor(int32_t value) { return static_cast<double>(static_cast<float>(value)); }

// A position in degrees, as a line names it.
struct Degrees {
    double lon = 0.0, lat = 0.0;
};

// Whether a position lies beyond latitude 90 or longitude 180, either way. A position that is
// not a number (a cell whose COMF is 0 divides to one) is not judged: it lies nowhere, and
// the store gives it no geometry.
bool OffTheGlobe(const Degrees& p) {
    if (!std::isfinite(p.lon) || !std::isfinite(p.lat)) return false;
    return p.lon < -180.0 || p.lon > 180.0 || p.lat < -90.0 || p.lat > 90.0;
}

// The first position of the record that lies off the globe once scaled by comf, if any. Raw
// coordinates are scaled here, not in place: the record is judged before anything moves it.
std::optional<Degrees> FirstOffTheGlobe(const std::vector<Point2>& points, double comf) {
    for (const Point2& point : points) {
        const Degrees p{point.x / comf, point.y / comf};
        if (OffTheGlobe(p)) return p;
    }
    return std::nullopt;
}

std::optional<Degrees> FirstOffTheGlobe(const ConnectedNodeVector& node, double comf) {
    return FirstOffTheGlobe({Point2{node.x, node.y}}, comf);
}

std::optional<Degrees> FirstOffTheGlobe(const IsolatedNodeVector& node, double comf) {
    std::vector<Point2> positions = {Point2{node.x, node.y}};
    for (const Sounding& sounding : node.soundings) positions.push_back(Point2{sounding.x, sounding.y});
    return FirstOffTheGlobe(positions, comf);
}

std::optional<Degrees> FirstOffTheGlobe(const EdgeVector& edge, double comf) {
    return FirstOffTheGlobe(edge.points, comf);
}

// Drops every record of the map that holds a position off the globe, one line each: what
// points at it then finds no record, as it finds none for a record the file never held.
template <class V>
void RefuseOffTheGlobe(std::map<int32_t, V>& vectors, double comf, const char* kind, const std::string& fileName,
                       ReportChannel& report) {
    for (auto entry = vectors.begin(); entry != vectors.end();) {
        const std::optional<Degrees> off = FirstOffTheGlobe(entry->second, comf);
        if (!off) {
            ++entry;
            continue;
        }
        report.LoaderLine((LineText() << "Chart::SetupFeatures(): skipped " << kind << " RCID " << entry->first
                                      << " of " << fileName << ": longitude " << std::fixed << std::setprecision(7)
                                      << off->lon << ", latitude " << off->lat << " lies off the globe")
                              .str());
        entry = vectors.erase(entry);
    }
}

}  // namespace

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Chart::Chart() = default;
Chart::Chart(ReportChannel& channel) : module(channel), report_(channel) {}
Chart::~Chart() = default;

void Chart::ReportUnknownNationalLevel() {
    if (IsKnownLexicalLevel(dsid.nall)) return;
    report_->LoaderLine((LineText() << "[WARNING] Chart " << fileName << " declares national lexical level "
                                    << dsid.nall << "; its national texts are read as level 2")
                            .str());
}

bool Chart::S57ReadDSIDRecord(const Iso8211Record& record) {
    if (dsidLoaded) {
        report_->LoaderLine("Chart::S57ReadDSIDRecord(): DSID already loaded");
    } else if (dsid.LoadDSIDRecord(record, *report_) < 0) {
        report_->LoaderLine("Chart::S57ReadDSIDRecord(): Error loading dsid record");
    } else {
        dsidLoaded = true;
        ReportUnknownNationalLevel();
        return true;
    }
    report_->LoaderLine("Chart::S57Load(): error loading dsid record");
    return false;
}

bool Chart::S57ReadDSPMRecord(const Iso8211Record& record) {
    if (dspmLoaded) {
        report_->LoaderLine("Chart::S57ReadDSPMRecord(): DSPM already loaded");
    } else if (dspm.LoadDSPMRecord(record, *report_) < 0) {
        report_->LoaderLine("Chart::S57ReadDSPMRecord(): Error loading dspm record");
    } else {
        dspmLoaded = true;
        return true;
    }
    report_->LoaderLine("Chart::S57Load(): error loading dspm record");
    return false;
}

namespace {

// What a record is, for the line that says it was skipped: its kind from the leading field
// and, where it can be read, its record id.
std::string DescribeRecord(const Iso8211Record& record) {
    const Iso8211Field* leading = record.GetField(1);
    if (!HasDefnAndData(leading)) return "record without a leading field";
    const std::string tag = leading->defn->tag.substr(0, 4);
    SubfieldCursor cursor(*leading);
    int32_t rcnm = 0;
    int32_t rcid = 0;
    const bool named = cursor.ReadInt(0, rcnm) && cursor.ReadInt(1, rcid);
    std::string kind;
    if (tag == "FRID") {
        kind = "feature record";
    } else if (tag == "VRID") {
        switch (rcnm) {
            case RecordKind::kIsolatedNode: kind = "isolated node record"; break;
            case RecordKind::kConnectedNode: kind = "connected node record"; break;
            case RecordKind::kEdge: kind = "edge record"; break;
            default: kind = "vector record RCNM " + std::to_string(rcnm); break;
        }
    } else {
        // Data set records are one per cell: their id says nothing more.
        return leading->defn->tag + " record";
    }
    return named ? kind + " RCID " + std::to_string(rcid) : kind;
}

}  // namespace

bool Chart::S57ReadRecord(const Iso8211Record& record) {
    if (record.GetFieldCount() < 2 || record.GetField(1)->defn == nullptr) {
        report_->LoaderLine("Chart::S57Load(): Error getting field");
        return false;
    }
    const std::string& tag = record.GetField(1)->defn->tag;
    const std::string leading = tag.substr(0, 4);
    if (leading == "DSID") return S57ReadDSIDRecord(record);
    if (leading == "DSPM") return S57ReadDSPMRecord(record);
    if (leading == "CATD" || leading == "DDDF" || leading == "DDSI") return true;
    if (leading == "FRID") {
        if (S57ReadFeatureRecord(record) != -1) return true;
        report_->LoaderLine("Chart::S57Load(): error loading feature record");
        return false;
    }
    if (leading == "VRID") {
        if (S57ReadVectorRecord(record) != -1) return true;
        report_->LoaderLine("Chart::S57Load(): error loading vector record");
        return false;
    }
    report_->LoaderLine((LineText() << "Chart::S57Load(): Unknown leading record name " << tag).str());
    return false;
}

int Chart::S57Load(const std::string& path) {
    if (!module.OpenFile(path.c_str())) {
        report_->LoaderLine((LineText() << "Chart::S57Load(): Failed loading file " << path).str());
        module.CloseFile();
        return -1;
    }
    // The chart's name as it is shown and registered: a file name may hold any bytes.
    fileName = EscapedUtf8(FileNameOf(path));

    // A record the loader cannot take costs that record only; a record the reader cannot
    // get past ends the file, and the reader has said why.
    long recordsRead = 0;
    bool readerFailed = false;
    for (;;) {
        const Iso8211Record* record = module.NextRecord();
        if (record == nullptr) {
            readerFailed = module.LastReadFailed();
            break;
        }
        ++recordsRead;
        if (!S57ReadRecord(*record)) {
            report_->LoaderLine((LineText() << "Chart::S57Load(): skipped " << DescribeRecord(*record)).str());
        }
    }
    if (readerFailed) {
        report_->LoaderLine((LineText() << "Chart::S57Load(): stopped at unreadable data record " << recordsRead + 1
                                        << " of " << path << "; the " << recordsRead << " records before it are kept")
                                .str());
        module.CloseFile();
    }
    if (!dsidLoaded) {
        report_->LoaderLine("Chart::S57Load(): DSID not loaded");
        return -1;
    }
    if (!dspmLoaded) {
        report_->LoaderLine("Chart::S57Load(): DSPM not loaded");
        return -1;
    }
    return readerFailed ? -1 : 0;
}

int Chart::S57ReadFeatureRecord(const Iso8211Record& record) {
    const Iso8211Field* frid = record.GetField(1);
    if (!HasDefnAndData(frid) || frid->defn->GetSubfieldCount() < 3) return -1;
    SubfieldCursor cursor(*frid);
    int32_t rcnm = 0;
    int32_t rcid = 0;
    int32_t prim = 0;
    cursor.ReadInt(0, rcnm);
    cursor.ReadInt(1, rcid);
    cursor.ReadInt(2, prim);
    switch (prim) {
        case Primitive::kPoint:
            if (S57LoadPointFeature(record) < 0) {
                report_->LoaderLine("Chart::S57ReadFeatureRecord(): Error loading point feature");
                return -1;
            }
            return 0;
        case Primitive::kLine:
            if (S57LoadLineFeature(record) < 0) {
                report_->LoaderLine("Chart::S57ReadFeatureRecord(): Error loading line feature");
                return -1;
            }
            return 0;
        case Primitive::kArea:
            if (S57LoadAreaFeature(record) < 0) {
                report_->LoaderLine("Chart::S57ReadFeatureRecord(): Error loading area feature");
                return -1;
            }
            return 0;
        default:
            return 0;  // features without geometry are not kept
    }
}

int Chart::S57LoadPointFeature(const Iso8211Record& record) {
    return LoadFeatureInto(records.pointFeatures, record, *report_, "Chart::S57LoadPointFeature(): Error loading");
}

int Chart::S57LoadLineFeature(const Iso8211Record& record) {
    return LoadFeatureInto(records.lineFeatures, record, *report_, "Chart::S57LoadLineFeature(): Error loading");
}

int Chart::S57LoadAreaFeature(const Iso8211Record& record) {
    return LoadFeatureInto(records.areaFeatures, record, *report_, "Chart::S57LoadAreaFeature(): Error loading");
}

int Chart::S57ReadVectorRecord(const Iso8211Record& record) {
    const Iso8211Field* vrid = record.GetField(1);
    if (!HasDefnAndData(vrid) || vrid->defn->GetSubfieldCount() < 1) return -1;
    SubfieldCursor cursor(*vrid);
    int32_t rcnm = 0;
    cursor.ReadInt(0, rcnm);
    switch (rcnm) {
        case RecordKind::kIsolatedNode:
            if (S57LoadIsolatedNodeVectorRecord(record) < 0) {
                report_->LoaderLine("Chart::S57ReadVectorRecord(): Error loading isolated node vector");
                return -1;
            }
            return 0;
        case RecordKind::kConnectedNode:
            if (S57LoadConnectedNodeVectorRecord(record) < 0) {
                report_->LoaderLine("Chart::S57ReadVectorRecord(): Error connected node vector");
                return -1;
            }
            return 0;
        case RecordKind::kEdge:
            if (S57LoadEdgeVectorRecord(record) < 0) {
                report_->LoaderLine("Chart::S57ReadVectorRecord(): Error loading edge vector");
                return -1;
            }
            return 0;
        case RecordKind::kFace:
            return 0;  // faces are not used
        default:
            report_->LoaderLine((LineText() << "Chart::S57ReadVectorRecord(): Unknown rcnm" << rcnm).str());
            return -1;
    }
}

int Chart::S57LoadIsolatedNodeVectorRecord(const Iso8211Record& record) {
    return LoadVectorInto(records.isolatedNodes, record, *report_,
                          "Chart::S57LoadIsolatedNodeVectorRecord(): Error loading");
}

int Chart::S57LoadConnectedNodeVectorRecord(const Iso8211Record& record) {
    return LoadVectorInto(records.connectedNodes, record, *report_,
                          "Chart::S57LoadConnectedNodeVectorRecord(): Error loading");
}

int Chart::S57LoadEdgeVectorRecord(const Iso8211Record& record) {
    return LoadVectorInto(records.edges, record, *report_, "Chart::S57LoadEdgeVectorRecord(): Error loading");
}

void Chart::SetupFeatures() {
    const double c = Factor(dspm.comf);
    // Here, where the base cell and its updates have given every position and before the
    // edges take their nodes' positions: an edge keeps none of a refused node.
    RefuseOffTheGlobe(records.isolatedNodes, c, "isolated node record", fileName, *report_);
    RefuseOffTheGlobe(records.connectedNodes, c, "connected node record", fileName, *report_);
    RefuseOffTheGlobe(records.edges, c, "edge record", fileName, *report_);

    for (auto& entry : records.edges) entry.second.CompleteEdge(records.connectedNodes);

    const double s = Factor(dspm.somf);
    for (auto& entry : records.edges) {
        for (Point2& point : entry.second.points) {
            point.x /= c;
            point.y /= c;
        }
    }
    for (auto& entry : records.isolatedNodes) {
        IsolatedNodeVector& node = entry.second;
        node.x /= c;
        node.y /= c;
        for (Sounding& sounding : node.soundings) {
            sounding.x /= c;
            sounding.y /= c;
            sounding.depth /= s;
        }
    }
    for (auto& entry : records.connectedNodes) {
        entry.second.x /= c;
        entry.second.y /= c;
    }
    KeepContinuousAcrossAntimeridian(records.edges, records.connectedNodes, records.isolatedNodes);
    // After the shift, so that points sit on the same side as the edges around them; once
    // here, so that nothing downstream depends on who reads a position first.
    ResolvePointPositions(records.isolatedNodes, records.connectedNodes, records.pointFeatures);
}

}  // namespace qorvel
