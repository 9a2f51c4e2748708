// libFuzzer target: whatever the bytes of an update file, applying it to a sound base cell and
// setting up the result must neither crash nor read or write outside a buffer.
//
// The base cell is the sample cell the update tests use, written once under GDAL's /vsimem/.
// Each input is put beside it as its first update file, then the cell is loaded and its updates
// are found and applied as the driver finds and applies them.
#include "ExerciseChart.h"

#include "../cpp/CellBuilder.h"
#include "common/Report.h"
#include "s57/Chart.h"
#include "s57/Updates.h"

#include <cpl_error.h>
#include <cpl_vsi.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>

namespace {

constexpr const char* kBasePath = "/vsimem/fuzz-update/TEST0001.000";
constexpr const char* kUpdatePath = "/vsimem/fuzz-update/TEST0001.001";

// Lines are made, as in a batch (escaped where they must be), and dropped.
class DroppedReport final : public qorvel::ReportChannel {
private:
    void SayValid(const std::string&) override {}
    void LoaderLineValid(const std::string&) override {}
    void ReaderReportValid(CPLErr, int, const std::string&) override {}
    void ReaderDebugValid(const std::string&) override {}
};

// Puts bytes that outlive the file under the path, without copying them.
bool ShowAsFile(const char* path, const uint8_t* data, size_t size) {
    VSILFILE* file = VSIFileFromMemBuffer(path, const_cast<GByte*>(data), static_cast<vsi_l_offset>(size), FALSE);
    if (file == nullptr) return false;
    VSIFCloseL(file);
    return true;
}

bool WriteBaseCell() {
    CPLSetErrorHandler(CPLQuietErrorHandler);
    std::cerr.rdbuf(nullptr);
    static const std::string base = qorvel::testing::SampleCellBytes();
    return ShowAsFile(kBasePath, reinterpret_cast<const uint8_t*>(base.data()), base.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = WriteBaseCell();
    if (!ready || !ShowAsFile(kUpdatePath, data, size)) return 0;
    {
        DroppedReport report;
        qorvel::Chart chart(report);
        chart.attributeNames = {{116, "OBJNAM"}, {300, "NOBJNM"}};
        if (chart.S57Load(kBasePath) == 0) {
            qorvel::ApplyUpdatesBeside(chart, kBasePath, report);
            qorvel::fuzzing::ExerciseChart(chart);
        }
    }
    VSIUnlink(kUpdatePath);
    return 0;
}
