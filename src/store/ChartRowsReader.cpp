#include "store/ChartRowsReader.h"

#include <limits>
#include <stdexcept>

namespace qorvel {

namespace {

std::optional<int64_t> WholeOf(const Value& value) {
    if (const int64_t* number = std::get_if<int64_t>(&value)) return *number;
    return std::nullopt;
}

std::optional<int32_t> Int32Of(const Value& value) {
    const std::optional<int64_t> number = WholeOf(value);
    if (!number || *number < std::numeric_limits<int32_t>::min() || *number > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*number);
}

std::string TextOf(const Value& value) {
    if (const std::string* text = std::get_if<std::string>(&value)) return *text;
    return std::string();
}

}  // namespace

std::vector<RegisteredChart> ChartRowsReader::Charts() {
    const TableDescription* registry = TablesOf(TableKind::kRegistry).front();
    std::vector<RegisteredChart> charts;
    VisitTable(*registry, registry->Name(""), std::nullopt,
               [&charts](StoredRow& row) { charts.push_back(ChartOfRegistryRow(row)); });
    return charts;
}

void ChartRowsReader::VisitRows(const TableDescription& table, int32_t level, std::optional<int64_t> chartUid,
                                const StoredRowVisitor& visit) {
    VisitTable(table, table.Name(std::to_string(level)), chartUid, visit);
}

std::vector<StoredRow> ChartRowsReader::RowsOf(const TableDescription& table, int32_t level, int64_t chartUid) {
    std::vector<StoredRow> rows;
    VisitRows(table, level, chartUid, [&rows](StoredRow& row) { rows.push_back(std::move(row)); });
    return rows;
}

std::vector<StoredRow> ChartRowsReader::RowsOfAllCharts(const TableDescription& table, int32_t level) {
    std::vector<StoredRow> rows;
    VisitRows(table, level, std::nullopt, [&rows](StoredRow& row) { rows.push_back(std::move(row)); });
    return rows;
}

const ColumnDescription& RowIdColumn(const TableDescription& table) {
    for (const ColumnDescription& column : table.columns) {
        if (column.role == ColumnRole::kRowId) return column;
    }
    throw std::logic_error(std::string("the table ") + table.prefix + " is described without a row id");
}

std::vector<const ColumnDescription*> WrittenColumnsOf(const TableDescription& table) {
    std::vector<const ColumnDescription*> columns;
    for (const ColumnDescription& column : table.columns) {
        if (column.Written()) columns.push_back(&column);
    }
    return columns;
}

RegisteredChart ChartOfRegistryRow(const StoredRow& row) {
    const TableDescription& registry = *TablesOf(TableKind::kRegistry).front();
    const std::vector<const ColumnDescription*> written = WrittenColumnsOf(registry);
    const auto value = [&](const std::string& name) -> const Value& {
        static const Value kNull;
        for (size_t i = 0; i < written.size() && i < row.values.size(); ++i) {
            if (name == written[i]->name) return row.values[i];
        }
        return kNull;
    };
    RegisteredChart chart;
    chart.chartUid = row.rowId;
    chart.name = TextOf(value("CHART_NAME"));
    chart.scale = WholeOf(value("CHART_SCALE"));
    chart.level = WholeOf(value("CHART_LEVEL"));
    chart.band = Int32Of(value("INTU"));
    chart.version.edtn = Int32Of(value("EDTN"));
    chart.version.updn = Int32Of(value("UPDN"));
    chart.version.isdt = TextOf(value("ISDT"));
    chart.version.uadt = TextOf(value("UADT"));
    return chart;
}

}  // namespace qorvel
