// What every SQLite file of ours shares when it is read back: the connection opened to read only,
// the registry that makes a file one of ours, and each described table's columns as the file has
// them. A flavour says how its geometry column is selected and decoded.
#pragma once

#include "geometry/WkbReader.h"
#include "store/ChartRowsReader.h"
#include "store/sqlite/Connection.h"

#include <set>
#include <string>

namespace qorvel {

class SqliteRowsReader : public ChartRowsReader {
public:
    const std::string& Label() const override { return label_; }

protected:
    // Opens the file at path to read only, with the flavour's extension when one is given, as what
    // messages call "the <kind> <path>". Throws UnreadableDatabase naming it when it cannot be
    // opened, is no SQLite database or holds no chart registry.
    SqliteRowsReader(const std::string& path, const std::string& kind, ExtensionLoader load);

    // The select expression of the table's Geometry column, giving bytes that DecodeGeometry reads.
    virtual std::string GeometryExpression() const = 0;
    virtual WkbReading DecodeGeometry(const unsigned char* bytes, size_t size) const = 0;

private:
    void VisitTable(const TableDescription& table, const std::string& tableName, std::optional<int64_t> chartUid,
                    const StoredRowVisitor& visit) override;
    // The table's column names in upper case; none when the file holds no such table.
    std::set<std::string> ColumnsOf(const std::string& tableName);
    [[noreturn]] void Unreadable(const std::string& what, const std::string& why) const;

    std::string label_;
    Connection connection_;
};

}  // namespace qorvel
