#include "portrayal/SharedRules.h"

#include "portrayal/LightColours.h"

#include "catalogue/AttributeNumbers.h"

#include <algorithm>
#include <cstdio>

namespace qorvel {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int ParseIntegerList(const char* text, IntegerListBuffer& buffer) {
    if (text == nullptr || *text == '\0') {
        buffer[0] = 0;
        return 0;
    }
    size_t count = 0;
    const char* position = text;
    for (;;) {
        if (count == kIntegerListSize - 1) {
            std::printf("OVERFLOW --value in list lost!!\n");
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

IntegerList::IntegerList(const std::string& text) { ParseIntegerList(text.c_str(), entries_); }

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
    return input.context.HasFloatingAidAt(feature.x, feature.y);
}

}  // namespace qorvel

namespace qorvel {

LightColours::LightColours(const std::string& colour)
    : list(colour.empty() ? std::string("12") : colour),
      count(list.Entry(1) == 0 ? kOne : list.Entry(2) == 0 ? kTwo : kThreeOrMore) {}

}  // namespace qorvel
