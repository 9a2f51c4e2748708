// The output tables of a chart level: their exact creation statements and geometry types.
#pragma once

#include <string>
#include <vector>

namespace qorvel {

struct LevelTable {
    const char* prefix;
    std::vector<const char*> columnPieces;  // after PK_UID, CHARTID, RCID and OBJL, as written
    const char* geometryType;
};

// The ten tables of every level, in creation order.
const std::vector<LevelTable>& LevelTables();

// "CREATE TABLE IF NOT EXISTS <prefix><level> (PK_UID ..., <pieces>)".
std::string CreateTableStatement(const LevelTable& table, const std::string& level);

}  // namespace qorvel
