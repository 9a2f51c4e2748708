// The second marker name of an area: its restriction symbol.
#include "portrayal/AreaRules.h"
#include "portrayal/SharedRules.h"

namespace qorvel {

namespace {

// Codes of RESTRN (R) and CATREA (C) searched by the restriction rules.
const std::initializer_list<int> kEntryRestricted = {7, 8, 14};
// This is kAnchoring and kFishing together, so a code added to either belongs here as well.
const std::initializer_list<int> kAnchoringOrFishing = {1, 2, 3, 4, 5, 6};
const std::initializer_list<int> kAnchoring = {1, 2};
const std::initializer_list<int> kFishing = {3, 4, 5, 6};
const std::initializer_list<int> kInformation = {9, 10, 11, 12, 13};
const std::initializer_list<int> kCategorySetA = {1, 8, 9, 12, 14, 19, 21, 25};
const std::initializer_list<int> kCategorySetB = {4, 5, 6, 7, 10, 18, 20, 22, 23, 24};

// Order decides: an ACHARE whose CATACH is exactly "8" must meet its own row before the general
// one. Because the whole text is compared, a RESARE with CATREA "27,28" passes both special rows
// and gets its marker from GetRestrictionMarkerWithCategory.
const RuleTable<std::string> kMarkerNames2 = {
    {
        {"ACHARE", is("CATACH", {"8"}), GetRestrictionMarker},
        {"ACHARE", always(), GetRestrictionMarkerWithCategory},
        {"RESARE", is("CATREA", {"27"}), "ESSARE01"},
        {"RESARE", is("CATREA", {"28"}), "PSSARE01"},
        {"RESARE", always(), GetRestrictionMarkerWithCategory},
        {"DMPGRD, CBLARE, FAIRWY, ICNARE, PIPARE, MARCUL, MIPARE, OSPARE, PRCARE, SPLARE, SUBTLN, TESARE, TSSCRS, "
         "TSSLPT, TSSRON",
         always(), GetRestrictionMarker},
    },
    ""};

}  // namespace

std::string GetAreaMarkerName2(const RuleInput& input, const std::string& acronym) {
    return kMarkerNames2.Evaluate(acronym, input);
}

std::string GetRestrictionMarker(const RuleInput& input) {
    const std::string restrn = input.Attribute("RESTRN");
    if (restrn.empty()) return std::string();
    // Passing the input lets a list that lost values be counted.
    const IntegerList r(restrn, input);
    const bool entry = r.ContainsAny(kEntryRestricted);
    const bool anchoring = r.ContainsAny(kAnchoring);
    const bool fishing = r.ContainsAny(kFishing);
    const bool information = r.ContainsAny(kInformation);
    // Entry outranks anchoring, anchoring outranks fishing, and information comes last. RESTRN
    // "7,1,9" gives ENTRES61, since the anchoring test comes before the information test.
    if (entry && r.ContainsAny(kAnchoringOrFishing)) return "ENTRES61";
    if (entry && information) return "ENTRES71";
    if (entry) return "ENTRES51";
    if (anchoring && fishing) return "ACHRES61";
    if (anchoring && information) return "ACHRES71";
    if (anchoring) return "ACHRES51";
    if (fishing && information) return "FSHRES71";
    if (fishing) return "FSHRES51";
    if (information) return "INFARE51";
    // RESTRN has text but none of the searched codes, for example "20".
    return "RSRDEF51";
}

// CATREA only refines a restriction: without RESTRN the result is empty, whatever the category
// says.
std::string GetRestrictionMarkerWithCategory(const RuleInput& input) {
    const std::string restrn = input.Attribute("RESTRN");
    if (restrn.empty()) return std::string();
    const IntegerList r(restrn, input);
    const IntegerList c(input.Attribute("CATREA"), input);
    const bool information = r.ContainsAny(kInformation);
    const bool setA = c.ContainsAny(kCategorySetA);
    const bool setB = c.ContainsAny(kCategorySetB);
    if (r.ContainsAny(kEntryRestricted)) {
        if (r.ContainsAny(kAnchoringOrFishing) || setA) return "ENTRES61";
        if (information || setB) return "ENTRES71";
        return "ENTRES51";
    }
    if (r.ContainsAny(kAnchoring)) {
        if (r.ContainsAny(kFishing) || setA) return "ACHRES61";
        if (information || setB) return "ACHRES71";
        return "ACHRES51";
    }
    if (r.ContainsAny(kFishing)) {
        // Set A comes before information here and keeps the plain fishing marker: RESTRN "3,9"
        // gives FSHRES51 with CATREA "1" and FSHRES71 without it.
        if (setA) return "FSHRES51";
        if (information || setB) return "FSHRES71";
        return "FSHRES51";
    }
    // With no entry, anchoring or fishing code, the category sets have no say.
    return information ? "INFARE51" : "RSRDEF51";
}

}  // namespace qorvel
