// The output database as the batch driver sees it: open, bind a chart, create the
// tables, one writer per output table family, close.
#pragma once

#include "s57/Chart.h"

#include <cstdint>
#include <string>

namespace qorvel {

class DBH_Base {
public:
    virtual ~DBH_Base() = default;

    virtual void OpenDatabase(const std::string& path) = 0;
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
