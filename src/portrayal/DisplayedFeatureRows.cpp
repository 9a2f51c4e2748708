// The display category and dates every displayed feature's row ends with.
#include "portrayal/DisplayRows.h"

namespace qorvel {

DisplayedFeatureRow DisplayedFeatureRowOf(const RuleInput& input, const std::string& acronym) {
    return {DisplayCategoryOf(input, acronym), input.Text("DATSTA"), input.Text("DATEND"), input.Text("PERSTA"),
            input.Text("PEREND")};
}

}  // namespace qorvel
