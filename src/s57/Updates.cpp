/*
 * Brings a loaded chart up to date by applying its update files in order, each one whole or not at
 * all. ReadUpdateFile copies a file into memory, then ApplyFile checks its sequence and runs its
 * records through FileApplier on a copy of the chart's maps, which replaces the original once no
 * record was refused. Each file must follow the edition and update number that the previous one
 * left in chart.dsid, so the order of the paths matters. The first refusal ends the run and keeps
 * what was applied before it.
 */
#include "s57/Updates.h"

#include "s57/SubfieldCursor.h"
#include "s57/UpdateFileNames.h"

#include <cpl_string.h>
#include <cpl_vsi.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace qorvel {

namespace {

// These codes serve at two levels: RUIN, the instruction on a whole record, and the instruction
// inside a list control.
constexpr int32_t kInsert = 1;
constexpr int32_t kDelete = 2;
constexpr int32_t kModify = 3;
constexpr int32_t kObjectNameCode = 116;  // OBJNAM
// Marks a feature an update deleted, until the file is known to apply whole.
constexpr int32_t kRemovedByUpdate = -1;

// An instruction on a list of pointers or coordinates: what to do (1 insert, 2 delete,
// 3 modify), from which position (counted from 1) and how many.
struct ListControl {
    // Tells a control field that was absent from one that was read as zeros. A modified record
    // changes a list only when this is set.
    bool present = false;
    int32_t instruction = 0, index = 0, count = 0;
};

// RUIN decides how the rest is taken: an insert uses the attributes and pointers as the feature's
// whole content and ignores the controls, a modify merges them into the stored feature, and a
// delete uses none of them.
struct FeatureUpdate {
    int32_t rcid = 0, prim = 0, grup = 0, objl = 0, rver = 0, ruin = 0;
    // Kept apart from the three numbers, since zeros there would not show whether a FOID came.
    bool hasFoid = false;
    int32_t agen = 0, fidn = 0, fids = 0;
    std::vector<AttributeValue> attributes;
    std::vector<AttributeValue> nationalAttributes;
    ListControl fspc, ffpc;
    std::vector<SpatialPointer> spatialPointers;
    std::vector<FeaturePointer> featurePointers;
};

// One struct for every kind of vector record; RCNM decides later which members count. Soundings
// are used for isolated nodes and pointers for edges, for example, and members that do not suit
// the kind are ignored.
struct VectorUpdate {
    int32_t rcnm = 0, rcid = 0, rver = 0, ruin = 0;
    std::vector<AttributeValue> attributes;
    ListControl vrpc, sgcc;
    std::vector<VectorPointer> pointers;
    bool hasSg2d = false;
    std::vector<Point2> points;
    // Set when the field comes, even if it holds no entries. It also makes an isolated node count
    // as a sounding node.
    bool hasSg3d = false;
    std::vector<Sounding> soundings;
};

// One data record of an update file, copied out of the reader's reused record.
struct UpdateRecord {
    // Says which of the two members below was filled; the other keeps its defaults.
    enum class Kind { Feature, Vector } kind = Kind::Feature;
    long number = 0;  // its place among the file's data records, from 1
    FeatureUpdate feature;
    VectorUpdate vector;
};

// Where an update file stands in its cell's sequence, as its DSID field says.
struct UpdateSequence {
    // Kept as text. The edition is compared character by character, so "2" and "02" differ, while
    // the update number is parsed by WholeNumber when it is checked.
    std::string edtn, updn, uadt, isdt;
};

struct UpdateFile {
    std::string name;
    // Empty until the DSID is read. ReadUpdateFile succeeds only with it set, and ApplyFile relies
    // on that when it dereferences it unchecked.
    std::optional<UpdateSequence> sequence;
    std::vector<UpdateRecord> records;
};

// An update of edition 0 withdraws its cell.
bool CancelsTheCell(const UpdateFile& file) { return file.sequence.has_value() && file.sequence->edtn == "0"; }

// Why a file cannot be applied: the record it stopped at and the reason.
struct Refusal {
    std::string record;
    std::string reason;
};

// The records an update may change, copied so that a refused file leaves the chart untouched.
struct ChartRecords {
    // The feature maps are keyed by object class and the vector maps by record id. That is why
    // FileApplier needs its own index to find a feature by RCID, but none for vectors.
    std::map<int32_t, std::vector<LineFeature>> lineFeatures;
    std::map<int32_t, std::vector<PointFeature>> pointFeatures;
    std::map<int32_t, std::vector<AreaFeature>> areaFeatures;
    std::map<int32_t, IsolatedNodeVector> isolatedNodes;
    std::map<int32_t, ConnectedNodeVector> connectedNodes;
    std::map<int32_t, EdgeVector> edges;
};

ChartRecords CopyRecords(const Chart& chart) {
    // Filled by position, so this order must stay the member order of ChartRecords. Each update
    // file that passes the sequence check pays for one such full copy.
    return {chart.lineFeatures, chart.pointFeatures, chart.areaFeatures,
            chart.isolatedNodes, chart.connectedNodes, chart.edges};
}

void MoveRecordsInto(ChartRecords&& records, Chart& chart) {
    // Moving hands over the maps without copying their entries. Nothing in here can refuse, so the
    // chart does not end up with some maps updated and others not.
    chart.lineFeatures = std::move(records.lineFeatures);
    chart.pointFeatures = std::move(records.pointFeatures);
    chart.areaFeatures = std::move(records.areaFeatures);
    chart.isolatedNodes = std::move(records.isolatedNodes);
    chart.connectedNodes = std::move(records.connectedNodes);
    chart.edges = std::move(records.edges);
}

// ---- reading an update file ----

bool ReadControl(const Iso8211Field& field, ListControl& control) {
    SubfieldCursor cursor(field);
    // Set before the reads: if one of them fails the whole file is refused, so a half-filled
    // control is not applied.
    control.present = true;
    return cursor.ReadInt(0, control.instruction) && cursor.ReadInt(1, control.index) &&
           cursor.ReadInt(2, control.count);
}

bool ReadVectorPointers(const Iso8211Field& field, std::vector<VectorPointer>& pointers) {
    SubfieldCursor cursor(field);
    const int repeats = field.CountRepeats();
    for (int r = 0; r < repeats; ++r) {
        std::string name;
        VectorPointer pointer;
        // All five subfields are read in order, since skipping one would leave the cursor short of
        // the next entry.
        if (!cursor.ReadBytes(0, name) || !cursor.ReadInt(1, pointer.ornt) || !cursor.ReadInt(2, pointer.usag) ||
            !cursor.ReadInt(3, pointer.topi) || !cursor.ReadInt(4, pointer.mask)) {
            return false;
        }
        const RecordName decoded = DecodeRecordName(name);
        pointer.rcnm = decoded.rcnm;
        pointer.rcid = decoded.rcid;
        pointers.push_back(pointer);
    }
    return true;
}

// SG2D and SG3D store YCOO before XCOO.
bool ReadPoints(const Iso8211Field& field, std::vector<Point2>& points) {
    SubfieldCursor cursor(field);
    const int repeats = field.CountRepeats();
    for (int r = 0; r < repeats; ++r) {
        int32_t ycoo = 0;
        int32_t xcoo = 0;
        if (!cursor.ReadInt(0, ycoo) || !cursor.ReadInt(1, xcoo)) return false;
        // A stored pair of 500, 300 becomes x 300 and y 500.
        points.push_back(Point2{static_cast<double>(xcoo), static_cast<double>(ycoo)});
    }
    return true;
}

// Appends to the list, so soundings spread over several SG3D fields of one record end up as one
// list in field order.
bool ReadSoundings(const Iso8211Field& field, std::vector<Sounding>& soundings) {
    SubfieldCursor cursor(field);
    const int repeats = field.CountRepeats();
    for (int r = 0; r < repeats; ++r) {
        int32_t ycoo = 0;
        int32_t xcoo = 0;
        int32_t depth = 0;
        if (!cursor.ReadInt(0, ycoo) || !cursor.ReadInt(1, xcoo) || !cursor.ReadInt(2, depth)) return false;
        soundings.push_back(Sounding{static_cast<double>(xcoo), static_cast<double>(ycoo), static_cast<double>(depth)});
    }
    return true;
}

std::string TagOf(const Iso8211Field& field) {
    // A field without a definition gives an empty tag, which matches none of the tags tested for.
    return field.defn == nullptr ? std::string() : field.defn->tag.substr(0, 4);
}

bool ReadFeatureUpdate(const Iso8211Record& record, FeatureUpdate& update) {
    // Dereferenced at once because ReadUpdateFile has already checked that field 1 exists and has
    // a definition and data.
    SubfieldCursor frid(*record.GetField(1));
    // Read to get past it: the FRID tag already says this is a feature, and an inserted one is
    // given its RCNM in ApplyFeatureTo.
    int32_t rcnm = 0;
    if (!(frid.ReadInt(0, rcnm) && frid.ReadInt(1, update.rcid) && frid.ReadInt(2, update.prim) &&
          frid.ReadInt(3, update.grup) && frid.ReadInt(4, update.objl) && frid.ReadInt(5, update.rver) &&
          frid.ReadInt(6, update.ruin))) {
        return false;
    }
    // Starts at 2 because field 1, the FRID, has been read above.
    for (int i = 2; i < record.GetFieldCount(); ++i) {
        const Iso8211Field& field = *record.GetField(i);
        // A field without definition or bytes is passed over, not treated as a failure.
        if (!HasDefnAndData(&field)) continue;
        const std::string tag = TagOf(field);
        // Stays true for a tag with no branch below, so other fields in the record are ignored and
        // do not refuse the file.
        bool read = true;
        if (tag == "FOID") {
            SubfieldCursor cursor(field);
            update.hasFoid = true;
            read = cursor.ReadInt(0, update.agen) && cursor.ReadInt(1, update.fidn) && cursor.ReadInt(2, update.fids);
        } else if (tag == "ATTF") {
            read = ReadAttributeEntries(field, update.attributes);
        } else if (tag == "NATF") {
            read = ReadNationalEntries(field, update.nationalAttributes);
        } else if (tag == "FSPC") {
            read = ReadControl(field, update.fspc);
        } else if (tag == "FSPT") {
            read = ReadSpatialPointers(field, update.spatialPointers);
        } else if (tag == "FFPC") {
            read = ReadControl(field, update.ffpc);
        } else if (tag == "FFPT") {
            read = ReadFeaturePointers(field, update.featurePointers);
        }
        if (!read) return false;
    }
    return true;
}

// Works like ReadFeatureUpdate, with VRID in the lead. Whether the fields suit the record's kind
// is not checked here; FileApplier picks the ones it uses for that RCNM.
bool ReadVectorUpdate(const Iso8211Record& record, VectorUpdate& update) {
    SubfieldCursor vrid(*record.GetField(1));
    if (!(vrid.ReadInt(0, update.rcnm) && vrid.ReadInt(1, update.rcid) && vrid.ReadInt(2, update.rver) &&
          vrid.ReadInt(3, update.ruin))) {
        return false;
    }
    for (int i = 2; i < record.GetFieldCount(); ++i) {
        const Iso8211Field& field = *record.GetField(i);
        if (!HasDefnAndData(&field)) continue;
        const std::string tag = TagOf(field);
        bool read = true;
        if (tag == "ATTV") {
            read = ReadAttributeEntries(field, update.attributes);
        } else if (tag == "VRPC") {
            read = ReadControl(field, update.vrpc);
        } else if (tag == "VRPT") {
            read = ReadVectorPointers(field, update.pointers);
        } else if (tag == "SGCC") {
            read = ReadControl(field, update.sgcc);
        } else if (tag == "SG2D") {
            update.hasSg2d = true;
            read = ReadPoints(field, update.points);
        } else if (tag == "SG3D") {
            update.hasSg3d = true;
            read = ReadSoundings(field, update.soundings);
        }
        if (!read) return false;
    }
    return true;
}

std::string RecordLabel(long number) { return "record " + std::to_string(number); }

// The edition, update number and dates of the DSID field, its first nine subfields. Nothing
// else of the record is needed: an exchange set's cancellation holds the DSID field alone.
std::optional<UpdateSequence> ReadSequence(const Iso8211Field& dsidField) {
    SubfieldCursor cursor(dsidField);
    // RCNM, RCID, EXPP, INTU and DSNM come first; they are read only to get past them.
    int32_t passedNumber = 0;
    std::string passedName;
    UpdateSequence sequence;
    // Subfields 0 to 3 overwrite one throwaway number and 4 fills a throwaway text. They cannot be
    // jumped over, because the cursor moves only by reading and a text's length is not known
    // beforehand.
    const bool read = cursor.ReadInt(0, passedNumber) && cursor.ReadInt(1, passedNumber) &&
                      cursor.ReadInt(2, passedNumber) && cursor.ReadInt(3, passedNumber) &&
                      cursor.ReadText(4, passedName) && cursor.ReadText(5, sequence.edtn) &&
                      cursor.ReadText(6, sequence.updn) && cursor.ReadText(7, sequence.uadt) &&
                      cursor.ReadText(8, sequence.isdt);
    if (!read) return std::nullopt;
    return sequence;
}

// Reads the records of an update file; a record that cannot be read refuses the whole file. A
// DSID of edition 0 ends the reading: the file cancels the cell, whatever follows it.
std::optional<Refusal> ReadUpdateFile(const std::string& path, ReportChannel& report, UpdateFile& file) {
    // Set before anything can fail, so that a refusal can still name the file.
    file.name = FileNameOf(path);
    Iso8211Module module(report);
    if (!module.OpenFile(path.c_str())) return Refusal{"the file", "it cannot be opened"};
    long number = 0;
    for (;;) {
        const Iso8211Record* record = module.NextRecord();
        // Null stands for both the end of the file and a failed read; LastReadFailed tells them
        // apart after the loop.
        if (record == nullptr) break;
        ++number;
        const Iso8211Field* leading = record->GetField(1);
        if (!HasDefnAndData(leading)) return Refusal{RecordLabel(number), "it has no leading field"};
        const std::string tag = TagOf(*leading);
        if (tag == "DSID") {
            if (file.sequence.has_value()) return Refusal{RecordLabel(number), "a second DSID"};
            file.sequence = ReadSequence(*leading);
            if (!file.sequence) return Refusal{RecordLabel(number), "the DSID cannot be read"};
            if (CancelsTheCell(file)) return std::nullopt;
        } else if (tag == "FRID" || tag == "VRID") {
            UpdateRecord update;
            update.number = number;
            const bool feature = tag == "FRID";
            update.kind = feature ? UpdateRecord::Kind::Feature : UpdateRecord::Kind::Vector;
            const bool read = feature ? ReadFeatureUpdate(*record, update.feature) : ReadVectorUpdate(*record, update.vector);
            if (!read) return Refusal{RecordLabel(number), "its fields cannot be read"};
            // File order is kept because a later record may build on an earlier one: a feature
            // inserted with version 1 can be modified by a record with version 2 in the same file.
            file.records.push_back(std::move(update));
        } else if (tag != "DSPM" && tag != "CATD" && tag != "DDDF" && tag != "DDSI") {
            // The four tags named above are known and hold nothing used here. Any other leading
            // field refuses the file, since passing over a record of unknown meaning could leave
            // the cell partly updated.
            return Refusal{RecordLabel(number), "unknown leading field " + leading->defn->tag};
        }
    }
    // number counts the records read so far, so the one that failed is the next: after 7 good
    // records the message says record 8.
    if (module.LastReadFailed()) return Refusal{RecordLabel(number + 1), "the reader cannot get past it"};
    if (!file.sequence.has_value()) return Refusal{"the file", "it has no DSID"};
    return std::nullopt;
}

// ---- applying one file ----

// A whole number of at most nine digits, or nothing.
std::optional<long> WholeNumber(const std::string& text) {
    // Nine digits reach at most 999999999, which fits a 32-bit long, so the loop needs no overflow
    // check. A sign or a blank gives nothing.
    if (text.empty() || text.size() > 9) return std::nullopt;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Changes a list as a control field says, with the entries the record supplies.
template <class T>
std::optional<std::string> ApplyListControl(std::vector<T>& list, const ListControl& control,
                                            const std::vector<T>& supplied, const char* what) {
    // Widened to 64 bits because index and count come straight from the file: two values near
    // 2147483647 would overflow an int32_t when added below.
    const int64_t size = static_cast<int64_t>(list.size());
    const int64_t index = control.index;
    const int64_t count = control.count;
    const std::string where = std::string(what) + " control (instruction " + std::to_string(control.instruction) +
                              ", index " + std::to_string(control.index) + ", count " +
                              std::to_string(control.count) + ")";
    // Tested before any iterator is formed. A count of 0 is allowed and, if the position is in
    // range, changes nothing.
    if (count < 0 || index < 1) return where + " is out of range";
    const auto at = static_cast<std::ptrdiff_t>(index - 1);
    if (control.instruction == kInsert) {
        // One past the end is a valid place to insert: in a list of 3, index 4 appends and index 5
        // is refused.
        if (index > size + 1) return where + " is past the end of " + std::to_string(size);
        // The count is stated in the control and shown again by the entries themselves; if the two
        // disagree, neither is trusted to say what was meant.
        if (static_cast<int64_t>(supplied.size()) != count) return where + " does not match the entries given";
        list.insert(list.begin() + at, supplied.begin(), supplied.end());
        return std::nullopt;
    }
    // Delete and modify need the whole range inside the list. In a list of 5, index 4 with count 2
    // ends at 3 + 2 = 5 and passes, while count 3 ends at 6 and is refused.
    if (index - 1 + count > size) return where + " is past the end of " + std::to_string(size);
    if (control.instruction == kDelete) {
        // Entries that come with a deletion are not looked at.
        list.erase(list.begin() + at, list.begin() + at + static_cast<std::ptrdiff_t>(count));
        return std::nullopt;
    }
    if (control.instruction == kModify) {
        if (static_cast<int64_t>(supplied.size()) != count) return where + " does not match the entries given";
        // Overwrites in place, so the list keeps its length; the two checks before it keep the
        // copy inside the list.
        std::copy(supplied.begin(), supplied.end(), list.begin() + at);
        return std::nullopt;
    }
    return where + " has an unknown instruction";
}

// A value made of the single delete character removes the attribute. National values keep
// the first byte of their two-byte terminator, so trailing zero bytes are not part of it.
bool IsDeletion(const std::string& value) {
    // The position of the last byte that is not zero: 7F and 7F 00 both give 0 and match, 7F 41
    // gives 1 and does not, and an empty or all-zero value gives npos.
    const size_t end = value.find_last_not_of('\0');
    return end == 0 && value[0] == '\x7f';
}

// Merges by attribute code. Updates run one after another, so a second entry for the same code
// acts on the result of the first. If the stored list holds a code twice, the first one is the one
// changed.
void ApplyAttributeUpdates(std::vector<AttributeValue>& stored, const std::vector<AttributeValue>& updates) {
    for (const AttributeValue& update : updates) {
        const auto found = std::find_if(stored.begin(), stored.end(),
                                        [&](const AttributeValue& a) { return a.code == update.code; });
        if (IsDeletion(update.value)) {
            // Deleting an attribute that is not stored is accepted and does nothing.
            if (found != stored.end()) stored.erase(found);
        } else if (found != stored.end()) {
            found->value = update.value;
        } else {
            stored.push_back(update);
        }
    }
}

// A changed record must carry the version after the stored one. Versions come from the file, so the
// sum is taken wide enough for any of them.
bool FollowsVersion(int32_t given, int32_t stored) {
    // With version 4 stored, 5 is accepted and both 4 and 6 are refused. With 2147483647 stored,
    // no version can follow.
    return static_cast<int64_t>(given) == static_cast<int64_t>(stored) + 1;
}

std::string VersionMismatch(int32_t given, int32_t stored) {
    return "RVER " + std::to_string(given) + " does not follow the stored version " + std::to_string(stored);
}

// Where a kept feature sits: its primitive's map, its class, its place in the class's list.
struct FeaturePlace {
    // A position and not a pointer, because inserting into a class's list can move its elements in
    // memory.
    int32_t prim = 0, objl = 0;
    size_t index = 0;
};

// Runs the records of one file against one ChartRecords copy. The constructor indexes the
// features, Apply is called per record in file order, and Finish comes last, since it shifts the
// list positions that the index holds. When Apply gives a reason, the changes of earlier records
// are still in the copy, so the caller must throw the copy away.
class FileApplier {
public:
    explicit FileApplier(ChartRecords& records) : records_(records) {
        // These numbers must match the cases in ApplyFeature: 1 for points, 2 for lines, 3 for
        // areas. ApplyFeatureTo compares them with the update's own primitive.
        IndexFeatures(records_.pointFeatures, 1);
        IndexFeatures(records_.lineFeatures, 2);
        IndexFeatures(records_.areaFeatures, 3);
    }

    // An empty result means the record was applied; a text is the reason it was refused.
    std::optional<std::string> Apply(const UpdateRecord& record) {
        return record.kind == UpdateRecord::Kind::Feature ? ApplyFeature(record.feature) : ApplyVector(record.vector);
    }

    // Drops the features the file deleted, once the whole file has applied.
    void Finish() {
        // The index is not rebuilt after this, so no further record may be applied through this
        // object.
        RemoveDeleted(records_.pointFeatures);
        RemoveDeleted(records_.lineFeatures);
        RemoveDeleted(records_.areaFeatures);
    }

private:
    // Builds the lookup from RCID to place, which spares each update a search through every
    // class's list.
    template <class F>
    void IndexFeatures(const std::map<int32_t, std::vector<F>>& features, int32_t prim) {
        for (const auto& entry : features) {
            for (size_t i = 0; i < entry.second.size(); ++i) {
                // A feature the base cell itself deleted is no longer there to update.
                if (entry.second[i].ruin == kDeleted) continue;
                // Plain assignment: if an RCID occurs more than once, the one indexed last is the
                // one that updates reach.
                places_[entry.second[i].rcid] = FeaturePlace{prim, entry.first, i};
            }
        }
    }

    // The remaining features keep their order. A class whose list becomes empty stays in the map.
    template <class F>
    static void RemoveDeleted(std::map<int32_t, std::vector<F>>& features) {
        for (auto& entry : features) {
            auto& list = entry.second;
            list.erase(std::remove_if(list.begin(), list.end(), [](const F& f) { return f.ruin == kRemovedByUpdate; }),
                       list.end());
        }
    }

    // The primitive selects the map and, through the template, the feature type to build.
    std::optional<std::string> ApplyFeature(const FeatureUpdate& update) {
        switch (update.prim) {
            case 1: return ApplyFeatureTo(records_.pointFeatures, update);
            case 2: return ApplyFeatureTo(records_.lineFeatures, update);
            case 3: return ApplyFeatureTo(records_.areaFeatures, update);
            default: return std::nullopt;  // features without geometry are not kept
        }
    }

    // Inserts, deletes or modifies one feature. Each refusal returns before the stored lists are
    // touched: an insert is checked first, and a modify works on a copy that replaces the stored
    // feature at the end.
    template <class F>
    std::optional<std::string> ApplyFeatureTo(std::map<int32_t, std::vector<F>>& features, const FeatureUpdate& update) {
        const auto place = places_.find(update.rcid);
        if (update.ruin == kInsert) {
            // The index spans all three primitives, so an RCID used by a point cannot be inserted
            // again as an area. A feature deleted earlier in this file has left the index, and its
            // RCID may be used again.
            if (place != places_.end()) return std::string("it inserts a feature that exists already");
            F feature;
            feature.rcnm = 100;
            feature.rcid = update.rcid;
            feature.prim = update.prim;
            feature.grup = update.grup;
            feature.objl = update.objl;
            // Any starting version is accepted; the next change to this feature must carry this
            // number plus 1.
            feature.rver = update.rver;
            feature.ruin = update.ruin;
            feature.agen = update.agen;
            feature.fidn = update.fidn;
            feature.fids = update.fids;
            // An inserted feature takes its fields as a base cell's feature does.
            feature.attributes = update.attributes;
            feature.nationalAttributes = update.nationalAttributes;
            feature.spatialPointers = update.spatialPointers;
            feature.featurePointers = update.featurePointers;
            // Comes after the attributes and pointers are set, because it derives values from
            // them.
            Refresh(feature);
            // Creates the class's list when this is its first feature.
            std::vector<F>& list = features[update.objl];
            list.push_back(std::move(feature));
            // Indexed at once, so that later records of the same file can find and change it.
            places_[update.rcid] = FeaturePlace{update.prim, update.objl, list.size() - 1};
            return std::nullopt;
        }
        if (update.ruin != kDelete && update.ruin != kModify) {
            return "unknown instruction RUIN " + std::to_string(update.ruin);
        }
        // A feature deleted earlier in this file also ends here. Comparing the primitive matters
        // because the place's class and index are valid only in the map it was indexed from.
        if (place == places_.end() || place->second.prim != update.prim) {
            return std::string("the feature it changes is not in the cell");
        }
        // Found by the indexed class, not by update.objl. A modify leaves the class, group and
        // FOID numbers as they are stored.
        F& stored = features[place->second.objl][place->second.index];
        if (!FollowsVersion(update.rver, stored.rver)) return VersionMismatch(update.rver, stored.rver);
        if (update.ruin == kDelete) {
            // Marked, not erased: erasing the feature at index 2 would move the one at 3 into its
            // place, and the index would then point at the wrong features.
            stored.ruin = kRemovedByUpdate;
            // From here on later records no longer see the feature, although it stays in the list
            // until Finish.
            places_.erase(place);
            return std::nullopt;
        }
        // A copy, so that a refused list control cannot leave the stored feature with new
        // attributes and old pointers.
        F changed = stored;
        changed.rver = update.rver;
        ApplyAttributeUpdates(changed.attributes, update.attributes);
        ApplyAttributeUpdates(changed.nationalAttributes, update.nationalAttributes);
        // The control field decides, not the entries: pointers given without it leave the stored
        // list alone.
        if (update.fspc.present) {
            auto refused = ApplyListControl(changed.spatialPointers, update.fspc, update.spatialPointers, "FSPC");
            if (refused) return refused;
        }
        if (update.ffpc.present) {
            auto refused = ApplyListControl(changed.featurePointers, update.ffpc, update.featurePointers, "FFPC");
            if (refused) return refused;
        }
        Refresh(changed);
        stored = std::move(changed);
        return std::nullopt;
    }

    // The values a feature derives from its attributes and pointers.
    static void Refresh(Feature& feature) {
        // Cleared first, so that a feature whose OBJNAM was deleted does not keep its old name.
        feature.objectName.clear();
        for (const AttributeValue& attribute : feature.attributes) {
            // No early exit: if the code occurs more than once, the last value stands.
            if (attribute.code == kObjectNameCode) feature.objectName = attribute.value;
        }
        // Rebuilt from the start, one id per pointer in the same order, since a list control may
        // have changed any position.
        feature.spatialIds.clear();
        for (const SpatialPointer& pointer : feature.spatialPointers) feature.spatialIds.push_back(pointer.rcid);
    }

    // RCNM selects the map and the vector type. An unknown RCNM refuses the file, whereas a
    // feature with an unknown primitive is passed over.
    std::optional<std::string> ApplyVector(const VectorUpdate& update) {
        switch (update.rcnm) {
            case 110: return ApplyVectorTo(records_.isolatedNodes, update);
            case 120: return ApplyVectorTo(records_.connectedNodes, update);
            case 130: return ApplyVectorTo(records_.edges, update);
            case 140: return std::nullopt;  // faces are not used
            default: return "unknown vector record RCNM " + std::to_string(update.rcnm);
        }
    }

    // Follows the same steps as ApplyFeatureTo, but on a map keyed by RCID. Erasing from a map
    // leaves its other entries in place, so a deletion takes effect at once and needs no mark.
    template <class V>
    std::optional<std::string> ApplyVectorTo(std::map<int32_t, V>& vectors, const VectorUpdate& update) {
        const auto found = vectors.find(update.rcid);
        if (update.ruin == kInsert) {
            if (found != vectors.end()) return std::string("it inserts a vector record that exists already");
            V vector;
            vector.rcnm = update.rcnm;
            vector.rcid = update.rcid;
            vector.ruin = update.ruin;
            // A template for inserting at position 1; the count of 0 is replaced in ControlFor by
            // the number of entries supplied.
            const ListControl whole{true, kInsert, 1, 0};
            // The record enters the map only after this succeeds, so a refused insert adds
            // nothing.
            auto refused = Change(vector, update, whole);
            if (refused) return refused;
            vector.rver = update.rver;
            vectors.emplace(update.rcid, std::move(vector));
            return std::nullopt;
        }
        if (update.ruin != kDelete && update.ruin != kModify) {
            return "unknown instruction RUIN " + std::to_string(update.ruin);
        }
        if (found == vectors.end()) return std::string("the vector record it changes is not in the cell");
        if (!FollowsVersion(update.rver, found->second.rver)) return VersionMismatch(update.rver, found->second.rver);
        if (update.ruin == kDelete) {
            vectors.erase(found);
            return std::nullopt;
        }
        V changed = found->second;
        changed.rver = update.rver;
        // Without an insert-all control, the lists change only as the record's own control fields
        // say.
        auto refused = Change(changed, update, std::nullopt);
        if (refused) return refused;
        found->second = std::move(changed);
        return std::nullopt;
    }

    // An inserted record takes every entry given, as if inserted at the start of empty lists.
    static ListControl ControlFor(const ListControl& given, const std::optional<ListControl>& insertAll,
                                  size_t supplied) {
        // A modify uses the file's control as given. For an insert with 3 points, the result is
        // insert, index 1, count 3, which ApplyListControl accepts on an empty list.
        if (!insertAll) return given;
        ListControl control = *insertAll;
        // Capped before the cast, so a huge number of entries cannot turn into a negative count.
        control.count = static_cast<int32_t>(std::min<size_t>(supplied, INT32_MAX));
        return control;
    }

    // Whether a record changes a list: an inserted record when it gives entries, a modified
    // one when it carries the list's control field (a deletion gives no entries).
    static bool Changes(const std::optional<ListControl>& insertAll, bool given, const ListControl& control) {
        return insertAll ? given : control.present;
    }

    // Change has one overload per vector type, and ApplyVectorTo picks it by the type of the map.
    // Each merges the attributes first and then applies list controls to the coordinates or
    // pointers that type holds.
    static std::optional<std::string> Change(IsolatedNodeVector& node, const VectorUpdate& update,
                                             const std::optional<ListControl>& insertAll) {
        ApplyAttributeUpdates(node.attributes, update.attributes);
        // A sounding node's coordinates are its soundings; any other node has one position.
        if (update.hasSg3d || !node.soundings.empty()) {
            // Returns without falling through to ChangePosition, so any SG2D given for a sounding
            // node is not used.
            if (!Changes(insertAll, update.hasSg3d, update.sgcc)) return std::nullopt;
            return ApplyListControl(node.soundings, ControlFor(update.sgcc, insertAll, update.soundings.size()),
                                    update.soundings, "SGCC");
        }
        return ChangePosition(node, update, insertAll);
    }

    static std::optional<std::string> Change(ConnectedNodeVector& node, const VectorUpdate& update,
                                             const std::optional<ListControl>& insertAll) {
        ApplyAttributeUpdates(node.attributes, update.attributes);
        return ChangePosition(node, update, insertAll);
    }

    // A node's position is a list of at most one coordinate.
    template <class Node>
    static std::optional<std::string> ChangePosition(Node& node, const VectorUpdate& update,
                                                     const std::optional<ListControl>& insertAll) {
        if (!Changes(insertAll, update.hasSg2d, update.sgcc)) return std::nullopt;
        std::vector<Point2> position;
        // For a modify, the stored position becomes the list's only entry. Modifying index 1 with
        // count 1 replaces it, deleting it leaves the list empty, and inserting beside it makes
        // two, which is refused below.
        if (!insertAll) position.push_back(Point2{node.x, node.y});
        auto refused =
            ApplyListControl(position, ControlFor(update.sgcc, insertAll, update.points.size()), update.points, "SGCC");
        if (refused) return refused;
        if (position.size() > 1) return std::string("a node given more than one position");
        // An empty list is stored as 0, 0, because the node has no separate mark for a missing
        // position.
        node.x = position.empty() ? 0.0 : position[0].x;
        node.y = position.empty() ? 0.0 : position[0].y;
        return std::nullopt;
    }

    static std::optional<std::string> Change(EdgeVector& edge, const VectorUpdate& update,
                                             const std::optional<ListControl>& insertAll) {
        ApplyAttributeUpdates(edge.attributes, update.attributes);
        // Pointers and points are tested separately, so a record may change either list, both or
        // neither.
        if (Changes(insertAll, !update.pointers.empty(), update.vrpc)) {
            auto refused = ApplyListControl(edge.pointers, ControlFor(update.vrpc, insertAll, update.pointers.size()),
                                            update.pointers, "VRPC");
            if (refused) return refused;
            // Both ends are worked out again from the whole changed list, with -1 where no pointer
            // supplies one. Otherwise an end whose pointer was deleted would keep its old node.
            edge.startNode = -1;
            edge.endNode = -1;
            for (const VectorPointer& pointer : edge.pointers) {
                // TOPI 1 gives the start node and 2 the end node; if either is repeated, the later
                // pointer wins. Any other value refuses the file, even when it was in the stored
                // list before this update.
                if (pointer.topi == 1) {
                    edge.startNode = pointer.rcid;
                } else if (pointer.topi == 2) {
                    edge.endNode = pointer.rcid;
                } else {
                    return "bad TOPI " + std::to_string(pointer.topi);
                }
            }
        }
        if (Changes(insertAll, update.hasSg2d, update.sgcc)) {
            auto refused = ApplyListControl(edge.points, ControlFor(update.sgcc, insertAll, update.points.size()),
                                            update.points, "SGCC");
            if (refused) return refused;
        }
        return std::nullopt;
    }

    // Held by reference: ApplyFile owns the copy, which must outlive this object.
    ChartRecords& records_;
    // RCID to place for the features that can still be updated. Each insert and delete must keep
    // it in step with the lists.
    std::map<int32_t, FeaturePlace> places_;
};

// Names a record for the report, for example "record 12 (edge record RCID 345)". Face records fall
// under the general "vector record".
std::string DescribeUpdate(const UpdateRecord& record) {
    std::string kind;
    int32_t rcid = 0;
    if (record.kind == UpdateRecord::Kind::Feature) {
        kind = "feature record";
        rcid = record.feature.rcid;
    } else {
        rcid = record.vector.rcid;
        switch (record.vector.rcnm) {
            case 110: kind = "isolated node record"; break;
            case 120: kind = "connected node record"; break;
            case 130: kind = "edge record"; break;
            default: kind = "vector record"; break;
        }
    }
    return RecordLabel(record.number) + " (" + kind + " RCID " + std::to_string(rcid) + ")";
}

// The edition and update number a file must carry to follow the chart.
std::optional<Refusal> CheckSequence(const DSID& chartDsid, const UpdateSequence& update) {
    if (update.edtn != chartDsid.edtn) {
        return Refusal{"the DSID", "edition " + update.edtn + " is not the cell's edition " + chartDsid.edtn};
    }
    // Compared as numbers, so "03" is followed by "4". If either text is empty or not a number,
    // the file is refused.
    const std::optional<long> current = WholeNumber(chartDsid.updn);
    const std::optional<long> next = WholeNumber(update.updn);
    if (!current || !next || *next != *current + 1) {
        return Refusal{"the DSID", "update number " + update.updn + " does not follow " + chartDsid.updn};
    }
    return std::nullopt;
}

// A feature inserted without FOID cannot be told apart from the others. A base cell leaves such
// a feature out and loads the rest; an update leaves out that record and applies the rest of
// its file. Features without geometry are not kept, so nothing is said of those.
bool InsertsAFeatureWithoutFoid(const UpdateRecord& record) {
    const FeatureUpdate& feature = record.feature;
    return record.kind == UpdateRecord::Kind::Feature && feature.ruin == kInsert && !feature.hasFoid &&
           feature.prim >= 1 && feature.prim <= 3;
}

// Applies one read file to a copy of the chart's records; the chart changes only when all applies.
// `skipped` receives the line of each record left out, to be said once the file has applied.
std::optional<Refusal> ApplyFile(Chart& chart, const UpdateFile& file, std::vector<std::string>& skipped) {
    // Checked before the copy is made, so a file out of sequence costs no copying.
    if (auto refused = CheckSequence(chart.dsid, *file.sequence)) return refused;
    ChartRecords records = CopyRecords(chart);
    FileApplier applier(records);
    for (const UpdateRecord& record : file.records) {
        // Decided before Apply, so the skipped feature does not enter the index, and a later
        // record that changes it finds nothing.
        if (InsertsAFeatureWithoutFoid(record)) {
            skipped.push_back("Updates: " + file.name + ": " + DescribeUpdate(record) +
                              " skipped: it inserts a feature without FOID");
            continue;
        }
        if (auto reason = applier.Apply(record)) return Refusal{DescribeUpdate(record), *reason};
    }
    // Must run before the records are moved out: the applier works on them by reference, and
    // features marked as deleted must not reach the chart.
    applier.Finish();
    MoveRecordsInto(std::move(records), chart);
    // Advanced only once the file has applied, because the next file's CheckSequence compares
    // against these values.
    chart.dsid.edtn = file.sequence->edtn;
    chart.dsid.updn = file.sequence->updn;
    chart.dsid.uadt = file.sequence->uadt;
    chart.dsid.isdt = file.sequence->isdt;
    return std::nullopt;
}

std::string Stopped(const std::string& fileName, const Refusal& refusal, size_t later) {
    return "Updates: " + fileName + " not applied, nor the " + std::to_string(later) +
           " update file(s) after it: " + refusal.record + ": " + refusal.reason;
}

// The names in a folder, read once: a batch lists the updates of many cells.
std::set<std::string> FolderNames(const std::string& folder) {
    std::set<std::string> names;
    // The caller owns this list and frees it with CSLDestroy. For a folder that cannot be read it
    // is null, the loop is passed over and the set stays empty.
    char** list = VSIReadDir(folder.empty() ? "." : folder.c_str());
    for (char** item = list; item != nullptr && *item != nullptr; ++item) names.insert(*item);
    CSLDestroy(list);
    return names;
}

}  // namespace

// Collects the run of updates from 001 up to the first gap. With 001, 002 and 004 present, paths
// holds the first two and missing names the .003 file; 004 is not returned.
UpdateFiles ListUpdateFiles(const std::string& basePath) {
    UpdateFiles files;
    const size_t slash = basePath.find_last_of("/\\");
    // Keeps the slash, so that folder and name can simply be joined; a bare file name gives an
    // empty folder.
    const std::string folder = slash == std::string::npos ? std::string() : basePath.substr(0, slash + 1);
    const std::string name = FileNameOf(basePath);
    const std::set<std::string> names = FolderNames(folder);
    int number = 1;
    for (; number <= kHighestUpdateNumber && names.count(UpdateFilePath(name, number)) != 0; ++number) {
        files.paths.push_back(folder + UpdateFilePath(name, number));
    }
    // number is now the first one absent. A file found beyond it proves a gap; if there is none,
    // the run has simply ended and missing stays empty. After a full run number is 1000 and this
    // loop does not start.
    for (int later = number + 1; later <= kHighestUpdateNumber; ++later) {
        if (names.count(UpdateFilePath(name, later)) != 0) {
            files.missing = UpdateFilePath(name, number);
            break;
        }
    }
    return files;
}

// Applies the files in the order given and stops at the first that is refused or cancels the cell.
// The files before it stay applied and are listed in result.applied.
UpdateResult ApplyUpdates(Chart& chart, const std::vector<std::string>& paths, ReportChannel& report) {
    UpdateResult result;
    for (size_t i = 0; i < paths.size(); ++i) {
        // How many files are left behind if this one stops the run: with 3 paths and i at 0, it is
        // 2.
        const size_t later = paths.size() - i - 1;
        UpdateFile file;
        std::optional<Refusal> refused = ReadUpdateFile(paths[i], report, file);
        // Tested before ApplyFile, whose sequence check would treat edition 0 as a mismatch with
        // the cell's own edition. The chart's records are left as they are; the flag tells the
        // caller of the cancellation.
        if (!refused && CancelsTheCell(file)) {
            result.cancelled = true;
            result.applied.push_back(file.name);
            result.stopReason = file.name + " cancels the cell";
            report.LoaderLine("Updates: " + result.stopReason + " (edition 0); the " + std::to_string(later) +
                              " update file(s) after it are not applied");
            return result;
        }
        std::vector<std::string> skipped;
        if (!refused) refused = ApplyFile(chart, file, skipped);
        if (refused) {
            result.stopReason = Stopped(file.name, *refused, later);
            report.LoaderLine(result.stopReason);
            return result;
        }
        for (const std::string& line : skipped) report.LoaderLine(line);
        result.applied.push_back(file.name);
    }
    return result;
}

UpdateResult ApplyUpdatesBeside(Chart& chart, const std::string& basePath, ReportChannel& report) {
    const UpdateFiles files = ListUpdateFiles(basePath);
    UpdateResult result = ApplyUpdates(chart, files.paths, report);
    // The gap is reported only if everything before it was applied; otherwise the earlier stop is
    // the reason that counts and is left in place.
    if (result.stopReason.empty() && !result.cancelled && !files.missing.empty()) {
        result.stopReason = "Updates: update file " + files.missing + " is missing; the updates after it are not applied";
        report.LoaderLine(result.stopReason);
    }
    return result;
}

}  // namespace qorvel
