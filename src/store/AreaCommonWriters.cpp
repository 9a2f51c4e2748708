// Area writers of the portrayal tables: filled areas, outlines and centre markers.
#include "catalogue/AttributeAccess.h"
#include "catalogue/AttributeNumbers.h"
#include "portrayal/AreaRules.h"
#include "store/AreaWriter.h"

namespace qorvel {

namespace {


// Classes whose marker symbol is turned by the area's ORIENT.
const ClassSet kOrientedClasses = {"FAIRWY", "TSSLPT", "DWRTPT", "RECTRC", "TWRTPT", "TS_FEB"};

bool IsOneMovableBridgeCategory(const std::string& catbrg) {
    // Opening, swing, lifting, bascule, draw and transporter bridges.
    return catbrg.size() == 1 && std::string("234578").find(catbrg[0]) != std::string::npos;
}

}  // namespace

std::string ClassAcronym(const Chart& chart, int32_t objl) {
    const auto name = chart.objectClassNames.find(objl);
    return name == chart.objectClassNames.end() ? std::string() : name->second;
}

std::string BridgeNameText(const RuleInput& input, std::string name) {
    if (IsOneMovableBridgeCategory(input.Attribute("CATBRG"))) {
        const std::string closed = input.Attribute("VERCCL");
        const std::string open = input.Attribute("VERCOP");
        if (!closed.empty()) return "clr cl " + closed;
        if (!open.empty()) return "clr op " + open;
        return name;
    }
    return name.empty() ? "clr " + input.Attribute("VERCLR") : name;
}

void DBHandler_Spatialite::ProcessAreaCommonA() {
    WriteAreas(
        *this, "AREA_COMMON_A_", [](int32_t, const std::string& acronym) { return IsAreaCommonAClass(acronym); },
        AreaToPolygons, [&](TableWriter& writer, const AreaFeature& area, const std::string& acronym) {
            const RuleInput input{*chart, area, &floatingAids};
            writer.BindText(4, input.Attribute("OBJNAM"));
            writer.BindText(5, GetNationalAttributeValue(*chart, area, "NOBJNM"));
            writer.BindInt(6, GetAreaFillType(input, acronym));
            return 7;
        });
}

void DBHandler_Spatialite::ProcessAreaCommonL() {
    WriteAreas(
        *this, "AREA_COMMON_L_",
        [](int32_t, const std::string& acronym) { return IsAreaCommonLClass(acronym); }, AreaToLines,
        [&](TableWriter& writer, const AreaFeature& area, const std::string& acronym) {
            const RuleInput input{*chart, area, &floatingAids};
            writer.BindText(4, input.Attribute("OBJNAM"));
            writer.BindText(5, GetNationalAttributeValue(*chart, area, "NOBJNM"));
            writer.BindInt(6, GetAreaLineType(input, acronym));
            return 7;
        });
}

void DBHandler_Spatialite::ProcessAreaCommonM() {
    WriteAreas(
        *this, "AREA_COMMON_M_",
        [](int32_t, const std::string& acronym) { return IsAreaCommonMClass(acronym); }, AreaToCentroid,
        [&](TableWriter& writer, const AreaFeature& area, const std::string& acronym) {
            const RuleInput input{*chart, area, &floatingAids};
            std::string name = input.Attribute("OBJNAM");
            if (acronym == "BRIDGE") name = BridgeNameText(input, name);
            writer.BindText(4, name);
            writer.BindText(5, GetNationalAttributeValue(*chart, area, "NOBJNM"));
            writer.BindText(6, GetAreaMarkerName1(input, acronym));
            writer.BindText(7, GetAreaMarkerName2(input, acronym));
            if (kOrientedClasses.Contains(acronym)) {
                std::string orient = input.Attribute("ORIENT");
                if (orient.empty()) orient = "0";
                writer.BindDouble(8, StrictTextToDouble(orient));
            }
            return 9;
        });
}

}  // namespace qorvel
