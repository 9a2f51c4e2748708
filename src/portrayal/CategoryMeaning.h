// What a number a rule computes says, in a few words, so that whoever draws it reads the meaning rather than
// retyping which number stands for what.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qorvel {

// One category (or code) of a class and what it says, in a few words.
struct CategoryMeaning {
    int category;
    const char* meaning;
};

// Every value a rule gives, by class acronym.
using MeaningsByClass = std::map<std::string, std::vector<CategoryMeaning>>;

}  // namespace qorvel
