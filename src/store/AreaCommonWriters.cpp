// Area writers of the portrayal tables: filled areas, outlines and centre markers.
#include "portrayal/AreaRules.h"
#include "store/AreaWriter.h"

namespace qorvel {

namespace {


}  // namespace

std::string ClassAcronym(const Chart& chart, int32_t objl) {
    const auto name = chart.objectClassNames.find(objl);
    return name == chart.objectClassNames.end() ? std::string() : name->second;
}

void DBHandler_Spatialite::ProcessAreaCommonA() {
    WriteAreas(
        *this, "AREA_COMMON_A_", [](int32_t, const std::string& acronym) { return IsAreaCommonAClass(acronym); },
        AreaToPolygons, [](TableWriter& writer, const RuleInput& input, const std::string& acronym) {
            const FillRow row = FillRowOf(input, acronym);
            BindNames(writer, 4, row.names);
            writer.BindInt(6, row.fillType);
            return 7;
        });
}

void DBHandler_Spatialite::ProcessAreaCommonL() {
    WriteAreas(
        *this, "AREA_COMMON_L_",
        [](int32_t, const std::string& acronym) { return IsAreaCommonLClass(acronym); }, AreaToLines,
        [](TableWriter& writer, const RuleInput& input, const std::string& acronym) {
            const OutlineRow row = OutlineRowOf(input, acronym);
            BindNames(writer, 4, row.names);
            writer.BindInt(6, row.lineType);
            return 7;
        });
}

void DBHandler_Spatialite::ProcessAreaCommonM() {
    WriteAreas(
        *this, "AREA_COMMON_M_",
        [](int32_t, const std::string& acronym) { return IsAreaCommonMClass(acronym); }, AreaToCentroid,
        [](TableWriter& writer, const RuleInput& input, const std::string& acronym) {
            const MarkerRow row = MarkerRowOf(input, acronym);
            BindNames(writer, 4, row.names);
            writer.BindText(6, row.marker1);
            writer.BindText(7, row.marker2);
            if (row.orient) writer.BindDouble(8, *row.orient);
            return 9;
        });
}

}  // namespace qorvel
