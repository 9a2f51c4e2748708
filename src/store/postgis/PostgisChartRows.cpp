#include "store/postgis/PostgisChartRows.h"

#include "store/postgis/PgHandles.h"
#include "store/postgis/PostgisDatabase.h"
#include "tables/TableCatalogue.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace qorvel {

namespace {

// The summary's tables in its column order.
std::vector<const TableDescription*> SummaryTables() {
    std::vector<const TableDescription*> tables;
    for (const TableDescription& table : TableCatalogue()) {
        if (table.summaryColumn > 0) tables.push_back(&table);
    }
    std::stable_sort(tables.begin(), tables.end(), [](const TableDescription* a, const TableDescription* b) {
        return a->summaryColumn < b->summaryColumn;
    });
    return tables;
}

std::string Lower(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

int64_t NumberAt(const PGresult* result, int row, int column) {
    return std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
}

// The schema's tables, by their PostgreSQL names.
std::vector<std::string> TablesOfSchema(PgConnection& connection, const std::string& schema) {
    const PgResult found =
        connection.Execute("SELECT tablename FROM pg_tables WHERE schemaname = $1", "pg_tables", {schema});
    std::vector<std::string> names;
    for (int row = 0; row < PQntuples(found.get()); ++row) names.push_back(PQgetvalue(found.get(), row, 0));
    return names;
}

std::vector<ChartRowCount> CountedCharts(PgConnection& connection, const std::string& schema,
                                         const std::string& label) {
    const std::string quotedSchema = PgConnection::QuoteIdentifier(schema);
    const std::vector<std::string> present = TablesOfSchema(connection, schema);
    const auto isPresent = [&present](const std::string& name) {
        return std::find(present.begin(), present.end(), name) != present.end();
    };
    if (!isPresent("chart_file_name")) {
        throw UnreadableDatabase("the " + label + " holds no converted charts in the schema " + schema +
                                 " (it has no chart_file_name table)");
    }
    const PgResult registered = connection.Execute(
        "SELECT chart_uid, chart_name, chart_scale FROM " + quotedSchema + ".chart_file_name ORDER BY chart_uid",
        "chart_file_name");
    std::vector<ChartRowCount> charts;
    std::map<int64_t, size_t> byUid;
    for (int row = 0; row < PQntuples(registered.get()); ++row) {
        ChartRowCount chart;
        chart.uid = NumberAt(registered.get(), row, 0);
        chart.name = PQgetvalue(registered.get(), row, 1);
        chart.scale = NumberAt(registered.get(), row, 2);
        byUid.emplace(chart.uid, charts.size());
        charts.push_back(std::move(chart));
    }
    for (const TableDescription* table : SummaryTables()) {
        const std::string described = table->Name("10");
        const std::string name = Lower(described);
        if (!isPresent(name)) continue;
        std::vector<int64_t> counts(charts.size(), 0);
        const PgResult counted = connection.Execute(
            "SELECT chartid, count(*) FROM " + quotedSchema + "." + name + " GROUP BY chartid", name);
        for (int row = 0; row < PQntuples(counted.get()); ++row) {
            // Rows of no registered chart are not shown, as the registry's charts alone are.
            if (PQgetisnull(counted.get(), row, 0)) continue;
            const auto found = byUid.find(NumberAt(counted.get(), row, 0));
            if (found != byUid.end()) counts[found->second] = NumberAt(counted.get(), row, 1);
        }
        for (size_t i = 0; i < charts.size(); ++i) charts[i].rows.emplace_back(described, counts[i]);
    }
    return charts;
}

}  // namespace

std::vector<ChartRowCount> PostgisChartRows(const std::string& uri, const std::string& schema) {
    const std::string name = PlainSchemaName(schema);
    if (name.empty()) throw UnreadableDatabase("the schema name is not a plain identifier: " + schema);
    const std::string label = PostgresLabel(uri);
    PgConnection connection;
    const std::string problem = connection.Open(uri);
    if (!problem.empty()) throw UnreadableDatabase("cannot connect to the " + label + " (" + problem + ")");
    try {
        if (PQsetClientEncoding(connection.get(), "UTF8") != 0) {
            throw StoreError("the connection", connection.ErrorText());
        }
        // Every count of one snapshot, also while another batch commits charts.
        connection.Execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", "the connection");
        std::vector<ChartRowCount> charts = CountedCharts(connection, name, label);
        connection.Execute("COMMIT", "the connection");
        return charts;
    } catch (const StoreError& error) {
        throw UnreadableDatabase("cannot read the " + label + ": " + error.what());
    }
}

}  // namespace qorvel
