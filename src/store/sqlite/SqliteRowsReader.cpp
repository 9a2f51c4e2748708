#include "store/sqlite/SqliteRowsReader.h"

#include "store/sqlite/Statement.h"

#include <cctype>
#include <utility>

namespace qorvel {

namespace {

std::string Upper(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The identifier quoted for SQL text; every name here comes from the table descriptions.
std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

Value ColumnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER: return int64_t{sqlite3_column_int64(statement, column)};
        case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
        case SQLITE_NULL: return Value();
        case SQLITE_BLOB: {
            const void* bytes = sqlite3_column_blob(statement, column);
            const int size = sqlite3_column_bytes(statement, column);
            return bytes != nullptr ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size))
                                    : std::string();
        }
        default: {
            const unsigned char* text = sqlite3_column_text(statement, column);
            const int size = sqlite3_column_bytes(statement, column);
            return text != nullptr ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
                                   : std::string();
        }
    }
}

}  // namespace

SqliteRowsReader::SqliteRowsReader(const std::string& path, const std::string& kind, ExtensionLoader load)
    : label_(kind + " " + path) {
    const std::string problem = connection_.OpenToRead(path, kBusyTimeoutMilliseconds, load);
    if (!problem.empty()) throw UnreadableDatabase("cannot open the " + label_ + " (" + problem + ")");
    const TableDescription& registry = *TablesOf(TableKind::kRegistry).front();
    if (ColumnsOf(registry.Name("")).empty()) {
        throw UnreadableDatabase("the " + label_ + " holds no converted charts (it has no " + registry.Name("") +
                                 " table)");
    }
}

void SqliteRowsReader::Unreadable(const std::string& what, const std::string& why) const {
    throw UnreadableDatabase("cannot read " + what + " of the " + label_ + ": " + why);
}

std::set<std::string> SqliteRowsReader::ColumnsOf(const std::string& tableName) {
    Statement info(connection_, "PRAGMA table_info(" + Quoted(tableName) + ")");
    if (!info.Prepared()) Unreadable("the columns of " + tableName, ErrorMessage(connection_));
    std::set<std::string> columns;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(info.get())) == SQLITE_ROW) columns.insert(Upper(info.ColumnText(1)));
    if (step != SQLITE_DONE) Unreadable("the columns of " + tableName, ErrorMessage(connection_));
    return columns;
}

void SqliteRowsReader::VisitTable(const TableDescription& table, const std::string& tableName,
                                  std::optional<int64_t> chartUid, const StoredRowVisitor& visit) {
    const std::set<std::string> present = ColumnsOf(tableName);
    if (present.empty()) return;
    const auto has = [&present](const std::string& name) { return present.count(Upper(name)) != 0; };
    const std::string rowId = RowIdColumn(table).name;
    if (!has(rowId)) Unreadable(tableName, "it has no " + rowId + " column");
    // A column a database made before lacks reads as NULL.
    std::string sql = "SELECT " + Quoted(rowId);
    const std::vector<const ColumnDescription*> written = WrittenColumnsOf(table);
    for (const ColumnDescription* column : written) sql += ", " + (has(column->name) ? Quoted(column->name) : "NULL");
    // The stored value beside its bytes: a value the flavour's functions cannot read is told from NULL.
    const bool hasGeometry = table.HasGeometry() && has("Geometry");
    sql += hasGeometry ? ", " + GeometryExpression() + ", \"Geometry\" IS NOT NULL" : ", NULL, 0";
    sql += " FROM " + Quoted(tableName);
    if (chartUid) {
        if (!has("CHARTID")) return;
        sql += " WHERE \"CHARTID\" = ?";
    }
    sql += " ORDER BY " + Quoted(rowId);

    Statement select(connection_, sql);
    if (!select.Prepared()) Unreadable(tableName, ErrorMessage(connection_));
    if (chartUid) select.BindInt(1, *chartUid);
    const int geometryColumn = static_cast<int>(written.size()) + 1;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        StoredRow row;
        row.rowId = select.ColumnInt(0);
        row.values.reserve(written.size());
        for (int i = 1; i < geometryColumn; ++i) row.values.push_back(ColumnValue(select.get(), i));
        const bool stored = sqlite3_column_int(select.get(), geometryColumn + 1) != 0;
        const int type = sqlite3_column_type(select.get(), geometryColumn);
        const std::string where = "the row " + std::to_string(row.rowId) + " of " + tableName;
        if (type == SQLITE_BLOB) {
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(select.get(), geometryColumn));
            const int size = sqlite3_column_bytes(select.get(), geometryColumn);
            WkbReading reading = DecodeGeometry(bytes, static_cast<size_t>(size));
            if (!reading.geometry) Unreadable(where, "its geometry cannot be read: " + reading.failure);
            row.geometry = std::move(reading.geometry);
        } else if (stored) {
            Unreadable(where, "its geometry is no geometry blob");
        }
        visit(row);
    }
    if (step != SQLITE_DONE) Unreadable(tableName, ErrorMessage(connection_));
}

}  // namespace qorvel
