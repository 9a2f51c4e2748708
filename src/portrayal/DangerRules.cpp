// Icon categories of point dangers: obstructions, rocks and wrecks.
#include "portrayal/PointRules.h"
#include "portrayal/SharedRules.h"

namespace qorvel {

namespace {

constexpr int kAbsent = -9;

// The number of an attribute, or -9 when the feature does not carry it.
int NumberOrAbsent(const RuleInput& input, const char* acronym) {
    return input.Attribute(acronym).empty() ? kAbsent : input.Number(acronym);
}

int Obstruction(const RuleInput& input) {
    const std::string catobs = input.Attribute("CATOBS");
    if (catobs == "10") return 2;
    if (catobs == "7") return 4;
    if (catobs == "8") return 2;
    if (catobs == "9") return 1;
    if (input.Attribute("WATLEV") == "7") return 2;
    const int w = NumberOrAbsent(input, "WATLEV");
    if (!input.Attribute("VALSOU").empty()) {
        if (input.Real("VALSOU") > 20.0) return 11;
        if (w == 1 || w == 2) return 13;
        if (w == 3) return 11;
        if (w == 4 || w == 5) return 12;
        if (w == kAbsent) return 9;
        return 10;
    }
    if (w == 1 || w == 2) return 8;
    if (w == 4 || w == 5) return 7;
    return 6;
}

// The depth of a rock or obstruction: its sounding, or what its exposition, category and water
// level stand for.
double RockDepth(const RuleInput& input) {
    if (!input.Attribute("VALSOU").empty()) return input.Real("VALSOU");
    if (input.Number("EXPSOU") == 1) return kNoDepth;
    if (input.Number("CATOBS") == 6) return 0.01;
    const int watlev = input.Number("WATLEV");
    return watlev == 3 ? 0.01 : watlev == 5 ? 0.0 : -15.0;
}

int Rock(const RuleInput& input) {
    const bool hasSounding = !input.Attribute("VALSOU").empty();
    const int watlev = input.Number("WATLEV");
    if (!GetIsolatedDangerMarker(input, RockDepth(input)).empty()) return 4;
    if (hasSounding && input.Real("VALSOU") > 20.0) return 2;
    if (hasSounding && (watlev == 4 || watlev == 5)) return 6;
    if (hasSounding) return 1;
    if (watlev == 2) return 3;
    if (watlev == 3) return 5;
    return 6;
}

// The depth a wreck without VALSOU stands for, by its category c and water level w.
double WreckDepth(int c, int w) {
    switch (c) {
        case 1:
            return 20.0;
        case 2:
            return 0.0;
        case 4:
        case 5:
            return -15.0;
        case kAbsent:
            switch (w) {
                case kAbsent:
                case 1:
                case 2:
                case 4:
                case 6:
                    return -15.0;
                case 3:
                    return 0.01;
                case 5:
                    return 0.0;
                default:
                    return kNoDepth;
            }
        default:
            return kNoDepth;
    }
}

double WreckDepthOf(const RuleInput& input) {
    if (!input.Attribute("VALSOU").empty()) return input.Real("VALSOU");
    return WreckDepth(NumberOrAbsent(input, "CATWRK"), NumberOrAbsent(input, "WATLEV"));
}

int Wreck(const RuleInput& input) {
    if (input.Attribute("CATWRK") == "3") return 1;
    const int c = NumberOrAbsent(input, "CATWRK");
    const int w = NumberOrAbsent(input, "WATLEV");
    const bool hasSounding = !input.Attribute("VALSOU").empty();
    const double depth = WreckDepthOf(input);
    const bool qualitySeven = IntegerList(input.Attribute("QUASOU"), input).ContainsAny({7});
    const std::string marker = qualitySeven ? std::string() : GetIsolatedDangerMarker(input, depth);
    if (!marker.empty()) return 2;
    if (hasSounding && qualitySeven) return 8;
    if (hasSounding && input.Real("VALSOU") < 30.0) return 3;
    if (hasSounding) return 4;
    if (c == kAbsent || w == kAbsent) return 0;
    if (c == 4 || c == 5) return 5;
    if (w == 3 && c == 1) return 6;
    if (w == 3) return 7;
    if (w >= 1 && w <= 5) return 5;
    return 7;
}

}  // namespace

std::optional<double> DangerDepth(const RuleInput& input, const std::string& acronym) {
    double depth;
    if (acronym == "WRECKS") {
        depth = WreckDepthOf(input);
    } else if (acronym == "UWTROC" || acronym == "OBSTRN") {
        depth = RockDepth(input);
    } else {
        return std::nullopt;
    }
    if (depth == kNoDepth) return std::nullopt;
    // What stands dry at every tide is seen as it stands, and never picked out as a hidden danger.
    const int32_t watlev = input.Number("WATLEV");
    if (input.Attribute("VALSOU").empty() && (watlev == 1 || watlev == 2)) return std::nullopt;
    return depth;
}

const PointRules& DangerRules() {
    static const PointRules rules = {{"OBSTRN", Obstruction}, {"UWTROC", Rock}, {"WRECKS", Wreck}};
    return rules;
}

}  // namespace qorvel
