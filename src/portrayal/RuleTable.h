// Portrayal rules as data: rows of (classes, condition, outcome), tested top to bottom.
#pragma once

#include "catalogue/AttributeAccess.h"
#include "portrayal/PortrayalContext.h"
#include "s57/Chart.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace qorvel {

// What a rule reads, and all it reads: the chart (for its catalogue), the feature, and what
// the chart's rules share. Nothing here changes while a chart is portrayed, so a rule gives
// the same answer whichever feature or class is portrayed before it.
struct RuleInput {
    const Chart& chart;
    const Feature& feature;
    const PortrayalContext& context;
    // Counts the code lists read for the feature that lost values; the writer reports them.
    int* lostLists = nullptr;

    // The attribute's whole text in ASCII, as the rules compare it; empty when the feature does
    // not carry it.
    std::string Attribute(const char* acronym) const { return GetAttributeAsciiValue(chart, feature, acronym); }
    // The attribute's whole text in UTF-8, as a table stores it; empty when the feature does not
    // carry it. Rules decide on Attribute and store Text, so that a letter outside ASCII changes
    // what a label says, never which label it is.
    std::string Text(const char* acronym) const { return GetAttributeValue(chart, feature, acronym); }
    // The attribute read as the C library reads an integer: 0 when absent or not a number.
    int32_t Number(const char* acronym) const;
    // The attribute read as the C library reads a double: 0 when absent or not a number.
    double Real(const char* acronym) const;
};

using Condition = std::function<bool(const RuleInput&)>;

// The attribute's whole text is one of the values ("1,2" is none of "1" and "2").
Condition is(const char* acronym, std::initializer_list<const char*> values);
Condition present(const char* acronym);
Condition absent(const char* acronym);
// The number of the attribute (C text-to-integer, absent reads 0) is one of the values.
Condition number_in(const char* acronym, std::initializer_list<int> values);
Condition all_of(std::initializer_list<Condition> conditions);
Condition always();

// Acronyms of one row, written as in the rule tables: "AIRARE, BUISGL, CRANES".
class ClassList {
public:
    ClassList(const char* acronyms);  // NOLINT: rows are written with plain texts
    bool Contains(const std::string& acronym) const;

private:
    std::vector<std::string> acronyms_;
};

// A fixed value, or a named rule that computes it.
template <class T>
class Outcome {
public:
    template <class U, class = std::enable_if_t<std::is_convertible_v<U, T> && !std::is_pointer_v<std::decay_t<U>>>>
    Outcome(U value) : compute_([v = T(value)](const RuleInput&) { return v; }) {}  // NOLINT
    Outcome(const char* value) : compute_([v = T(value)](const RuleInput&) { return v; }) {}  // NOLINT
    Outcome(T (*rule)(const RuleInput&)) : compute_(rule) {}  // NOLINT
    T operator()(const RuleInput& input) const { return compute_(input); }

private:
    std::function<T(const RuleInput&)> compute_;
};

template <class T>
struct RuleRow {
    ClassList classes;
    Condition when;
    Outcome<T> result;
};

// The first row of the acronym whose condition holds gives the result; an acronym without
// rows, or whose rows all fail, gives the fallback.
template <class T>
class RuleTable {
public:
    RuleTable(std::initializer_list<RuleRow<T>> rows, T fallback) : rows_(rows), fallback_(std::move(fallback)) {}

    T Evaluate(const std::string& acronym, const RuleInput& input) const {
        for (const RuleRow<T>& row : rows_) {
            if (row.classes.Contains(acronym) && row.when(input)) return row.result(input);
        }
        return fallback_;
    }

private:
    std::vector<RuleRow<T>> rows_;
    T fallback_;
};

// A set of class acronyms, compared as whole six-character texts.
class ClassSet {
public:
    ClassSet(std::initializer_list<const char*> acronyms);
    bool Contains(const std::string& acronym) const;
    size_t size() const { return acronyms_.size(); }

private:
    std::vector<std::string> acronyms_;  // sorted
};

}  // namespace qorvel
