// The Python module: one function over the batch driver.
#include "catalogue/Catalogue.h"
#include "module/ProcessCharts.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

PYBIND11_MODULE(_qorvel_core, module) {
    module.doc() = "C++ core of qorvel: translates S-57 ENC cells into a SpatiaLite vector database";
    module.def(
        "process_charts",
        [](const std::string& dbPath, const std::vector<std::string>& chartFiles, const std::string& resourceFolder) {
            qorvel::processCharts(dbPath, chartFiles, resourceFolder);
        },
        "Parse S-57 files and output to a SpatiaLite database", py::arg("db_path"), py::arg("chart_files"),
        py::arg("resource_folder") = "");
    module.def(
        "write_tiled_areas",
        [](const std::string& dbPath, const std::vector<std::string>& chartFiles, const std::string& resourceFolder) {
            qorvel::writeTiledAreas(dbPath, chartFiles, resourceFolder);
        },
        "Cut the depth and land areas of S-57 files along Web-Mercator tiles into AREA_DEPARE_TILED_10 and "
        "AREA_LNDARE_TILED_10 of a SpatiaLite database, creating those tables where missing",
        py::arg("db_path"), py::arg("chart_files"), py::arg("resource_folder") = "");
    module.def(
        "check_resource_folder",
        [](const std::string& resourceFolder) { return qorvel::LoadCheckedCatalogue(resourceFolder).problem; },
        "Check the catalogue files of a resource folder as process_charts reads them: an empty string when they "
        "serve, else one line naming the file and what is wrong with it (process_charts then converts nothing)",
        py::arg("resource_folder"));
}
