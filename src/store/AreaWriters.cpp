// Single-class area writers: depth, land, dredged and obstruction areas as polygons.
#include "catalogue/AttributeAccess.h"
#include "catalogue/AttributeNumbers.h"
#include "store/AreaWriter.h"

namespace qorvel {

namespace {


// Writes every area of one class as a polygon; bindValues binds from placeholder 4 on.
template <class BindValues>
void WriteAreaClass(DBHandler_Spatialite& handler, int32_t objl, const char* tablePrefix, BindValues bindValues) {
    WriteAreas(
        handler, tablePrefix, [objl](int32_t code, const std::string&) { return code == objl; },
        AreaToPolygons,
        [&](TableWriter& writer, const AreaFeature& area, const std::string&) { return bindValues(writer, area); });
}

void WriteDepthRanges(DBHandler_Spatialite& handler, int32_t objl, const char* tablePrefix) {
    const Chart& chart = *handler.chart;
    WriteAreaClass(handler, objl, tablePrefix, [&](TableWriter& writer, const AreaFeature& area) {
        writer.BindDouble(4, DepthRangeValue(chart, area, "DRVAL1"));
        writer.BindDouble(5, DepthRangeValue(chart, area, "DRVAL2"));
        return 6;
    });
}

int BindNames(TableWriter& writer, const Chart& chart, const Feature& feature) {
    writer.BindText(4, GetAttributeValue(chart, feature, "OBJNAM"));
    writer.BindText(5, GetNationalAttributeValue(chart, feature, "NOBJNM"));
    return 6;
}

}  // namespace

double DepthRangeValue(const Chart& chart, const AreaFeature& area, const char* acronym) {
    std::string text = GetAttributeValue(chart, area, acronym);
    if (text.empty()) text = "-10";
    return StrictTextToDouble(text);
}

int ObstructionFillType(const std::string& catobs, const std::string& watlev) {
    if (catobs == "7" || catobs == "8" || catobs == "9" || catobs == "10") return 0;
    if (catobs == "6") return 1;  // foul area
    if (watlev == "7") return 0;
    if (watlev.empty()) return 2;
    const int32_t level = CTextToInt(watlev);
    if (level == 1 || level == 2) return 3;
    if (level == 4) return 4;
    return 2;
}

void DBHandler_Spatialite::ProcessAreaDEPARE() { WriteDepthRanges(*this, kDEPARE, "AREA_DEPARE_"); }

void DBHandler_Spatialite::ProcessAreaDRGARE() { WriteDepthRanges(*this, kDRGARE, "AREA_DRGARE_"); }

void DBHandler_Spatialite::ProcessAreaLNDARE() {
    WriteAreaClass(*this, kLNDARE, "AREA_LNDARE_",
                   [&](TableWriter& writer, const AreaFeature& area) { return BindNames(writer, *chart, area); });
}

void DBHandler_Spatialite::ProcessAreaOBSTRN() {
    WriteAreaClass(*this, kOBSTRN, "AREA_OBSTRN_", [&](TableWriter& writer, const AreaFeature& area) {
        BindNames(writer, *chart, area);
        writer.BindInt(6, ObstructionFillType(GetAttributeValue(*chart, area, "CATOBS"),
                                              GetAttributeValue(*chart, area, "WATLEV")));
        return 7;
    });
}

}  // namespace qorvel
