// A Database that keeps its tables in memory: rows as the writers hand them over, with the same
// insert-if-absent keys and the same all-or-nothing charts and tables as a stored database. It
// lives beside the SpatiaLite one so that tests, and any backend to come, check rows against
// the interface alone.
#pragma once

#include "store/Database.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qorvel {

// A row as recorded: its values, and its geometry as well-known text, as the geometry stored
// in a SpatiaLite blob reads (empty for NULL).
struct RecordedRow {
    std::vector<Value> values;
    std::string geometry;
};

class MemoryDatabase : public Database {
public:
    std::string Open(const std::string& path) override;
    void BeginChart() override;
    ChartRegistration RegisterChart(const std::string& fileName, int32_t scale, int32_t level,
                                    const ChartVersion& version, TableKind batchKind) override;
    void EnsureTables(TableKind kind, int32_t level) override;
    // Throws a StoreError naming the table when it was never ensured, as a missing table does.
    void BeginTable(const TableDescription& table, int32_t level) override;
    void InsertRow(Row row) override;
    void FinishTable() noexcept override;
    void AbandonTable() noexcept override;
    bool CommitChart() override;
    void RollBackChart() override;
    void Close() override;

    // The registered chart names, in registration order: a chart's number is its place, from 1.
    const std::vector<std::string>& Charts() const { return charts_; }
    // The version registered for the chart number (from 1).
    const ChartVersion& VersionOfChart(int32_t chartUid) const {
        return versions_.at(static_cast<size_t>(chartUid) - 1);
    }
    // Registers a chart as a registry without version columns holds it: version unknown.
    void RegisterWithoutVersion(const std::string& fileName);
    bool HasTable(const std::string& tableName) const { return tables_.count(tableName) != 0; }
    // The rows of the table in insertion order; none for a table never ensured.
    std::vector<RecordedRow> RowsOf(const std::string& tableName) const;
    // The value of a recorded row in the named column of the table.
    static const Value& ValueOf(const TableDescription& table, const RecordedRow& row, const std::string& column);

private:
    struct Table {
        const TableDescription* description = nullptr;
        std::vector<RecordedRow> rows;
        std::set<std::vector<Value>> keys;
    };
    using Tables = std::map<std::string, Table>;

    Tables tables_;
    std::vector<std::string> charts_;
    // Beside charts_, each chart's registered version.
    std::vector<ChartVersion> versions_;
    // What a rollback returns to.
    std::optional<Tables> chartStart_;
    std::vector<std::string> chartsAtStart_;
    std::vector<ChartVersion> versionsAtStart_;

    // Deletes the chart's rows, and their keys, from the tables a batch of the kind writes.
    void DeleteChartRows(int32_t chartUid, int32_t level, TableKind batchKind);
    // Whether a table of the kind at the level holds a row of the chart.
    bool HoldsChartRows(int32_t chartUid, int32_t level, TableKind kind) const;
    std::string currentTable_;
    // The begun table as it was before its rows, which abandoning it returns to.
    std::optional<Table> tableStart_;
};

}  // namespace qorvel
