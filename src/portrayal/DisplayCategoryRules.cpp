// Display categories by class, as chart displays assign them, one row per class and case.
#include "portrayal/DisplayCategory.h"

#include "catalogue/AttributeNumbers.h"
#include "s57/RecordCodes.h"

namespace qorvel {

namespace {

constexpr DisplayCategory kBase = DisplayCategory::kBase;
constexpr DisplayCategory kStandard = DisplayCategory::kStandard;
constexpr DisplayCategory kOther = DisplayCategory::kOther;

// The feature is drawn as this geometry (its PRIM: point, line or area).
Condition drawn_as(int32_t primitive) {
    return [primitive](const RuleInput& input) { return input.feature.prim == primitive; };
}

Condition conspicuous() { return is("CONVIS", {"1"}); }

// The depth contour of zero depth: the drying line, which the standard display keeps while it
// leaves the other contours out.
bool IsDryingLine(const RuleInput& input) {
    const std::string valdco = input.Attribute("VALDCO");
    return !valdco.empty() && CTextToDouble(valdco) == 0.0;
}

const RuleTable<DisplayCategory> kDisplayCategories = {
    {
        // Base. Where land and water meet: the coastline, the land, and what is built along the
        // water's edge or floats at it.
        {"COALNE", always(), kBase},
        {"LNDARE", always(), kBase},
        {"SLCONS", always(), kBase},
        {"CAUSWY", always(), kBase},
        {"DAMCON", always(), kBase},
        {"GATCON", always(), kBase},
        {"DRYDOC", always(), kBase},
        {"FLODOC", always(), kBase},
        {"HULKES", always(), kBase},
        {"PONTON", always(), kBase},
        // Inland water as an area is where the land ends; as a line it is a mark on the land.
        {"LAKARE", drawn_as(Primitive::kArea), kBase},
        {"RIVERS", drawn_as(Primitive::kArea), kBase},
        {"CANALS", drawn_as(Primitive::kArea), kBase},
        {"DOCARE", drawn_as(Primitive::kArea), kBase},
        {"LOKBSN", drawn_as(Primitive::kArea), kBase},
        // A quay or wall along the water is part of its edge; a dolphin or bollard is a mark in it.
        {"MORFAC", drawn_as(Primitive::kArea), kBase},
        {"MORFAC", drawn_as(Primitive::kLine), kBase},
        // The water's depth, and where it is unknown.
        {"DEPARE", always(), kBase},
        {"DRGARE", always(), kBase},
        {"UNSARE", always(), kBase},
        // What a ship meets overhead.
        {"BRIDGE", always(), kBase},
        {"CBLOHD", always(), kBase},
        {"PIPOHD", always(), kBase},
        {"CONVYR", always(), kBase},
        // Traffic separation schemes.
        {"TSSLPT", always(), kBase},
        {"TSSBND", always(), kBase},
        {"TSSCRS", always(), kBase},
        {"TSSRON", always(), kBase},
        {"TSEZNE", always(), kBase},
        {"TSELNE", always(), kBase},

        // Standard. Aids to navigation.
        {"LIGHTS", always(), kStandard},
        {"LITFLT", always(), kStandard},
        {"LITVES", always(), kStandard},
        {"BOYCAR", always(), kStandard},
        {"BOYINB", always(), kStandard},
        {"BOYISD", always(), kStandard},
        {"BOYLAT", always(), kStandard},
        {"BOYSAW", always(), kStandard},
        {"BOYSPP", always(), kStandard},
        {"BCNCAR", always(), kStandard},
        {"BCNISD", always(), kStandard},
        {"BCNLAT", always(), kStandard},
        {"BCNSAW", always(), kStandard},
        {"BCNSPP", always(), kStandard},
        {"DAYMAR", always(), kStandard},
        {"TOPMAR", always(), kStandard},
        {"FOGSIG", always(), kStandard},
        {"RTPBCN", always(), kStandard},
        {"RADRFL", always(), kStandard},
        // Routes, and areas with rules or cautions.
        {"FAIRWY", always(), kStandard},
        {"DWRTPT", always(), kStandard},
        {"DWRTCL", always(), kStandard},
        {"TWRTPT", always(), kStandard},
        {"RCTLPT", always(), kStandard},
        {"RCRTCL", always(), kStandard},
        {"RECTRC", always(), kStandard},
        {"NAVLNE", always(), kStandard},
        {"ISTZNE", always(), kStandard},
        {"PRCARE", always(), kStandard},
        {"ARCSLN", always(), kStandard},
        {"ASLXIS", always(), kStandard},
        {"SUBTLN", always(), kStandard},
        {"FERYRT", always(), kStandard},
        {"RESARE", always(), kStandard},
        {"MIPARE", always(), kStandard},
        {"CTNARE", always(), kStandard},
        {"ACHARE", always(), kStandard},
        {"ACHBRT", always(), kStandard},
        {"BERTHS", always(), kStandard},
        {"CBLARE", always(), kStandard},
        {"PIPARE", always(), kStandard},
        {"OSPARE", always(), kStandard},
        {"MARCUL", always(), kStandard},
        {"FSHFAC", always(), kStandard},
        {"SPLARE", always(), kStandard},
        {"PILBOP", always(), kStandard},
        {"RDOCAL", always(), kStandard},
        // Structures standing in the water.
        {"OFSPLF", always(), kStandard},
        {"PILPNT", always(), kStandard},
        {"PYLONS", always(), kStandard},
        {"MORFAC", always(), kStandard},
        {"RIVERS", always(), kStandard},
        {"CANALS", always(), kStandard},
        // Landmarks that are conspicuous; the others are other.
        {"LNDMRK", conspicuous(), kStandard},
        {"BUISGL", conspicuous(), kStandard},
        {"SILTNK", conspicuous(), kStandard},
        {"CRANES", conspicuous(), kStandard},
        {"FORSTC", conspicuous(), kStandard},
        // The drying line; every other depth contour is other.
        {"DEPCNT", IsDryingLine, kStandard},
        // An object the catalogue did not foresee is shown, not thinned away.
        {"NEWOBJ", always(), kStandard},
    },
    kOther};

}  // namespace

const char* DisplayCategoryName(DisplayCategory category) {
    switch (category) {
        case DisplayCategory::kBase:
            return "base";
        case DisplayCategory::kStandard:
            return "standard";
        case DisplayCategory::kOther:
            return "other";
    }
    return "other";
}

DisplayCategory DisplayCategoryOf(const RuleInput& input, const std::string& acronym) {
    return kDisplayCategories.Evaluate(acronym, input);
}

}  // namespace qorvel
