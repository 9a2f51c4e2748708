// A chart store that keeps its tables in memory: rows as the writers hand them over, with the same
// insert-if-absent keys and the same all-or-nothing charts and tables as a stored database. The
// smallest backend: its hooks show what any other must do, and the tests check the stored backends'
// rows against it.
#pragma once

#include "store/ChartStore.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qorvel {

// A row as recorded: its values, and its geometry as well-known text, of the type it is stored as
// (empty for NULL).
struct RecordedRow {
    std::vector<Value> values;
    std::string geometry;
};

class MemoryDatabase : public ChartStore {
public:
    MemoryDatabase() = default;
    ~MemoryDatabase() override { EndChartWork(); }
    MemoryDatabase(const MemoryDatabase&) = delete;
    MemoryDatabase& operator=(const MemoryDatabase&) = delete;

    std::string Open(const std::string& path) override;
    void EnsureTables(TableKind kind, int32_t level) override;

    // The registered chart names, in registration order: a chart's number is its place, from 1.
    const std::vector<std::string>& Charts() const { return contents_.charts; }
    // What is registered for the chart number (from 1): its scale, level, band and version.
    const ChartFacts& FactsOfChart(int32_t chartUid) const {
        return contents_.facts.at(static_cast<size_t>(chartUid) - 1);
    }
    // The version registered for the chart number (from 1).
    const ChartVersion& VersionOfChart(int32_t chartUid) const { return FactsOfChart(chartUid).version; }
    // Registers a chart as a registry without version columns holds it: version and band unknown.
    void RegisterWithoutVersion(const std::string& fileName);
    bool HasTable(const std::string& tableName) const { return contents_.tables.count(tableName) != 0; }
    // The rows of the table in insertion order; none for a table never ensured.
    std::vector<RecordedRow> RowsOf(const std::string& tableName) const;
    // The value of a recorded row in the named column of the table.
    static const Value& ValueOf(const TableDescription& table, const RecordedRow& row, const std::string& column);

    struct Table {
        const TableDescription* description = nullptr;
        std::vector<RecordedRow> rows;
        std::set<std::vector<Value>> keys;
    };
    // Everything the database holds, which a chart's transaction returns to when rolled back.
    struct Contents {
        std::map<std::string, Table> tables;
        std::vector<std::string> charts;
        // Beside charts, each chart's registered facts.
        std::vector<ChartFacts> facts;
    };

protected:
    // Protected, so that a test's store can watch them.
    std::unique_ptr<ChartTransaction> BeginTransaction() override;
    RegistryEntry RegisterName(const std::string& fileName, const ChartFacts& facts) override;
    void KeepVersion(int32_t chartUid, const ChartFacts& facts) override;
    bool HoldsRowsOf(const TableDescription& table, int32_t level, int32_t chartUid) override;
    void DeleteRowsOf(const TableDescription& table, int32_t level, int32_t chartUid) override;
    // Throws a StoreError naming the table when it was never ensured, as a missing table does.
    std::unique_ptr<TableFill> FillTable(const TableDescription& table, int32_t level, bool chartRowsAbsent) override;
    void CloseDatabase() override {}

private:
    Contents contents_;
};

}  // namespace qorvel
