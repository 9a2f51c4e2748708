// The Python module: functions over the batch driver.
#include "catalogue/Catalogue.h"
#include "module/ProcessCharts.h"
#include "store/TableCatalogue.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

namespace {

py::list NoteList(const std::vector<qorvel::ChartNote>& notes) {
    // Keeps the order of the notes. An empty vector gives an empty list, not None, so Python
    // callers can loop over it without a check.
    py::list list;
    for (const qorvel::ChartNote& note : notes) {
        py::dict entry;
        entry["path"] = note.path;
        entry["reason"] = note.reason;
        list.append(entry);
    }
    return list;
}

// The batch's result as plain Python values, so that it prints, compares and serialises as is.
py::dict ResultDict(const qorvel::BatchResult& result) {
    // These keys are what Python callers index by, and kResultDoc describes them in words: a key
    // added or renamed here needs the same change there.
    py::dict dict;
    // The casts of string vectors to lists of str rest on pybind11/stl.h; without that include
    // they would still compile but fail at run time.
    dict["written"] = py::cast(result.written);
    dict["replaced"] = py::cast(result.replaced);
    dict["older"] = py::cast(result.older);
    dict["cancelled"] = py::cast(result.cancelled);
    dict["incomplete"] = NoteList(result.incomplete);
    dict["skipped"] = NoteList(result.skipped);
    dict["failed"] = NoteList(result.failed);
    dict["stopped"] = result.stopped;
    dict["updates_applied"] = py::cast(result.updatesApplied);
    return dict;
}

// One output table's description as plain Python values; the level tables named at level 10.
py::dict TableDict(const qorvel::TableDescription& table) {
    py::list columns;
    for (const qorvel::ColumnDescription& column : table.columns) {
        // A tuple of name and SQL type, appended in the order of table.columns, which the
        // docstring of table_descriptions promises as the stored order.
        columns.append(py::make_tuple(column.name, column.sqlType));
    }
    py::list keyColumns;
    for (const char* name : table.keyColumns) keyColumns.append(name);
    py::dict dict;
    // The level is fixed at "10", the same suffix as in AREA_DEPARE_TILED_10, so the name can be
    // used in a query as it stands.
    dict["name"] = table.Name("10");
    dict["short_name"] = table.shortName;
    dict["summary_column"] = table.summaryColumn;
    dict["columns"] = columns;
    // Both branches are wrapped as py::object because the conditional operator needs one common
    // type, and str and None have different ones.
    dict["geometry_type"] = table.HasGeometry() ? py::object(py::str(table.geometryType)) : py::object(py::none());
    dict["dimensions"] = table.dimensions;
    dict["key_columns"] = keyColumns;
    dict["tiled"] = table.Tiled();
    return dict;
}

py::list TableDescriptions() {
    // Built anew on each call, so a caller may change the returned list and dicts without
    // affecting later calls.
    py::list tables;
    for (const qorvel::TableDescription& table : qorvel::TableCatalogue()) tables.append(TableDict(table));
    return tables;
}

// Said of db_path and schema by every conversion function.
constexpr char kDatabaseDoc[] =
    " db_path is a SpatiaLite file, or a PostgreSQL connection URI (postgresql://... or postgres://...), which "
    "writes the same tables into PostGIS, in the schema named by schema (default public; names in lower case).";

// Shared by the docstrings of convert_charts and convert_tiled_areas, which put it between their
// own text and kDatabaseDoc. It has no blank at either end: the text before it must end with one,
// and kDatabaseDoc begins with one.
constexpr char kResultDoc[] =
    "Returns a dict: 'written', the paths of the charts now in the database whole; 'replaced', "
    "'older' and 'cancelled', the paths of charts of a newer version whose rows replaced the old ones, of "
    "charts older than the version the database holds (not written) and of cancelled charts (edition 0) "
    "whose rows were deleted; 'incomplete', "
    "'skipped' and 'failed', lists of {'path', 'reason'} for charts kept with the rows written before an "
    "error in a writer, files that held no chart (unreadable, not a cell) and charts rolled back because "
    "a database statement failed; 'stopped', why the batch converted nothing at all (empty otherwise); "
    "'updates_applied', the names of the update files applied, in order. With apply_updates, each base cell "
    "takes the update files beside it (CELL.001, CELL.002, ...) and an update file in chart_files stands for "
    "its base cell.";

}  // namespace

// The name given here must match the file name of the built extension, since Python looks for the
// init function PyInit__qorvel_core when importing it.
PYBIND11_MODULE(_qorvel_core, module) {
    module.doc() = "C++ core of qorvel: translates S-57 ENC cells into a SpatiaLite vector database";
    // The four conversion functions take the same five arguments with the same defaults, each
    // spelled out on its own, so a change to one signature has to be repeated in the others. The
    // py::arg names are matched to the lambda's parameters by position. A pathlib.Path as db_path,
    // or a single str as chart_files, raises TypeError before the batch starts.
    module.def(
        "process_charts",
        [](const std::string& dbPath, const std::vector<std::string>& chartFiles, const std::string& resourceFolder,
           bool applyUpdates, const std::string& schema) {
            // The batch result is dropped and Python gets None; convert_charts runs the same batch
            // and hands the result back.
            qorvel::processCharts(dbPath, chartFiles, resourceFolder, qorvel::BatchOptions{applyUpdates, schema});
        },
        "Parse S-57 files and output to a SpatiaLite database", py::arg("db_path"), py::arg("chart_files"),
        py::arg("resource_folder") = "", py::arg("apply_updates") = false, py::arg("schema") = "public");
    // The docstring is joined in a temporary std::string that lives until this statement ends.
    // That is long enough, because pybind11 makes its own copy while registering the function.
    module.def(
        "convert_charts",
        [](const std::string& dbPath, const std::vector<std::string>& chartFiles, const std::string& resourceFolder,
           bool applyUpdates, const std::string& schema) {
            // The options are built in place, apply_updates first and schema second, the order
            // BatchOptions takes them in.
            return ResultDict(qorvel::processCharts(dbPath, chartFiles, resourceFolder, qorvel::BatchOptions{applyUpdates, schema}));
        },
        (std::string("Convert S-57 files into a SpatiaLite database as process_charts does, each chart in one "
                     "transaction, and tell what became of each file. ") +
         kResultDoc + kDatabaseDoc)
            .c_str(),
        py::arg("db_path"), py::arg("chart_files"), py::arg("resource_folder") = "",
        py::arg("apply_updates") = false, py::arg("schema") = "public");
    // Stands to convert_tiled_areas as process_charts stands to convert_charts: the same work, but
    // with nothing returned.
    module.def(
        "write_tiled_areas",
        [](const std::string& dbPath, const std::vector<std::string>& chartFiles, const std::string& resourceFolder,
           bool applyUpdates, const std::string& schema) {
            qorvel::writeTiledAreas(dbPath, chartFiles, resourceFolder, qorvel::BatchOptions{applyUpdates, schema});
        },
        "Cut the depth and land areas of S-57 files along Web-Mercator tiles into AREA_DEPARE_TILED_10 and "
        "AREA_LNDARE_TILED_10 of a SpatiaLite database, creating those tables where missing",
        py::arg("db_path"), py::arg("chart_files"), py::arg("resource_folder") = "",
        py::arg("apply_updates") = false, py::arg("schema") = "public");
    module.def(
        "convert_tiled_areas",
        [](const std::string& dbPath, const std::vector<std::string>& chartFiles, const std::string& resourceFolder,
           bool applyUpdates, const std::string& schema) {
            // Goes through the same ResultDict as convert_charts, so callers can handle both
            // results with the same code.
            return ResultDict(qorvel::writeTiledAreas(dbPath, chartFiles, resourceFolder, qorvel::BatchOptions{applyUpdates, schema}));
        },
        (std::string("Cut the depth and land areas of S-57 files into the tiled tables as write_tiled_areas does, "
                     "each chart in one transaction, and tell what became of each file. ") +
         kResultDoc + kDatabaseDoc)
            .c_str(),
        py::arg("db_path"), py::arg("chart_files"), py::arg("resource_folder") = "",
        py::arg("apply_updates") = false, py::arg("schema") = "public");
    // Needs no arguments and no database: the descriptions come from the table catalogue alone, so
    // they can be read before a conversion.
    module.def("table_descriptions", &TableDescriptions,
               "Describe the tables a conversion writes, in the order they are created: a list of dicts with "
               "'name' (as in the database, level 10), 'short_name' (the summary's column head), 'summary_column' "
               "(where the summary shows the table, 0 for the chart registry, which it does not show as a column), "
               "'columns' (a list of (name, SQL type) in stored order, without the geometry column), "
               "'geometry_type' (the type of the Geometry column, None for the registry), 'dimensions' (2, or 3 "
               "for soundings; 0 without geometry), 'key_columns' (the columns that tell rows apart) and 'tiled' "
               "(written only by the tiled writers)");
    module.def(
        "check_resource_folder",
        [](const std::string& resourceFolder) { return qorvel::LoadCheckedCatalogue(resourceFolder).problem; },
        "Check the catalogue files of a resource folder as process_charts reads them: an empty string when they "
        "serve, else one line naming the file and what is wrong with it (process_charts then converts nothing)",
        py::arg("resource_folder"));
}
