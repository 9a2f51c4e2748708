// Icon categories of point dangers: obstructions, rocks and wrecks.
#include "portrayal/DangerCategories.h"
#include "portrayal/PointRules.h"
#include "portrayal/SharedRules.h"

namespace qorvel {

namespace {

// Kept apart from the codes the rules test, so a missing attribute can be told from a coded one;
// being a constant, it also serves as a case label in WreckDepth.
constexpr int kAbsent = -9;

// The number of an attribute, or -9 when the feature does not carry it.
int NumberOrAbsent(const RuleInput& input, const char* acronym) {
    return input.Attribute(acronym).empty() ? kAbsent : input.Number(acronym);
}

// Tests run from what the object is to how deep it lies. The CATOBS codes tested first win over
// any sounding: CATOBS 7 with VALSOU 5 is still kFoulGround.
int Obstruction(const RuleInput& input) {
    using namespace obstruction_category;
    const std::string catobs = input.Attribute("CATOBS");
    if (catobs == "10") return kFloating;      // boom
    if (catobs == "7") return kFoulGround;
    if (catobs == "8") return kFloating;       // ice boom
    if (catobs == "9") return kGroundTackle;
    // Tested before the sounding, so WATLEV 7 gives kFloating even when VALSOU is present.
    if (input.Attribute("WATLEV") == "7") return kFloating;
    const int w = NumberOrAbsent(input, "WATLEV");
    if (!input.Attribute("VALSOU").empty()) {
        // The limit is strict and comes before the water level: 25 m with WATLEV 4 gives
        // kSoundedDeep, while exactly 20 m goes on and gives kSoundedCovers.
        if (input.Real("VALSOU") > 20.0) return kSoundedDeep;
        if (w == 1 || w == 2) return kSoundedDries;
        // Shares the deep category whatever the sounding, so 5 m with WATLEV 3 is kSoundedDeep
        // too.
        if (w == 3) return kSoundedDeep;
        if (w == 4 || w == 5) return kSoundedCovers;
        if (w == kAbsent) return kSoundedLevelUnknown;
        return kSounded;
    }
    if (w == 1 || w == 2) return kUnsoundedDries;
    if (w == 4 || w == 5) return kUnsoundedCovers;
    // Without a sounding, an unknown water level has no category of its own: a missing WATLEV ends
    // here together with 3 and 6.
    return kUnsounded;
}

// The depth of a rock or obstruction: its sounding, or what its exposition, category and water
// level stand for.
double RockDepth(const RuleInput& input) {
    // A sounding overrides everything below it. Without one, EXPSOU is asked before CATOBS and
    // CATOBS before WATLEV, so EXPSOU 1 gives kNoDepth even with CATOBS 6.
    if (!input.Attribute("VALSOU").empty()) return input.Real("VALSOU");
    if (input.Number("EXPSOU") == 1) return kNoDepth;
    if (input.Number("CATOBS") == 6) return 0.01;
    const int watlev = input.Number("WATLEV");
    // Depths count downwards: 0.01 is just under the surface, 0.0 level with it, and -15.0 well
    // above it. WATLEV 4, or any value other than 3 and 5, gives -15.0.
    return watlev == 3 ? 0.01 : watlev == 5 ? 0.0 : -15.0;
}

int Rock(const RuleInput& input) {
    using namespace rock_category;
    const bool hasSounding = !input.Attribute("VALSOU").empty();
    const int watlev = input.Number("WATLEV");
    // The marker is asked first and wins over every other category, so a rock sounded at 25 m that
    // gets one is kIsolatedDanger, not kSoundedDeep. RockDepth supplies a depth even without
    // VALSOU, so unsounded rocks can get it too.
    if (!GetIsolatedDangerMarker(input, RockDepth(input)).empty()) return kIsolatedDanger;
    if (hasSounding && input.Real("VALSOU") > 20.0) return kSoundedDeep;
    if (hasSounding && (watlev == 4 || watlev == 5)) return kCovers;
    // Takes every other sounded rock, so WATLEV 2 with a sounding of 3 m gives kSounded; kDries
    // and kSubmerged are left to rocks without one.
    if (hasSounding) return kSounded;
    if (watlev == 2) return kDries;
    if (watlev == 3) return kSubmerged;
    return kCovers;
}

// The depth a wreck without VALSOU stands for, by its category c and water level w.
double WreckDepth(int c, int w) {
    // The category decides alone when it is present, and the water level counts only when it is
    // absent: c 1 with w 3 gives 20.0, but an absent c with w 3 gives 0.01. A category without a
    // case, such as 3, gives kNoDepth whatever w is.
    switch (c) {
        case 1:
            return 20.0;
        case 2:
            return 0.0;
        case 4:
        case 5:
            return -15.0;
        case kAbsent:
            switch (w) {
                case kAbsent:
                case 1:
                case 2:
                case 4:
                case 6:
                    return -15.0;
                case 3:
                    return 0.01;
                case 5:
                    return 0.0;
                default:
                    return kNoDepth;
            }
        default:
            return kNoDepth;
    }
}

double WreckDepthOf(const RuleInput& input) {
    if (!input.Attribute("VALSOU").empty()) return input.Real("VALSOU");
    return WreckDepth(NumberOrAbsent(input, "CATWRK"), NumberOrAbsent(input, "WATLEV"));
}

int Wreck(const RuleInput& input) {
    using namespace wreck_category;
    // Settled before any depth or marker is worked out, so remains are never an isolated danger,
    // whatever their sounding.
    if (input.Attribute("CATWRK") == "3") return kRemains;
    const int c = NumberOrAbsent(input, "CATWRK");
    const int w = NumberOrAbsent(input, "WATLEV");
    const bool hasSounding = !input.Attribute("VALSOU").empty();
    const double depth = WreckDepthOf(input);
    const bool qualitySeven = IntegerList(input.Attribute("QUASOU"), input).ContainsAny({7});
    // QUASOU 7 leaves the marker empty without asking for it, so such a wreck cannot become
    // kIsolatedDanger; with a sounding it becomes kSoundedDoubtful at any depth.
    const std::string marker = qualitySeven ? std::string() : GetIsolatedDangerMarker(input, depth);
    if (!marker.empty()) return kIsolatedDanger;
    if (hasSounding && qualitySeven) return kSoundedDoubtful;
    // The wreck limit is 30 m, not the 20 m of rocks and obstructions: 29.9 is kSoundedShallow and
    // 30.0 is kSoundedDeep.
    if (hasSounding && input.Real("VALSOU") < 30.0) return kSoundedShallow;
    if (hasSounding) return kSoundedDeep;
    // From here on there is no sounding. One missing attribute is enough to end here, so CATWRK 4
    // without WATLEV gives kNothingKnown, not kShowing.
    if (c == kAbsent || w == kAbsent) return kNothingKnown;
    if (c == 4 || c == 5) return kShowing;
    if (w == 3 && c == 1) return kNotDangerousDepthUnknown;
    if (w == 3) return kDangerousDepthUnknown;
    // WATLEV 3 has already returned, so this range stands for 1, 2, 4 and 5; codes such as 6 fall
    // through to the last line.
    if (w >= 1 && w <= 5) return kShowing;
    return kDangerousDepthUnknown;
}

}  // namespace

// Gives the depth that the icon rules hand to the marker test, from the same helpers, so the two
// agree. An empty result means either another class or a danger whose depth cannot be told.
std::optional<double> DangerDepth(const RuleInput& input, const std::string& acronym) {
    double depth;
    if (acronym == "WRECKS") {
        depth = WreckDepthOf(input);
    } else if (acronym == "UWTROC" || acronym == "OBSTRN") {
        depth = RockDepth(input);
    } else {
        return std::nullopt;
    }
    // The helpers return kNoDepth unchanged, so exact comparison works; it becomes an empty result
    // here so that callers never compute with it.
    if (depth == kNoDepth) return std::nullopt;
    // What stands dry at every tide is seen as it stands, and never picked out as a hidden danger.
    const int32_t watlev = input.Number("WATLEV");
    // Only a depth that was stood in is dropped: WATLEV 1 without VALSOU gives none, but with
    // VALSOU 2 it gives 2.0.
    if (input.Attribute("VALSOU").empty() && (watlev == 1 || watlev == 2)) return std::nullopt;
    return depth;
}

const std::map<std::string, std::vector<CategoryMeaning>>& DangerCategoryMeanings() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Nothing ties these rows to the enums when compiling: a category added there needs its
    // row here as well.
    static const std::map<std::string, std::vector<CategoryMeaning>> meanings = {
        {"OBSTRN",
         {{obstruction_category::kGroundTackle, "ground tackle"},
          {obstruction_category::kFloating, "floating"},
          {obstruction_category::kFoulGround, "foul ground"},
          {obstruction_category::kUnsounded, "unsounded"},
          {obstruction_category::kUnsoundedCovers, "unsounded, covers and uncovers"},
          {obstruction_category::kUnsoundedDries, "unsounded, dries"},
          {obstruction_category::kSoundedLevelUnknown, "sounded, water level unknown"},
          {obstruction_category::kSounded, "sounded"},
          {obstruction_category::kSoundedDeep, "sounded, deeper than 20 m or always under water"},
          {obstruction_category::kSoundedCovers, "sounded, covers and uncovers"},
          {obstruction_category::kSoundedDries, "sounded, dries"}}},
        {"UWTROC",
         {{rock_category::kSounded, "sounded"},
          {rock_category::kSoundedDeep, "sounded, deeper than 20 m"},
          {rock_category::kDries, "dries"},
          {rock_category::kIsolatedDanger, "isolated danger"},
          {rock_category::kSubmerged, "always under water"},
          {rock_category::kCovers, "covers and uncovers"}}},
        {"WRECKS",
         {{wreck_category::kNothingKnown, "nothing known"},
          {wreck_category::kRemains, "remains"},
          {wreck_category::kIsolatedDanger, "isolated danger"},
          {wreck_category::kSoundedShallow, "sounded, less than 30 m"},
          {wreck_category::kSoundedDeep, "sounded, 30 m or more"},
          {wreck_category::kShowing, "showing hull or mast"},
          {wreck_category::kNotDangerousDepthUnknown, "not dangerous, depth unknown"},
          {wreck_category::kDangerousDepthUnknown, "dangerous, depth unknown"},
          {wreck_category::kSoundedDoubtful, "sounded, doubtful"}}},
    };
    return meanings;
}

// The only way to the three rule functions from outside, since they are local to this file. The
// keys are the acronyms DangerDepth tests, so a danger class added here needs a branch there to
// have a depth.
const PointRules& DangerRules() {
    static const PointRules rules = {{"OBSTRN", Obstruction}, {"UWTROC", Rock}, {"WRECKS", Wreck}};
    return rules;
}

}  // namespace qorvel
