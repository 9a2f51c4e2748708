// The output database as the batch driver sees it: open, then per chart a transaction that holds
// its registration, its tables and one writer per output table family, then close.
#pragma once

#include "s57/Chart.h"

#include <cstdint>
#include <string>

namespace qorvel {

class DBH_Base {
public:
    virtual ~DBH_Base() = default;

    virtual void OpenDatabase(const std::string& path) = 0;
    // Begins the chart's transaction: everything from BindChart to the last writer lands in the
    // database together or not at all. Throws a StoreError when it cannot begin.
    virtual void BeginChart() = 0;
    // Commits the chart's transaction; false when none was open. Throws a StoreError when a
    // statement of the chart failed unreported or the commit fails: the chart is then rolled back.
    virtual bool CommitChart() = 0;
    // Rolls the chart's transaction back, when one is open: nothing of the chart stays.
    virtual void RollBackChart() = 0;
    virtual void BindChart(Chart& chart) = 0;
    virtual void InitChartLevelTables() = 0;
    virtual bool RecordExists(const std::string& tableName, int32_t rcid) = 0;
    virtual void ProcessAreaCommonA() = 0;
    virtual void ProcessAreaCommonL() = 0;
    virtual void ProcessAreaCommonM() = 0;
    virtual void ProcessAreaCustomize() = 0;
    virtual void ProcessAreaDEPARE() = 0;
    virtual void ProcessAreaLNDARE() = 0;
    virtual void ProcessAreaDEPARETiled() = 0;
    virtual void ProcessAreaLNDARETiled() = 0;
    virtual void ProcessAreaDRGARE() = 0;
    virtual void ProcessAreaOBSTRN() = 0;
    virtual void ProcessLineCommonML() = 0;
    virtual void ProcessPointCommonIcon() = 0;
    virtual void ProcessPointSOUNDG() = 0;
    virtual void CloseDatabase() = 0;

    Chart* chart = nullptr;  // not owned: the chart of the file being written
    int32_t chartUid = -1;
    std::string chartUidText;
    bool tablesCreated = false;
};

}  // namespace qorvel
