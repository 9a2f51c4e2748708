// A small ISO 8211 writer for test fixtures: builds the bytes of S-57 cells, good or
// deliberately broken, so that no fixture is stored as an opaque blob.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace qorvel::testing {

constexpr char FT = 0x1e;
constexpr char UT = 0x1f;

struct FieldDescription {
    std::string tag;
    std::string arrayDescriptor;  // "" for an elementary field
    std::string formatControls;
    std::string fieldName = "field";
};

// Values of one field instance, appended subfield by subfield.
class FieldBytes {
public:
    FieldBytes& Text(const std::string& text) {
        bytes_ += text;
        bytes_ += UT;
        return *this;
    }
    FieldBytes& Raw(const std::string& raw) {
        bytes_ += raw;
        return *this;
    }
    FieldBytes& U8(uint32_t v) { return Le(v, 1); }
    FieldBytes& U16(uint32_t v) { return Le(v, 2); }
    FieldBytes& U32(uint32_t v) { return Le(v, 4); }
    FieldBytes& I32(int32_t v) { return Le(static_cast<uint32_t>(v), 4); }
    FieldBytes& Name(int rcnm, int32_t rcid) { return U8(static_cast<uint32_t>(rcnm)).I32(rcid); }
    std::string Done() const { return bytes_ + FT; }
    const std::string& Open() const { return bytes_; }

private:
    FieldBytes& Le(uint32_t v, int width) {
        for (int i = 0; i < width; ++i) bytes_ += static_cast<char>((v >> (8 * i)) & 0xff);
        return *this;
    }
    std::string bytes_;
};

inline std::string Digits(long value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*ld", width, value);
    return buffer;
}

// Leader + directory + field area; `leader` gets the first 24 bytes' fixed parts.
inline std::string AssembleRecord(const std::vector<std::pair<std::string, std::string>>& fields, bool descriptive,
                                  char leaderId = 'D') {
    std::string directory;
    std::string area;
    for (const auto& [tag, bytes] : fields) {
        directory += tag + Digits(static_cast<long>(bytes.size()), 5) + Digits(static_cast<long>(area.size()), 5);
        area += bytes;
    }
    directory += FT;
    const long fieldAreaStart = 24 + static_cast<long>(directory.size());
    const long length = fieldAreaStart + static_cast<long>(area.size());
    std::string leader = Digits(length, 5);
    if (descriptive) {
        leader += "3LE1 09" + Digits(fieldAreaStart, 5) + " ! 5504";
    } else {
        leader += std::string(" ") + leaderId + "     " + Digits(fieldAreaStart, 5) + "   5504";
    }
    return leader + directory + area;
}

inline std::string DescriptiveRecord(const std::vector<FieldDescription>& descriptions) {
    std::vector<std::pair<std::string, std::string>> fields;
    fields.emplace_back("0000", std::string("0000;&   ") + "cell" + FT);
    for (const FieldDescription& d : descriptions) {
        std::string text;
        if (d.arrayDescriptor.empty()) {
            text = "0100;&   " + d.fieldName + FT;
        } else {
            const char* controls = d.arrayDescriptor[0] == '*' ? "2600;&   " : "1600;&   ";
            text = controls + d.fieldName + UT + d.arrayDescriptor + UT + d.formatControls + FT;
        }
        fields.emplace_back(d.tag, text);
    }
    return AssembleRecord(fields, true);
}

// The field descriptions of an S-57 cell in the binary implementation.
inline std::vector<FieldDescription> S57Descriptions() {
    return {
        {"0001", "", ""},
        {"DSID", "RCNM!RCID!EXPP!INTU!DSNM!EDTN!UPDN!UADT!ISDT!STED!PRSP!PSDN!PRED!PROF!AGEN!COMT",
         "(b11,b14,2b11,3A,2A(8),R(4),b11,2A,b11,b12,A)"},
        {"DSSI", "DSTR!AALL!NALL!NOMR!NOCR!NOGR!NOLR!NOIN!NOCN!NOED!NOFA", "(3b11,8b14)"},
        {"DSPM", "RCNM!RCID!HDAT!VDAT!SDAT!CSCL!DUNI!HUNI!PUNI!COUN!COMF!SOMF!COMT",
         "(b11,b14,3b11,b14,4b11,2b14,A)"},
        {"VRID", "RCNM!RCID!RVER!RUIN", "(b11,b14,b12,b11)"},
        {"ATTV", "*ATTL!ATVL", "(b12,A)"},
        {"VRPT", "*NAME!ORNT!USAG!TOPI!MASK", "(B(40),4b11)"},
        {"SG2D", "*YCOO!XCOO", "(2b24)"},
        {"SG3D", "*YCOO!XCOO!VE3D", "(3b24)"},
        {"FRID", "RCNM!RCID!PRIM!GRUP!OBJL!RVER!RUIN", "(b11,b14,2b11,2b12,b11)"},
        {"FOID", "AGEN!FIDN!FIDS", "(b12,b14,b12)"},
        {"ATTF", "*ATTL!ATVL", "(b12,A)"},
        {"NATF", "*ATTL!ATVL", "(b12,A)"},
        {"FFPT", "*LNAM!RIND!COMT", "(B(64),b11,A)"},
        {"FSPT", "*NAME!ORNT!USAG!MASK", "(B(40),3b11)"},
        {"FSPC", "FSUI!FSIX!NSPT", "(b11,2b12)"},
    };
}

// The descriptions of an update file: a cell's, and the control fields that say how pointer
// and coordinate lists change.
inline std::vector<FieldDescription> UpdateDescriptions() {
    std::vector<FieldDescription> descriptions = S57Descriptions();
    descriptions.push_back({"FFPC", "FFUI!FFIX!NFPT", "(b11,2b12)"});
    descriptions.push_back({"VRPC", "VPUI!VPIX!NVPT", "(b11,2b12)"});
    descriptions.push_back({"SGCC", "CCUI!CCIX!CCNC", "(b11,2b12)"});
    return descriptions;
}

struct Attribute {
    int code;
    std::string value;
};

struct SpatialRef {
    int rcnm;
    int32_t rcid;
    int ornt = 1;
    int usag = 1;
    int mask = 255;
};

struct FeatureSpec {
    int32_t rcid;
    int prim;
    int objl;
    int ruin = 1;
    std::vector<Attribute> attributes;
    std::vector<SpatialRef> pointers;
    std::vector<Attribute> national;  // values given as raw bytes, terminator included
};

struct Coordinate {
    int32_t y, x;
};

// The lexical levels a DSSI declares: of ATTF and ATTV values (AALL) and of NATF values (NALL).
struct LexicalLevels {
    int aall = 1;
    int nall = 2;
};

// Builds a cell record by record; each call appends one data record.
class CellBuilder {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    CellBuilder() : ddr_(DescriptiveRecord(S57Descriptions())) {}
    // A cell whose field descriptions differ from the usual ones, as a broken cell's may.
    explicit CellBuilder(const std::vector<FieldDescription>& descriptions) : ddr_(DescriptiveRecord(descriptions)) {}

    CellBuilder& Record(Fields fields) {
        fields.insert(fields.begin(), {"0001", FieldBytes().U16(++recordCount_).Done()});
        records_ += AssembleRecord(fields, false);
        return *this;
    }

    // The data set identification of edition edtn, update updn (texts as the cell holds them),
    // declaring the lexical levels of its texts, for the usage band intu (0 where a cell gives none).
    CellBuilder& Dsid(const std::string& name = "TEST0001.000", const std::string& edtn = "1",
                      const std::string& updn = "0", LexicalLevels levels = {}, int intu = 2) {
        return Record({{"DSID", FieldBytes()
                                    .U8(10).U32(1).U8(1).U8(static_cast<uint32_t>(intu))
                                    .Text(name).Text(edtn).Text(updn).Raw("20260101").Raw("20260101")
                                    .Raw("03.1").U8(1).Text("").Text("").U8(1).U16(550).Text("")
                                    .Done()},
                       {"DSSI", FieldBytes().U8(2).U8(static_cast<uint32_t>(levels.aall))
                                    .U8(static_cast<uint32_t>(levels.nall))
                                    .U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0)
                                    .Done()}});
    }

    // The DSID of an update file: its edition and update number.
    CellBuilder& UpdateDsid(const std::string& name, const std::string& edtn, const std::string& updn) {
        return Record({{"DSID", UpdateDsidField(name, edtn, updn, "20260201")},
                       {"DSSI", FieldBytes().U8(2).U8(1).U8(2).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0)
                                    .Done()}});
    }

    // The DSID field of an update alone, without DSSI, as exchange sets write a cancellation:
    // there the issue date of the update (UADT) is blank.
    CellBuilder& DsidFieldAlone(const std::string& name, const std::string& edtn, const std::string& updn,
                                const std::string& uadt = "        ") {
        return Record({{"DSID", UpdateDsidField(name, edtn, updn, uadt)}});
    }

    // An update's DSID field; uadt is the eight characters of the update's issue date.
    static std::string UpdateDsidField(const std::string& name, const std::string& edtn, const std::string& updn,
                                       const std::string& uadt) {
        return FieldBytes()
            .U8(10).U32(1).U8(2).U8(2)
            .Text(name).Text(edtn).Text(updn).Raw(uadt).Raw("20260115")
            .Raw("03.1").U8(1).Text("").Text("").U8(1).U16(550).Text("")
            .Done();
    }

    // A control field of an update: instruction (1 insert, 2 delete, 3 modify), index, count.
    static std::string Control(int instruction, int index, int count) {
        return FieldBytes()
            .U8(static_cast<uint32_t>(instruction)).U16(static_cast<uint32_t>(index)).U16(static_cast<uint32_t>(count))
            .Done();
    }

    static std::string VersionedVrid(int rcnm, int32_t rcid, int rver, int ruin) {
        return FieldBytes()
            .U8(static_cast<uint32_t>(rcnm)).I32(rcid).U16(static_cast<uint32_t>(rver)).U8(static_cast<uint32_t>(ruin))
            .Done();
    }

    static std::string VersionedFrid(int32_t rcid, int prim, int objl, int rver, int ruin) {
        return FieldBytes()
            .U8(100).I32(rcid).U8(static_cast<uint32_t>(prim)).U8(2)
            .U16(static_cast<uint32_t>(objl)).U16(static_cast<uint32_t>(rver)).U8(static_cast<uint32_t>(ruin))
            .Done();
    }

    static std::string Attf(const std::vector<Attribute>& attributes) {
        FieldBytes attf;
        for (const Attribute& a : attributes) attf.U16(static_cast<uint32_t>(a.code)).Text(a.value);
        return attf.Done();
    }

    static std::string Fspt(const std::vector<SpatialRef>& pointers) {
        FieldBytes fspt;
        for (const SpatialRef& p : pointers) {
            fspt.Name(p.rcnm, p.rcid)
                .U8(static_cast<uint32_t>(p.ornt)).U8(static_cast<uint32_t>(p.usag)).U8(static_cast<uint32_t>(p.mask));
        }
        return fspt.Done();
    }

    CellBuilder& Dspm(int32_t comf = 10000000, int32_t somf = 10, int32_t cscl = 22000) {
        return Record({{"DSPM", FieldBytes()
                                    .U8(20).U32(1).U8(2).U8(17).U8(23).U32(static_cast<uint32_t>(cscl))
                                    .U8(1).U8(1).U8(1).U8(1).U32(static_cast<uint32_t>(comf))
                                    .U32(static_cast<uint32_t>(somf)).Text("")
                                    .Done()}});
    }

    static std::string Vrid(int rcnm, int32_t rcid, int ruin = 1) {
        return FieldBytes().U8(static_cast<uint32_t>(rcnm)).I32(rcid).U16(1).U8(static_cast<uint32_t>(ruin)).Done();
    }

    static std::string Sg2d(const std::vector<Coordinate>& points) {
        FieldBytes bytes;
        for (const Coordinate& p : points) bytes.I32(p.y).I32(p.x);
        return bytes.Done();
    }

    CellBuilder& IsolatedNode(int32_t rcid, Coordinate position) {
        return Record({{"VRID", Vrid(110, rcid)}, {"SG2D", Sg2d({position})}});
    }

    CellBuilder& SoundingNode(int32_t rcid, const std::vector<std::pair<Coordinate, int32_t>>& soundings) {
        FieldBytes bytes;
        for (const auto& [p, depth] : soundings) bytes.I32(p.y).I32(p.x).I32(depth);
        return Record({{"VRID", Vrid(110, rcid)}, {"SG3D", bytes.Done()}});
    }

    CellBuilder& ConnectedNode(int32_t rcid, Coordinate position) {
        return Record({{"VRID", Vrid(120, rcid)}, {"SG2D", Sg2d({position})}});
    }

    static std::string Vrpt(int32_t startNode, int32_t endNode) {
        return FieldBytes()
            .Name(120, startNode).U8(255).U8(255).U8(1).U8(255)
            .Name(120, endNode).U8(255).U8(255).U8(2).U8(255)
            .Done();
    }

    CellBuilder& Edge(int32_t rcid, int32_t startNode, int32_t endNode, const std::vector<Coordinate>& points,
                      int ruin = 1) {
        Fields fields = {{"VRID", Vrid(130, rcid, ruin)}, {"VRPT", Vrpt(startNode, endNode)}};
        if (!points.empty()) fields.emplace_back("SG2D", Sg2d(points));
        return Record(fields);
    }

    static std::string Frid(const FeatureSpec& f) {
        return FieldBytes()
            .U8(100).I32(f.rcid).U8(static_cast<uint32_t>(f.prim)).U8(2)
            .U16(static_cast<uint32_t>(f.objl)).U16(1).U8(static_cast<uint32_t>(f.ruin))
            .Done();
    }

    CellBuilder& Feature(const FeatureSpec& f) {
        Fields fields = {{"FRID", Frid(f)}, {"FOID", FieldBytes().U16(550).U32(static_cast<uint32_t>(f.rcid)).U16(1).Done()}};
        if (!f.attributes.empty()) {
            FieldBytes attf;
            for (const Attribute& a : f.attributes) attf.U16(static_cast<uint32_t>(a.code)).Text(a.value);
            fields.emplace_back("ATTF", attf.Done());
        }
        if (!f.national.empty()) {
            FieldBytes natf;
            for (const Attribute& a : f.national) natf.U16(static_cast<uint32_t>(a.code)).Raw(a.value);
            // A field of two-byte characters ends with a two-byte field terminator too.
            const bool wide = f.national.back().value.size() >= 2 && f.national.back().value.back() == '\0';
            fields.emplace_back("NATF", natf.Open() + FT + (wide ? std::string(1, '\0') : std::string()));
        }
        if (!f.pointers.empty()) fields.emplace_back("FSPT", Fspt(f.pointers));
        return Record(fields);
    }

    std::string Bytes() const { return ddr_ + records_; }

private:
    std::string ddr_;
    std::string records_;
    uint32_t recordCount_ = 0;
};

// A square of four edges (11 to 14) between four connected nodes (1 to 4), and an isolated
// node (21) inside it, near 42.3N 70.9W at COMF 10^7.
inline CellBuilder& SquareFrame(CellBuilder& cell) {
    return cell.ConnectedNode(1, {423000000, -709000000})
        .ConnectedNode(2, {423000000, -708000000})
        .ConnectedNode(3, {424000000, -708000000})
        .ConnectedNode(4, {424000000, -709000000})
        .Edge(11, 1, 2, {{423000000, -708500000}})
        .Edge(12, 2, 3, {})
        .Edge(13, 3, 4, {})
        .Edge(14, 4, 1, {})
        .IsolatedNode(21, {423500000, -708500000});
}

// A cell of three connected nodes and the three edges of the triangle between them, near
// 42.3N 70.9W at COMF 10^7; its areas point at edges 11, 12 and 13. Edition edtn, update updn,
// usage band intu.
inline CellBuilder TriangleCell(const std::string& edtn = "1", const std::string& updn = "0", int intu = 2) {
    CellBuilder cell;
    cell.Dsid("TEST0001.000", edtn, updn, {}, intu).Dspm()
        .ConnectedNode(1, {423000000, -709000000})
        .ConnectedNode(2, {423000000, -708000000})
        .ConnectedNode(3, {424000000, -708000000})
        .Edge(11, 1, 2, {})
        .Edge(12, 2, 3, {})
        .Edge(13, 3, 1, {});
    return cell;
}

// A small, complete cell: a depth area framed by four edges, a buoy, a sounding group
// and a coastline, at COMF 10^7 and SOMF 10 near 42.3N 70.9W.
inline std::string SampleCellBytes() {
    CellBuilder cell;
    SquareFrame(cell.Dsid().Dspm())
        .SoundingNode(22, {{{423100000, -708100000}, 125}, {{423200000, -708200000}, 37}})
        .Feature({101, 3, 42, 1, {{87, "0"}, {88, "10"}}, {{130, 11}, {130, 12}, {130, 13}, {130, 14}}, {}})
        .Feature({102, 1, 17, 1, {{116, "Buoy A"}, {4, "2"}}, {{110, 21}}, {}})
        .Feature({103, 1, 129, 1, {}, {{110, 22}}, {}})
        .Feature({104, 2, 30, 1, {}, {{130, 11}}, {}});
    return cell.Bytes();
}

}  // namespace qorvel::testing
