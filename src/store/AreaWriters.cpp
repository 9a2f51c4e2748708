// Single-class area writers: depth, land, dredged and obstruction areas as polygons.
#include "store/AreaWriter.h"

namespace qorvel {

namespace {

constexpr char kDepthColumns[] =
    " (CHARTID, RCID, OBJL, DRVAL1, DRVAL2, Geometry)         SELECT ?, ?, ?, ?, ?, ?         WHERE NOT EXISTS "
    "(SELECT 1 FROM ";
constexpr char kNamedColumns[] =
    " (CHARTID, RCID, OBJL, OBJNAM, NOBJNM, Geometry)         SELECT ?, ?, ?, ?, ?, ?         WHERE NOT EXISTS "
    "(SELECT 1 FROM ";
constexpr char kObstructionColumns[] =
    " (CHARTID, RCID, OBJL, OBJNAM, NOBJNM, FILLTYPE, Geometry)         SELECT ?, ?, ?, ?, ?, ?, ?         WHERE "
    "NOT EXISTS (SELECT 1 FROM ";

// Writes every area of one class as a polygon; bindValues binds from placeholder 4 on.
template <class BindValues>
void WriteAreaClass(DBHandler_Spatialite& handler, int32_t objl, const char* tablePrefix, const char* columnPiece,
                    BindValues bindValues) {
    WriteAreas(
        handler, tablePrefix, columnPiece, [objl](int32_t code, const std::string&) { return code == objl; },
        AreaToPolygons,
        [&](TableWriter& writer, const RuleInput& input, const std::string&) { return bindValues(writer, input); });
}

void WriteDepthRanges(DBHandler_Spatialite& handler, int32_t objl, const char* tablePrefix) {
    WriteAreaClass(handler, objl, tablePrefix, kDepthColumns, [](TableWriter& writer, const RuleInput& input) {
        const DepthRangeRow row = DepthRangeRowOf(input);
        writer.BindDouble(4, row.drval1);
        writer.BindDouble(5, row.drval2);
        return 6;
    });
}

}  // namespace

void DBHandler_Spatialite::ProcessAreaDEPARE() { WriteDepthRanges(*this, kDEPARE, "AREA_DEPARE_"); }

void DBHandler_Spatialite::ProcessAreaDRGARE() { WriteDepthRanges(*this, kDRGARE, "AREA_DRGARE_"); }

void DBHandler_Spatialite::ProcessAreaLNDARE() {
    WriteAreaClass(*this, kLNDARE, "AREA_LNDARE_", kNamedColumns, [](TableWriter& writer, const RuleInput& input) {
        BindNames(writer, 4, NamesOf(input));
        return 6;
    });
}

void DBHandler_Spatialite::ProcessAreaOBSTRN() {
    WriteAreaClass(*this, kOBSTRN, "AREA_OBSTRN_", kObstructionColumns, [](TableWriter& writer, const RuleInput& input) {
        const ObstructionRow row = ObstructionRowOf(input);
        BindNames(writer, 4, row.names);
        writer.BindInt(6, row.fillType);
        return 7;
    });
}

}  // namespace qorvel
