#include "portrayal/SharedRules.h"

#include "portrayal/LightColours.h"

#include "catalogue/AttributeNumbers.h"

#include <algorithm>

namespace qorvel {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const ClassSet kFloatingAidClasses = {"LITFLT", "LITVES", "BOYCAR", "BOYINB", "BOYISD", "BOYLAT", "BOYSAW", "BOYSPP"};

}  // namespace

int ParseIntegerList(const char* text, IntegerListBuffer& buffer) {
    bool lostValues = false;
    return ParseIntegerList(text, buffer, lostValues);
}

int ParseIntegerList(const char* text, IntegerListBuffer& buffer, bool& lostValues) {
    lostValues = false;
    if (text == nullptr || *text == '\0') {
        buffer[0] = 0;
        return 0;
    }
    size_t count = 0;
    const char* position = text;
    for (;;) {
        if (count == kIntegerListSize - 1) {
            lostValues = true;
            break;
        }
        buffer[count++] = static_cast<unsigned char>(CTextToInt(position) & 0xff);
        while (IsDigit(*position)) ++position;
        const char separator = *position;
        if (separator == '\0') break;
        ++position;
    }
    buffer[count] = 0;
    return static_cast<int>(count);
}

IntegerList::IntegerList(const std::string& text) { ParseIntegerList(text.c_str(), entries_, lostValues_); }

IntegerList::IntegerList(const std::string& text, const RuleInput& input) : IntegerList(text) {
    if (lostValues_ && input.lostLists != nullptr) ++*input.lostLists;
}

bool IntegerList::ContainsAny(std::initializer_list<int> codes) const {
    for (const unsigned char entry : entries_) {
        if (entry == 0) return false;
        if (std::find(codes.begin(), codes.end(), entry) != codes.end()) return true;
    }
    return false;
}

std::string GetPositionQualityMarker(const RuleInput& input) {
    if (input.Attribute("QUAPOS").empty()) return std::string();
    switch (input.Number("QUAPOS")) {
        case 4:
            return "QUAPOS01";
        case 5:
            return "QUAPOS02";
        case 7:
        case 8:
            return "QUAPOS03";
        case 2:
        case 3:
        case 6:
        case 9:
            return "LOWACC03";
        default:
            return std::string();
    }
}

std::string GetIsolatedDangerMarker(const RuleInput& input, double depth) {
    if (!(depth == kNoDepth)) return std::string();
    if (input.Number("EXPSOU") == 1) return std::string();
    const int32_t watlev = input.Number("WATLEV");
    if (!input.Attribute("WATLEV").empty() && (watlev == 1 || watlev == 2)) return std::string();
    return "ISODGR51";
}

std::string GetObstructionMarker(const RuleInput& input) { return GetPositionQualityMarker(input); }

int GetObstructionLineCategory(const RuleInput& input) {
    return !input.Attribute("VALSOU").empty() && input.Real("VALSOU") > 20.0 ? 4 : 3;
}

bool IsOnFloatingAid(const RuleInput& input, const PointFeature& feature) {
    if (input.floatingAids == nullptr) return false;
    std::vector<PointFeature>& aids = *input.floatingAids;
    if (aids.empty()) {
        for (const auto& [objl, group] : input.chart.pointFeatures) {
            const auto name = input.chart.objectClassNames.find(objl);
            if (name == input.chart.objectClassNames.end() || !kFloatingAidClasses.Contains(name->second)) continue;
            aids.insert(aids.end(), group.begin(), group.end());
        }
    }
    return std::any_of(aids.begin(), aids.end(),
                       [&](const PointFeature& aid) { return aid.x == feature.x && aid.y == feature.y; });
}

}  // namespace qorvel

namespace qorvel {

LightColours::LightColours(const std::string& colour, const RuleInput& input)
    : list(colour.empty() ? std::string("12") : colour, input),
      count(list.Entry(1) == 0 ? kOne : list.Entry(2) == 0 ? kTwo : kThreeOrMore) {}

}  // namespace qorvel
