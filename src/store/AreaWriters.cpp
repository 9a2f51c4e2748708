// Single-class area writers: depth, land, dredged and obstruction areas as polygons.
#include "store/AreaWriter.h"

namespace qorvel {

namespace {


// Writes every area of one class as a polygon; bindValues binds from placeholder 4 on.
template <class BindValues>
void WriteAreaClass(DBHandler_Spatialite& handler, int32_t objl, const char* tablePrefix, BindValues bindValues) {
    WriteAreas(
        handler, tablePrefix, [objl](int32_t code, const std::string&) { return code == objl; },
        AreaToPolygons,
        [&](TableWriter& writer, const RuleInput& input, const std::string&) { return bindValues(writer, input); });
}

void WriteDepthRanges(DBHandler_Spatialite& handler, int32_t objl, const char* tablePrefix) {
    WriteAreaClass(handler, objl, tablePrefix, [](TableWriter& writer, const RuleInput& input) {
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
    WriteAreaClass(*this, kLNDARE, "AREA_LNDARE_", [](TableWriter& writer, const RuleInput& input) {
        BindNames(writer, 4, NamesOf(input));
        return 6;
    });
}

void DBHandler_Spatialite::ProcessAreaOBSTRN() {
    WriteAreaClass(*this, kOBSTRN, "AREA_OBSTRN_", [](TableWriter& writer, const RuleInput& input) {
        const ObstructionRow row = ObstructionRowOf(input);
        BindNames(writer, 4, row.names);
        writer.BindInt(6, row.fillType);
        return 7;
    });
}

}  // namespace qorvel
