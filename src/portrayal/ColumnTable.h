// Icon rule tables written as in the rule books: one column per attribute, one row per case.
#pragma once

#include "portrayal/RuleTable.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace qorvel {

// A cell that holds when the attribute is present, whatever its text.
constexpr const char* kPresent = "\x01present";

// A table's rows as plain text, for the tools that draw what each category shows: a cell ""
// places no condition, "present" asks only that the attribute be there.
struct ColumnTableDescription {
    struct Row {
        std::vector<std::string> cells;
        int category;
    };
    std::vector<std::string> columns;
    std::vector<Row> rows;
};

// Each cell holds the exact whole text the column's attribute must have; an empty cell places
// no condition. The first row whose cells all hold gives the category.
template <size_t N>
class ColumnTable {
public:
    struct Row {
        std::array<const char*, N> cells;
        int category;
    };

    ColumnTable(std::array<const char*, N> columns, std::vector<Row> rows)
        : columns_(columns), rows_(std::move(rows)) {}

    // The category of the first row that holds; `otherwise` when none does.
    int Evaluate(const RuleInput& input, int otherwise) const {
        std::array<std::string, N> values;
        for (size_t i = 0; i < N; ++i) values[i] = input.Attribute(columns_[i]);
        for (const Row& row : rows_) {
            if (Holds(row, values)) return row.category;
        }
        return otherwise;
    }

    // Every row in order; a category below zero hands the feature on to the rule's later steps.
    ColumnTableDescription Describe() const {
        ColumnTableDescription description{{columns_.begin(), columns_.end()}, {}};
        for (const Row& row : rows_) {
            std::vector<std::string> cells;
            for (const char* cell : row.cells) cells.emplace_back(CellText(cell));
            description.rows.push_back({std::move(cells), row.category});
        }
        return description;
    }

private:
    static const char* CellText(const char* cell) {
        if (cell == nullptr) return "";
        return std::strcmp(cell, kPresent) == 0 ? "present" : cell;
    }

    static bool Holds(const Row& row, const std::array<std::string, N>& values) {
        for (size_t i = 0; i < N; ++i) {
            const char* cell = row.cells[i];
            if (cell == nullptr || *cell == '\0') continue;
            if (std::strcmp(cell, kPresent) == 0 ? values[i].empty() : values[i] != cell) return false;
        }
        return true;
    }

    std::array<const char*, N> columns_;
    std::vector<Row> rows_;
};

// A point rule given wholly by one table; every table ends with an unconditional row, except
// where a class keeps the category -1 of a class without a rule.
template <const auto& table>
int FromTable(const RuleInput& input) {
    return table.Evaluate(input, -1);
}

}  // namespace qorvel
