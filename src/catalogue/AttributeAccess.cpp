#include "catalogue/AttributeAccess.h"

namespace qorvel {

namespace {

bool HasAcronym(const Chart& chart, int32_t code, const std::string& acronym) {
    const auto name = chart.attributeNames.find(code);
    return name != chart.attributeNames.end() && name->second == acronym;
}

}  // namespace

std::string GetAttributeValue(const Chart& chart, const Feature& feature, const std::string& acronym) {
    if (acronym.empty()) return std::string();
    for (const AttributeValue& entry : feature.attributes) {
        if (!HasAcronym(chart, entry.code, acronym)) continue;
        std::string result;
        result.reserve(entry.value.size());
        for (const char c : entry.value) {
            if (c == '\0') break;
            if (static_cast<unsigned char>(c) < 0x80) result += c;
        }
        return result;
    }
    return std::string();
}

std::string Ucs2ToUtf8(const std::string& bytes) {
    const size_t units = bytes.empty() ? 0 : (bytes.size() - 1) / 2;
    std::string result;
    for (size_t i = 0; i < units; ++i) {
        const unsigned unit = static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8;
        if (unit == 0) break;
        if (unit < 0x80) {
            result += static_cast<char>(unit);
        } else if (unit < 0x800) {
            result += static_cast<char>(0xc0 | unit >> 6);
            result += static_cast<char>(0x80 | (unit & 0x3f));
        } else {
            result += static_cast<char>(0xe0 | unit >> 12);
            result += static_cast<char>(0x80 | ((unit >> 6) & 0x3f));
            result += static_cast<char>(0x80 | (unit & 0x3f));
        }
    }
    return result;
}

std::string GetNationalAttributeValue(const Chart& chart, const Feature& feature, const std::string& acronym) {
    if (acronym.empty()) return std::string();
    for (const AttributeValue& entry : feature.nationalAttributes) {
        if (!entry.value.empty() && HasAcronym(chart, entry.code, acronym)) return Ucs2ToUtf8(entry.value);
    }
    return std::string();
}

}  // namespace qorvel
