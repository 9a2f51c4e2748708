/*
 * Supplies the conditions and class lookups from which rule tables are built. Each factory returns
 * a closure that a table keeps and calls later with a feature's input, so it copies its list of
 * values rather than holding the initializer list, whose array does not outlive the call. Reading
 * the attribute waits until the closure runs.
 */
#include "portrayal/RuleTable.h"

#include "catalogue/AttributeNumbers.h"

#include <algorithm>

namespace qorvel {

int32_t RuleInput::Number(const char* acronym) const { return CTextToInt(Attribute(acronym)); }

double RuleInput::Real(const char* acronym) const { return CTextToDouble(Attribute(acronym)); }

Condition is(const char* acronym, std::initializer_list<const char*> values) {
    std::vector<std::string> accepted(values.begin(), values.end());
    // The acronym is kept as a pointer, so its text must live as long as the condition; a string
    // literal does.
    return [acronym, accepted](const RuleInput& input) {
        const std::string text = input.Attribute(acronym);
        return std::find(accepted.begin(), accepted.end(), text) != accepted.end();
    };
}

Condition present(const char* acronym) {
    return [acronym](const RuleInput& input) { return !input.Attribute(acronym).empty(); };
}

Condition absent(const char* acronym) {
    return [acronym](const RuleInput& input) { return input.Attribute(acronym).empty(); };
}

Condition number_in(const char* acronym, std::initializer_list<int> values) {
    std::vector<int> accepted(values.begin(), values.end());
    return [acronym, accepted](const RuleInput& input) {
        // A 0 among the values also accepts a feature without the attribute.
        return std::find(accepted.begin(), accepted.end(), input.Number(acronym)) != accepted.end();
    };
}

Condition all_of(std::initializer_list<Condition> conditions) {
    std::vector<Condition> all(conditions.begin(), conditions.end());
    return [all](const RuleInput& input) {
        // Stops at the first condition that fails; an empty list holds.
        return std::all_of(all.begin(), all.end(), [&](const Condition& c) { return c(input); });
    };
}

Condition always() {
    return [](const RuleInput&) { return true; };
}

ClassList::ClassList(const char* acronyms) {
    std::string current;
    for (const char* c = acronyms; *c != '\0'; ++c) {
        if (*c == ',' || *c == ' ') {
            // The check keeps the comma and space of "A, B" from adding an empty acronym between
            // the two.
            if (!current.empty()) acronyms_.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    if (!current.empty()) acronyms_.push_back(current);
}

bool ClassList::Contains(const std::string& acronym) const {
    return std::find(acronyms_.begin(), acronyms_.end(), acronym) != acronyms_.end();
}

ClassSet::ClassSet(std::initializer_list<const char*> acronyms) : acronyms_(acronyms.begin(), acronyms.end()) {
    std::sort(acronyms_.begin(), acronyms_.end());
}

bool ClassSet::Contains(const std::string& acronym) const {
    // Binary search depends on the sort in the constructor; texts of another length are turned
    // away first.
    return acronym.size() == 6 && std::binary_search(acronyms_.begin(), acronyms_.end(), acronym);
}

}  // namespace qorvel
