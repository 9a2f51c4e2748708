/*
 * Turns attribute texts into the code lists, markers and categories that several rules use. Lists
 * go through ParseIntegerList into an IntegerList, which rules search with ContainsAny and CountOf
 * measures with Entry; both rely on the 0 that ends the list. Only the constructor given a rule's
 * input adds to its tally of lists that lost values.
 */
#include "portrayal/SharedRules.h"

#include "portrayal/LightColours.h"
#include "portrayal/LineAndAreaCodes.h"

#include "catalogue/AttributeNumbers.h"

#include <algorithm>

namespace qorvel {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int ParseIntegerList(const char* text, IntegerListBuffer& buffer) {
    bool lostValues = false;
    return ParseIntegerList(text, buffer, lostValues);
}

int ParseIntegerList(const char* text, IntegerListBuffer& buffer, bool& lostValues) {
    lostValues = false;
    // Without this exit the loop would store one 0 for an empty text and report one value instead
    // of none.
    if (text == nullptr || *text == '\0') {
        buffer[0] = 0;
        return 0;
    }
    size_t count = 0;
    const char* position = text;
    for (;;) {
        // The last slot is reserved for the closing 0, so a 1024th value is dropped and reported.
        if (count == kIntegerListSize - 1) {
            lostValues = true;
            break;
        }
        // A number whose low byte is 0, such as 256, becomes a 0 entry and hides the values after
        // it from searches.
        buffer[count++] = static_cast<unsigned char>(CTextToInt(position) & 0xff);
        while (IsDigit(*position)) ++position;
        const char separator = *position;
        if (separator == '\0') break;
        // Exactly one separator is skipped, so "1,,2" stores 1, 0, 2 and a search sees only the 1.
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
    // A sounding of exactly 20 is not deep, and an absent one falls in the same category.
    return !input.Attribute("VALSOU").empty() && input.Real("VALSOU") > 20.0 ? obstruction_line::kDeep
                                                                             : obstruction_line::kShallowOrUnsounded;
}

bool IsOnFloatingAid(const RuleInput& input, const PointFeature& feature) {
    return input.context.HasFloatingAidAt(feature.x, feature.y);
}

}  // namespace qorvel

namespace qorvel {

namespace {

LightColours::Count CountOf(const IntegerList& list) {
    // The first 0 marks the length: "3,1" has 0 at index 2 and counts as two.
    return list.Entry(1) == 0 ? LightColours::kOne : list.Entry(2) == 0 ? LightColours::kTwo : LightColours::kThreeOrMore;
}

std::string ColourOrMagenta(const std::string& colour) { return colour.empty() ? std::string("12") : colour; }

}  // namespace

// The count is read from the parsed list, so the class must declare list before count: members are
// initialised in declaration order.
LightColours::LightColours(const std::string& colour, const RuleInput& input)
    : list(ColourOrMagenta(colour), input), count(CountOf(list)) {}

LightColours::LightColours(const std::string& colour) : list(ColourOrMagenta(colour)), count(CountOf(list)) {}

}  // namespace qorvel
