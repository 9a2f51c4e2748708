// The categories the topmark and daymark rules give after their first tables, each with the shape and colour it
// stands for, so that whoever draws them reads what each is rather than retyping which number is which shape.
#pragma once

#include <vector>

namespace qorvel {

// One way a later step of the rule gives a category: for a mark of this TOPSHP (0: any shape no earlier row
// takes; above 33 a shape the S-57 list does not name), of this COLOUR (0: whatever its colour), on a floating
// aid or not. A category may be given in several ways; the first row of a category is its plainest.
struct MarkShapeRow {
    int category;
    int shape;
    int colour;
    bool onFloatingAid;
};

// Every way the topmark rule's steps after its first table give a category, in the order the rule tries them.
const std::vector<MarkShapeRow>& TopmarkCategoryRows();
// Every way the daymark rule gives a category when no row of its table holds: by shape alone.
const std::vector<MarkShapeRow>& DaymarkCategoryRows();

}  // namespace qorvel
