#include "catalogue/AttributeAccess.h"

#include "s57/LexicalLevel.h"

namespace qorvel {

namespace {

bool HasAcronym(const Chart& chart, int32_t code, const std::string& acronym) {
    const auto name = chart.attributeNames.find(code);
    return name != chart.attributeNames.end() && name->second == acronym;
}

// The first ATTF entry of that acronym, whatever its value; nullptr when there is none.
const AttributeValue* FirstAttribute(const Chart& chart, const Feature& feature, const std::string& acronym) {
    if (acronym.empty()) return nullptr;
    for (const AttributeValue& entry : feature.attributes) {
        if (HasAcronym(chart, entry.code, acronym)) return &entry;
    }
    return nullptr;
}

}  // namespace

std::string GetAttributeValue(const Chart& chart, const Feature& feature, const std::string& acronym) {
    const AttributeValue* entry = FirstAttribute(chart, feature, acronym);
    return entry == nullptr ? std::string() : AttributeTextToUtf8(entry->value);
}

std::string GetAttributeAsciiValue(const Chart& chart, const Feature& feature, const std::string& acronym) {
    const AttributeValue* entry = FirstAttribute(chart, feature, acronym);
    if (entry == nullptr) return std::string();
    std::string result;
    result.reserve(entry->value.size());
    for (const char c : entry->value) {
        if (c == '\0') break;
        if (static_cast<unsigned char>(c) < 0x80) result += c;
    }
    return result;
}

std::string GetNationalAttributeValue(const Chart& chart, const Feature& feature, const std::string& acronym) {
    if (acronym.empty()) return std::string();
    for (const AttributeValue& entry : feature.nationalAttributes) {
        if (!entry.value.empty() && HasAcronym(chart, entry.code, acronym)) {
            return NationalTextToUtf8(entry.value, chart.dsid.nall);
        }
    }
    return std::string();
}

}  // namespace qorvel
