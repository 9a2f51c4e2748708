// The SpatiaLite implementation of the output database.
#pragma once

#include "store/BatchJournal.h"
#include "store/DBH_Base.h"
#include "store/InsertTriggers.h"

#include <sqlite3.h>

#include <vector>

namespace qorvel {

class DBHandler_Spatialite : public DBH_Base {
public:
    DBHandler_Spatialite() = default;
    DBHandler_Spatialite(const DBHandler_Spatialite&) = delete;
    DBHandler_Spatialite& operator=(const DBHandler_Spatialite&) = delete;
    // Does not close the database: the owner calls CloseDatabase first.
    ~DBHandler_Spatialite() override = default;

    void OpenDatabase(const std::string& path) override;
    void BindChart(Chart& boundChart) override;
    void InitChartLevelTables() override;
    bool RecordExists(const std::string& tableName, int32_t rcid) override;
    void ProcessAreaCommonA() override;
    void ProcessAreaCommonL() override;
    void ProcessAreaCommonM() override;
    void ProcessAreaCustomize() override;
    void ProcessAreaDEPARE() override;
    void ProcessAreaLNDARE() override;
    void ProcessAreaDEPARETiled() override;
    void ProcessAreaLNDARETiled() override;
    void ProcessAreaDRGARE() override;
    void ProcessAreaOBSTRN() override;
    void ProcessLineCommonML() override;
    void ProcessPointCommonIcon() override;
    void ProcessPointSOUNDG() override;
    void CloseDatabase() override;

    // Creates the two tiled area tables (MULTIPOLYGON, SRID 4326, spatially indexed) where missing.
    void InitTiledTables();

    // Indexes the columns that the writers' duplicate check looks up, when not yet indexed.
    void EnsureKeyIndex(const std::string& tableName, const std::string& keyColumns);

    // Adds the Geometry column (SRID 4326) and its spatial index to a table that lacks them.
    void EnsureGeometryColumn(const std::string& tableName, const std::string& geometryType);

    sqlite3* db = nullptr;
    void* splCache = nullptr;
    sqlite3_stmt* stmt = nullptr;
    BatchJournal journal;
    InsertTriggerCache insertTriggers;
};

}  // namespace qorvel
