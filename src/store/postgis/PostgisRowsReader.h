// A PostGIS schema read back through libpq: its geometries as ST_AsBinary gives them, on a
// connection whose transactions are all read-only, each table fetched through a cursor so that a
// large table never waits whole in memory.
#pragma once

#include "store/ChartRowsReader.h"
#include "store/postgis/PgHandles.h"

#include <set>
#include <string>

namespace qorvel {

class PostgisRowsReader final : public ChartRowsReader {
public:
    // Connects to read the schema (a plain identifier, as PlainSchemaName takes it). Throws
    // UnreadableDatabase naming the database without its password when the schema name is no plain
    // identifier, the server cannot be reached or the schema holds no chart registry.
    PostgisRowsReader(const std::string& uri, const std::string& schema);

    const std::string& Label() const override { return label_; }

private:
    void VisitTable(const TableDescription& table, const std::string& tableName, std::optional<int64_t> chartUid,
                    const StoredRowVisitor& visit) override;
    // The table's column names (lower case, as PostgreSQL keeps unquoted names); none when the schema
    // holds no such table.
    std::set<std::string> ColumnsOf(const std::string& tableName);
    void FetchRows(const TableDescription& table, const std::string& tableName, const std::string& select,
                   const StoredRowVisitor& visit);

    std::string schema_;
    std::string label_;
    PgConnection connection_;
};

}  // namespace qorvel
