// The SpatiaLite implementation of the output database.
#pragma once

#include "common/Report.h"
#include "store/BatchJournal.h"
#include "store/Connection.h"
#include "store/DBH_Base.h"
#include "store/InsertTriggers.h"
#include "store/StoreError.h"
#include "store/TableCatalogue.h"
#include "store/Transaction.h"

#include <sqlite3.h>

#include <optional>
#include <vector>

namespace qorvel {

class DBHandler_Spatialite : public DBH_Base {
public:
    DBHandler_Spatialite() = default;
    // A handler whose lines go to the batch's channel.
    explicit DBHandler_Spatialite(ReportChannel& channel) : report(channel) {}
    DBHandler_Spatialite(const DBHandler_Spatialite&) = delete;
    DBHandler_Spatialite& operator=(const DBHandler_Spatialite&) = delete;
    // Rolls back an open chart and closes the connection; CloseDatabase first gives the journal back.
    ~DBHandler_Spatialite() override = default;

    void OpenDatabase(const std::string& path) override;
    void BeginChart() override;
    bool CommitChart() override;
    void RollBackChart() override;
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

    // Creates the described table at the level where missing, with its geometry column, spatial
    // index and key index.
    void EnsureTable(const TableDescription& table, const std::string& level);

    // Indexes the columns that the writers' duplicate check looks up, when not yet indexed.
    void EnsureKeyIndex(const std::string& tableName, const std::string& keyColumns);

    // Adds the Geometry column (SRID 4326, 2 or 3 coordinate dimensions) and its spatial index to
    // a table that lacks them.
    void EnsureGeometryColumn(const std::string& tableName, const std::string& geometryType, int dimensions);

    // A failure found where it could not be thrown (a writer ending): the next writer or the
    // chart's commit throws it, so that the chart is rolled back. Only the first one is kept.
    void NoteFailure(const StoreError& failure);
    // Throws the noted failure, if any, and forgets it.
    void ThrowNotedFailure();

    ReportLink report;
    Connection db;
    BatchJournal journal;
    InsertTriggerCache insertTriggers;

private:
    std::optional<Transaction> chartTransaction_;
    std::optional<StoreError> notedFailure_;
    bool registryIndexChecked_ = false;

    void EnsureUniqueChartNames();
    // Rolls back the chart's transaction when one is open; forgets a noted failure.
    void EndChartTransaction();
};

}  // namespace qorvel
