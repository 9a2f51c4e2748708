// libFuzzer target: whatever the bytes, opening, loading and setting up a cell must
// neither crash nor read or write outside a buffer.
#include "ExerciseChart.h"

#include "s57/Chart.h"

#include <cpl_error.h>
#include <cpl_vsi.h>

#include <cstddef>
#include <cstdint>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        CPLSetErrorHandler(CPLQuietErrorHandler);
        std::cerr.rdbuf(nullptr);
        return true;
    }();
    (void)quiet;

    const char* path = "/vsimem/fuzz-cell.000";
    VSILFILE* file = VSIFileFromMemBuffer(path, const_cast<GByte*>(data), static_cast<vsi_l_offset>(size), FALSE);
    if (file == nullptr) return 0;
    VSIFCloseL(file);
    {
        qorvel::Chart chart;
        chart.attributeNames = {{116, "OBJNAM"}, {300, "NOBJNM"}};
        chart.S57Load(path);
        qorvel::fuzzing::ExerciseChart(chart);
    }
    VSIUnlink(path);
    return 0;
}
