// The object classes and attributes that the portrayal rules and the writers look up by acronym:
// a catalogue that lacks one of them would quietly turn features into wrong rows.
#pragma once

#include <string>
#include <vector>

namespace qorvel {

// Object-class acronyms named by the rules (src/portrayal) and the writers (src/store), sorted.
const std::vector<std::string>& ObjectClassesTheRulesName();

// Attribute acronyms named by the rules and the writers, sorted.
const std::vector<std::string>& AttributesTheRulesName();

// Acronyms the rules name for producer-specific classes and attributes, which the standard
// catalogue does not list; a catalogue without them is still whole.
const std::vector<std::string>& OptionalAcronymsTheRulesName();

}  // namespace qorvel
