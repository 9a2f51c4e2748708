#include "store/postgis/PostgisRowsReader.h"

#include "geometry/WkbReader.h"
#include "store/postgis/PostgisDatabase.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace qorvel {

namespace {

// Rows fetched from the cursor at a time.
constexpr int kFetchRows = 5000;

std::string Lower(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

// A value of a described column from its text; nothing when the text is not of the column's type.
std::optional<Value> ValueOfText(const char* text, const ColumnDescription& column) {
    const std::string type = column.sqlType;
    const char* end = text + std::strlen(text);
    if (type == "INTEGER") {
        int64_t number = 0;
        const auto [stop, error] = std::from_chars(text, end, number);
        if (error != std::errc() || stop != end) return std::nullopt;
        return Value(number);
    }
    if (type == "DOUBLE") {
        // strtod, which also takes the server's NaN and Infinity.
        char* stop = nullptr;
        const double number = std::strtod(text, &stop);
        if (stop != end || stop == text) return std::nullopt;
        return Value(number);
    }
    return Value(std::string(text, end));
}

}  // namespace

PostgisRowsReader::PostgisRowsReader(const std::string& uri, const std::string& schema)
    : schema_(PlainSchemaName(schema)) {
    if (schema_.empty()) throw UnreadableDatabase("the schema name is not a plain identifier: " + schema);
    label_ = PostgresLabel(uri) + ", schema " + schema_;
    const std::string problem = connection_.Open(uri);
    if (!problem.empty()) throw UnreadableDatabase("cannot connect to the " + label_ + " (" + problem + ")");
    try {
        if (PQsetClientEncoding(connection_.get(), "UTF8") != 0) {
            throw StoreError("the connection", connection_.ErrorText());
        }
        // Every transaction of the reader may only read, whatever a caller does; doubles in text
        // with every digit they hold.
        connection_.Execute("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", "the connection");
        connection_.Execute("SET extra_float_digits = 3", "the connection");
    } catch (const StoreError& error) {
        throw UnreadableDatabase("cannot read the " + label_ + ": " + error.what());
    }
    const TableDescription& registry = *TablesOf(TableKind::kRegistry).front();
    if (ColumnsOf(registry.Name("")).empty()) {
        throw UnreadableDatabase("the " + label_ + " holds no converted charts (it has no " +
                                 Lower(registry.Name("")) + " table)");
    }
}

std::set<std::string> PostgisRowsReader::ColumnsOf(const std::string& tableName) {
    std::set<std::string> columns;
    try {
        const PgResult found = connection_.Execute(
            "SELECT column_name FROM information_schema.columns WHERE table_schema = $1 AND table_name = $2",
            Lower(tableName), {schema_, Lower(tableName)});
        for (int row = 0; row < PQntuples(found.get()); ++row) columns.insert(PQgetvalue(found.get(), row, 0));
    } catch (const StoreError& error) {
        throw UnreadableDatabase("cannot read the columns of " + Lower(tableName) + " of the " + label_ + ": " +
                                 error.Message());
    }
    return columns;
}

void PostgisRowsReader::VisitTable(const TableDescription& table, const std::string& tableName,
                                   std::optional<int64_t> chartUid, const StoredRowVisitor& visit) {
    const std::string name = Lower(tableName);
    try {
        // One snapshot for the columns and every row, also while another batch commits charts.
        PgTransaction transaction(connection_, name);
        connection_.Execute("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ", name);
        const std::set<std::string> present = ColumnsOf(tableName);
        if (present.empty()) return;
        const auto has = [&present](const std::string& column) { return present.count(Lower(column)) != 0; };
        const std::string rowId = Lower(RowIdColumn(table).name);
        if (!has(rowId)) throw StoreError(name, "it has no " + rowId + " column");
        // A column a database made before lacks reads as NULL.
        std::string select = "SELECT " + rowId;
        for (const ColumnDescription* column : WrittenColumnsOf(table)) {
            select += ", " + (has(column->name) ? Lower(column->name) : std::string("NULL"));
        }
        select += table.HasGeometry() && has("geometry") ? ", encode(ST_AsBinary(geometry), 'hex')" : ", NULL";
        select += " FROM " + PgConnection::QuoteIdentifier(schema_) + "." + name;
        if (chartUid) {
            if (!has("chartid")) return;
            select += " WHERE chartid = " + std::to_string(*chartUid);
        }
        select += " ORDER BY " + rowId;
        FetchRows(table, name, select, visit);
        transaction.Commit();
    } catch (const StoreError& error) {
        throw UnreadableDatabase("cannot read " + name + " of the " + label_ + ": " + error.Message());
    }
}

void PostgisRowsReader::FetchRows(const TableDescription& table, const std::string& tableName,
                                  const std::string& select, const StoredRowVisitor& visit) {
    connection_.Execute("DECLARE qorvel_rows NO SCROLL CURSOR FOR " + select, tableName);
    const std::vector<const ColumnDescription*> written = WrittenColumnsOf(table);
    const int geometryColumn = static_cast<int>(written.size()) + 1;
    const std::string fetch = "FETCH " + std::to_string(kFetchRows) + " FROM qorvel_rows";
    for (;;) {
        const PgResult fetched = connection_.Execute(fetch, tableName);
        const int rows = PQntuples(fetched.get());
        if (PQnfields(fetched.get()) != geometryColumn + 1) {
            throw StoreError(tableName, "the server gave " + std::to_string(PQnfields(fetched.get())) + " columns");
        }
        for (int r = 0; r < rows; ++r) {
            StoredRow row;
            const std::optional<Value> rowId =
                ValueOfText(PQgetvalue(fetched.get(), r, 0), RowIdColumn(table));
            if (!rowId || !std::holds_alternative<int64_t>(*rowId)) {
                throw StoreError(tableName, "a row id that is no whole number");
            }
            row.rowId = std::get<int64_t>(*rowId);
            const std::string where = "the row " + std::to_string(row.rowId);
            row.values.reserve(written.size());
            for (int i = 1; i < geometryColumn; ++i) {
                if (PQgetisnull(fetched.get(), r, i)) {
                    row.values.emplace_back();
                    continue;
                }
                const ColumnDescription& column = *written[static_cast<size_t>(i - 1)];
                std::optional<Value> value = ValueOfText(PQgetvalue(fetched.get(), r, i), column);
                if (!value) throw StoreError(tableName, where + " holds no " + column.sqlType + " in " + column.name);
                row.values.push_back(std::move(*value));
            }
            if (!PQgetisnull(fetched.get(), r, geometryColumn)) {
                WkbReading reading = ReadHexWkb(PQgetvalue(fetched.get(), r, geometryColumn));
                if (!reading.geometry) throw StoreError(tableName, where + ": its geometry cannot be read: " +
                                                                       reading.failure);
                row.geometry = std::move(reading.geometry);
            }
            visit(row);
        }
        if (rows < kFetchRows) break;
    }
    connection_.Execute("CLOSE qorvel_rows", tableName);
}

}  // namespace qorvel
