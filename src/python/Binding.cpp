// The Python module: functions over the batch driver.
#include "batch/EncryptedCells.h"
#include "batch/ProcessCharts.h"
#include "catalogue/Catalogue.h"
#include "portrayal/DangerCategories.h"
#include "portrayal/DisplayRows.h"
#include "portrayal/LightCategories.h"
#include "portrayal/LineAndAreaCodes.h"
#include "portrayal/MarkShapeCategories.h"
#include "portrayal/OtherPointCategories.h"
#include "portrayal/PointRules.h"
#include "python/LibraryVersions.h"
#include "s57/ExchangeCatalogue.h"
#include "s57/UpdateFileNames.h"
#include "store/postgis/PgHandles.h"
#include "store/postgis/PostgisChartRows.h"
#include "store/postgis/PostgisDatabase.h"
#include "tables/TableCatalogue.h"
#include "tilearchive/PmtilesWriter.h"
#include "tilebuild/TileArchiveBuild.h"

#include "common/Utf8.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <array>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

// Paths come in as the file system has them (str, bytes or os.PathLike; a str that holds a name
// of bytes that are not UTF-8, as os.listdir gives it, turns back into those bytes), and every
// text goes out as valid UTF-8, a byte that is not shown as \xNN: never a UnicodeDecodeError.
using Path = std::filesystem::path;

std::vector<std::string> PathTexts(const std::vector<Path>& paths) {
    std::vector<std::string> texts;
    texts.reserve(paths.size());
    for (const Path& path : paths) texts.push_back(path.string());
    return texts;
}

py::str Text(const std::string& text) { return py::str(qorvel::EscapedUtf8(text)); }

// A path handed back as os.fsdecode gives it, so that a name of bytes that are not UTF-8 opens
// the same file again.
py::str PathText(const std::string& bytes) {
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    if (text == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

// A name as the command line gave it, its bytes that are not UTF-8 included (as os.fsencode
// gives them), so that such a name is refused rather than failing to convert.
std::string NameBytes(const py::str& name) {
    PyObject* bytes = PyUnicode_EncodeFSDefault(name.ptr());
    if (bytes == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(bytes);
}

py::list TextList(const std::vector<std::string>& texts) {
    py::list list;
    for (const std::string& text : texts) list.append(Text(text));
    return list;
}

py::list NoteList(const std::vector<qorvel::ChartNote>& notes) {
    py::list list;
    for (const qorvel::ChartNote& note : notes) {
        py::dict entry;
        entry["path"] = Text(note.path);
        entry["reason"] = Text(note.reason);
        list.append(entry);
    }
    return list;
}

// What the batch found of its exchange sets: the counts, and each file named with what happened.
py::dict ExchangeSetDict(const qorvel::ExchangeSetCounts& counts) {
    py::dict dict;
    dict["catalogues"] = counts.catalogues;
    dict["listed"] = counts.listed;
    dict["checked"] = counts.checked;
    dict["crc_mismatches"] = counts.mismatches;
    dict["missing"] = counts.missing;
    dict["not_listed"] = counts.notListed;
    return dict;
}

py::list ExchangeSetFileList(const std::vector<qorvel::ExchangeSetFile>& files) {
    py::list list;
    for (const qorvel::ExchangeSetFile& file : files) {
        py::dict entry;
        entry["path"] = Text(file.path);
        entry["status"] = Text(file.status);
        list.append(entry);
    }
    return list;
}

// The batch's result as plain Python values, so that it prints, compares and serialises as is.
py::dict ResultDict(const qorvel::BatchResult& result) {
    py::dict dict;
    dict["written"] = TextList(result.written);
    dict["unchanged"] = TextList(result.unchanged);
    dict["replaced"] = TextList(result.replaced);
    dict["older"] = TextList(result.older);
    dict["cancelled"] = TextList(result.cancelled);
    dict["incomplete"] = NoteList(result.incomplete);
    dict["skipped"] = NoteList(result.skipped);
    dict["failed"] = NoteList(result.failed);
    dict["stopped"] = Text(result.stopped);
    dict["updates_applied"] = TextList(result.updatesApplied);
    dict["exchange_sets"] = ExchangeSetDict(result.exchangeSets);
    dict["exchange_set_files"] = ExchangeSetFileList(result.exchangeSetFiles);
    return dict;
}

// One output table's description as plain Python values; the level tables named at level 10.
py::dict TableDict(const qorvel::TableDescription& table) {
    py::list columns;
    for (const qorvel::ColumnDescription& column : table.columns) {
        columns.append(py::make_tuple(column.name, column.sqlType));
    }
    py::list keyColumns;
    for (const char* name : table.keyColumns) keyColumns.append(name);
    py::dict dict;
    dict["name"] = table.Name("10");
    dict["short_name"] = table.shortName;
    dict["summary_column"] = table.summaryColumn;
    dict["columns"] = columns;
    dict["geometry_type"] = table.HasGeometry() ? py::object(py::str(table.geometryType)) : py::object(py::none());
    dict["dimensions"] = table.dimensions;
    dict["key_columns"] = keyColumns;
    dict["tiled"] = table.Tiled();
    return dict;
}

// Per registered chart of a PostGIS schema: its number, name, scale and rows per summary table.
py::list PostgisChartRowList(const std::string& uri, const std::string& schema) {
    std::vector<qorvel::ChartRowCount> charts;
    {
        py::gil_scoped_release released;
        charts = qorvel::PostgisChartRows(uri, schema);
    }
    py::list list;
    for (const qorvel::ChartRowCount& chart : charts) {
        py::dict rows;
        for (const auto& [table, count] : chart.rows) rows[py::str(table)] = count;
        py::dict entry;
        entry["uid"] = chart.uid;
        entry["name"] = Text(chart.name);
        entry["scale"] = chart.scale;
        entry["rows"] = rows;
        list.append(entry);
    }
    return list;
}

// Per library, the version the core was built with and the one it runs with.
py::list VersionList() {
    py::list list;
    for (const qorvel::LibraryVersion& version : qorvel::LibraryVersions()) {
        py::dict entry;
        entry["library"] = version.library;
        entry["built"] = Text(version.built);
        entry["running"] = Text(version.running);
        list.append(entry);
    }
    return list;
}

// The light rule's categories as plain Python values, straight from the table the rule reads.
py::list LightCategoryList() {
    py::list list;
    for (const qorvel::LightCategory& row : qorvel::LightCategories()) {
        py::dict entry;
        entry["category"] = row.category;
        entry["group"] = qorvel::LightGroupName(row.group);
        entry["hue"] = qorvel::LightHueName(row.hue);
        entry["flare_colour"] = row.flareColour;
        list.append(entry);
    }
    return list;
}

// What each value of each class says, by class acronym: the form the danger meanings and the line and area codes
// take in Python.
std::map<std::string, std::map<int, std::string>> MeaningDicts(const qorvel::MeaningsByClass& byClass) {
    std::map<std::string, std::map<int, std::string>> classes;
    for (const auto& [acronym, meanings] : byClass) {
        for (const qorvel::CategoryMeaning& each : meanings) classes[acronym][each.category] = each.meaning;
    }
    return classes;
}

py::list MarkShapeRowList(const std::vector<qorvel::MarkShapeRow>& rows) {
    py::list list;
    for (const qorvel::MarkShapeRow& row : rows) {
        py::dict entry;
        entry["category"] = row.category;
        entry["shape"] = row.shape;
        entry["colour"] = row.colour;
        entry["on_floating_aid"] = row.onFloatingAid;
        list.append(entry);
    }
    return list;
}

py::list TableDescriptions() {
    py::list tables;
    for (const qorvel::TableDescription& table : qorvel::TableCatalogue()) tables.append(TableDict(table));
    return tables;
}

// Said of db_path and schema by every conversion function.
constexpr char kDatabaseDoc[] =
    " db_path is a SpatiaLite file, or a PostgreSQL connection URI (postgresql://... or postgres://...), which "
    "writes the same tables into PostGIS, in the schema named by schema (default public; names in lower case).";

constexpr char kResultDoc[] =
    "Returns a dict: 'written', the paths of the charts now in the database whole; 'unchanged', those of them "
    "whose version the database held already (nothing added); 'replaced', "
    "'older' and 'cancelled', the paths of charts of a newer version whose rows replaced the old ones, of "
    "charts older than the version the database holds (not written) and of cancelled charts (edition 0) "
    "whose rows were deleted; 'incomplete', "
    "'skipped' and 'failed', lists of {'path', 'reason'} for charts kept with the rows written before an "
    "error in a writer, files that held no chart (unreadable, not a cell) and charts rolled back because "
    "a database statement failed; 'stopped', why the batch converted nothing at all (empty otherwise); "
    "'updates_applied', the names of the update files applied, in order; 'exchange_sets', what was found of the "
    "exchange sets the cells came from (a CATALOG.031 in a cell's folder or up to four above it, whose listed "
    "CRCs are checked before a file is loaded): a dict of 'catalogues' (read), 'listed', 'checked', "
    "'crc_mismatches', 'missing' and 'not_listed' (files counted), all 0 without catalogues; "
    "'exchange_set_files', a list of {'path', 'status'}, status one of 'CRC checked', 'CRC mismatch' (the cell "
    "is failed, not converted), 'missing', 'not listed', 'refused' and 'catalogue unreadable'. Paths may be str, "
    "bytes or os.PathLike, and every text returned is valid UTF-8, a byte of a file name or a cell that is not shown "
    "as \\xNN. With apply_updates, each base cell "
    "takes the update files beside it (CELL.001, CELL.002, ...) and an update file in chart_files stands for "
    "its base cell.";

constexpr char kProgressDoc[] =
    " With progress, a callable, it is called after each chart file with a dict: 'index' (1 for the first file "
    "read), 'total', 'path', 'outcome' (the result list the file joined, or 'unchanged'), 'rows' (rows handed to "
    "the database) and 'notices'. With log_path, every line the conversion says is appended to that file (created "
    "where missing) instead of the console, and 'notices' holds the lines said for the chart that are no [DEBUG] "
    "notes. The interpreter is free while a chart converts; an interrupt (Ctrl-C) or an exception from progress "
    "stops the batch after the chart just finished, which stays whole in the database, and is raised once the "
    "database is closed.";

constexpr char kThreadsDoc[] =
    " With threads above 1, the next charts are read, set up and portrayed on threads-1 other threads while the "
    "current one is written from the calling thread; the rows, the printed lines and the result are those of "
    "threads=1, which converts on one thread.";

py::dict ProgressDict(const qorvel::ChartProgress& chart) {
    py::dict dict;
    dict["index"] = chart.index;
    dict["total"] = chart.total;
    dict["path"] = Text(chart.path);
    dict["outcome"] = qorvel::ChartOutcomeName(chart.outcome);
    dict["rows"] = chart.rows;
    dict["notices"] = TextList(chart.notices);
    return dict;
}

// How a Python call runs a batch: with the interpreter free (the GIL released) while C++ works,
// and between charts, with the GIL held again, a look for a pending interrupt (Ctrl-C) and a
// call of the caller's progress function. An exception from either stops the batch after the
// chart just finished, whole in the database, and is raised once the database is closed.
class PythonBatch {
public:
    PythonBatch(bool applyUpdates, std::string schema, py::object progress, std::string logPath, int threads)
        : progress_(std::move(progress)) {
        options_.applyUpdates = applyUpdates;
        options_.schema = std::move(schema);
        options_.threads = threads;
        options_.logPath = std::move(logPath);
        options_.afterChart = [this](const qorvel::ChartProgress& chart) { return AfterChart(chart); };
    }

    template <class Batch>
    qorvel::BatchResult Run(Batch batch) {
        qorvel::BatchResult result;
        {
            py::gil_scoped_release released;
            result = batch(options_);
        }
        if (raised_) throw std::move(*raised_);
        return result;
    }

private:
    bool AfterChart(const qorvel::ChartProgress& chart) {
        py::gil_scoped_acquire held;
        try {
            // The caller hears of every chart that is in the database, the last one included.
            if (!progress_.is_none()) progress_(ProgressDict(chart));
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            return true;
        } catch (py::error_already_set& error) {
            raised_ = std::make_unique<py::error_already_set>(std::move(error));
            return false;
        }
    }

    qorvel::BatchOptions options_;
    py::object progress_;
    std::unique_ptr<py::error_already_set> raised_;
};

// The archive's metadata from a dict of the keys write_pmtiles names; any other key is refused,
// so that a misspelt one is not silently left out.
qorvel::TilesetMetadata TilesetMetadataFrom(const py::dict& given) {
    qorvel::TilesetMetadata metadata;
    for (const auto& [key, value] : given) {
        const std::string name = py::cast<std::string>(key);
        if (name == "name") {
            metadata.name = py::cast<std::string>(value);
        } else if (name == "description") {
            metadata.description = py::cast<std::string>(value);
        } else if (name == "vector_layers") {
            metadata.vectorLayersJson = py::cast<std::string>(py::module_::import("json").attr("dumps")(value));
        } else if (name == "bounds") {
            const auto b = py::cast<std::array<double, 4>>(value);
            metadata.bounds = qorvel::LonLatBounds{b[0], b[1], b[2], b[3]};
        } else if (name == "center") {
            const auto [lon, lat, zoom] = py::cast<std::tuple<double, double, int32_t>>(value);
            metadata.center = qorvel::MapCenter{lon, lat, zoom};
        } else {
            throw py::value_error("write_pmtiles takes no metadata key " + name);
        }
    }
    return metadata;
}

qorvel::TileCompression TileCompressionNamed(const std::string& name) {
    if (name == "gzip") return qorvel::TileCompression::kGzip;
    if (name == "none") return qorvel::TileCompression::kNone;
    throw py::value_error("write_pmtiles takes tile_compression 'gzip' or 'none', not '" + name + "'");
}

using TileBytes = std::tuple<int32_t, int32_t, int32_t, py::bytes>;

void WritePmtiles(const Path& path, const std::vector<TileBytes>& tiles, const py::dict& metadata,
                  const std::string& tileCompression) {
    const qorvel::TilesetMetadata described = TilesetMetadataFrom(metadata);
    qorvel::PmtilesWriter writer(path.string(), TileCompressionNamed(tileCompression));
    for (const auto& [z, x, y, bytes] : tiles) writer.AddTile({z, x, y}, std::string_view(bytes));
    writer.Finish(described);
}

py::dict TileArchiveDict(const qorvel::TileArchiveResult& result) {
    py::dict dict;
    dict["stopped"] = Text(result.stopped);
    dict["unchanged"] = result.unchanged;
    dict["full"] = result.full;
    dict["changed_charts"] = TextList(result.changedCharts);
    dict["minzoom"] = result.minZoom;
    dict["maxzoom"] = result.maxZoom;
    dict["tiles_built"] = result.tilesBuilt;
    dict["tiles_in_archive"] = result.tilesInArchive;
    dict["largest_tile"] = Text(result.largestTile);
    dict["largest_tile_bytes"] = result.largestTileBytes;
    dict["archive_bytes"] = result.archiveBytes;
    return dict;
}

py::dict BuildTiles(const std::string& database, const Path& out, std::optional<int> minZoom,
                    std::optional<int> maxZoom, std::optional<std::array<double, 4>> bbox, const std::string& schema,
                    const Path& logPath, int threads) {
    if (threads < 1) throw py::value_error("threads must be 1 or more, not " + std::to_string(threads));
    qorvel::TileArchiveOptions options;
    options.minZoom = minZoom;
    options.maxZoom = maxZoom;
    options.threads = threads;
    if (bbox) options.bbox = qorvel::LonLatBounds{(*bbox)[0], (*bbox)[1], (*bbox)[2], (*bbox)[3]};
    options.schema = schema;
    qorvel::TileArchiveResult result;
    {
        py::gil_scoped_release released;
        std::unique_ptr<qorvel::ReportChannel> channel;
        if (logPath.empty()) {
            channel = std::make_unique<qorvel::ConsoleReport>();
        } else {
            channel = std::make_unique<qorvel::LogFileReport>(logPath.string());
        }
        result = qorvel::BuildTileArchive(database, out.string(), options, *channel);
    }
    return TileArchiveDict(result);
}

// An error whose message names a file: the name may hold bytes that are not UTF-8, and the
// RuntimeError Python gets shows them as \xNN rather than failing to decode.
template <typename Work>
auto WithNamedFileError(Work work) -> decltype(work()) {
    try {
        return work();
    } catch (const qorvel::Error& error) {
        throw std::runtime_error(qorvel::EscapedUtf8(error.what()));
    }
}

// The catalogue as plain Python values; the loader lines it says go to the console.
py::dict ExchangeCatalogueDict(const Path& path) {
    qorvel::ConsoleReport report;
    const qorvel::ExchangeCatalogue catalogue =
        WithNamedFileError([&] { return qorvel::ReadExchangeCatalogue(path.string(), report); });
    py::list entries;
    for (const qorvel::CatalogueEntry& entry : catalogue.entries) {
        py::dict item;
        item["file"] = PathText(entry.file);
        item["impl"] = Text(entry.implementation);
        if (entry.bounds) {
            item["bounds"] = py::make_tuple(entry.bounds->south, entry.bounds->west, entry.bounds->north,
                                            entry.bounds->east);
        } else {
            item["bounds"] = py::none();
        }
        item["crc"] = entry.crc ? py::object(Text(*entry.crc)) : py::object(py::none());
        entries.append(item);
    }
    py::list refused;
    for (const qorvel::RefusedEntry& entry : catalogue.refused) {
        refused.append(py::make_tuple(Text(entry.file), Text(entry.reason)));
    }
    py::dict result;
    result["entries"] = entries;
    result["refused"] = refused;
    result["unreadable_records"] = catalogue.unreadable.size();
    return result;
}

}  // namespace

PYBIND11_MODULE(_qorvel_core, module) {
    module.doc() = "C++ core of qorvel: translates S-57 ENC cells into a SpatiaLite vector database";
    module.def(
        "process_charts",
        [](const Path& dbPath, const std::vector<Path>& chartFiles, const Path& resourceFolder,
           bool applyUpdates, const std::string& schema, int threads) {
            PythonBatch(applyUpdates, schema, py::none(), "", threads).Run([&](const qorvel::BatchOptions& options) {
                return qorvel::processCharts(dbPath.string(), PathTexts(chartFiles), resourceFolder.string(),
                                             options);
            });
        },
        (std::string("Parse S-57 files and output to a SpatiaLite database.") + kDatabaseDoc + kThreadsDoc).c_str(),
        py::arg("db_path"), py::arg("chart_files"), py::arg("resource_folder") = "", py::arg("apply_updates") = false,
        py::arg("schema") = "public", py::arg("threads") = 1);
    module.def(
        "convert_charts",
        [](const Path& dbPath, const std::vector<Path>& chartFiles, const Path& resourceFolder,
           bool applyUpdates, const std::string& schema, py::object progress, const Path& logPath,
           int threads) {
            return ResultDict(PythonBatch(applyUpdates, schema, std::move(progress), logPath.string(), threads)
                                  .Run([&](const qorvel::BatchOptions& options) {
                                      return qorvel::processCharts(dbPath.string(), PathTexts(chartFiles),
                                                                   resourceFolder.string(), options);
                                  }));
        },
        (std::string("Convert S-57 files into a SpatiaLite database as process_charts does, each chart in one "
                     "transaction, and tell what became of each file. ") +
         kResultDoc + kDatabaseDoc + kProgressDoc + kThreadsDoc)
            .c_str(),
        py::arg("db_path"), py::arg("chart_files"), py::arg("resource_folder") = "",
        py::arg("apply_updates") = false, py::arg("schema") = "public", py::arg("progress") = py::none(),
        py::arg("log_path") = "", py::arg("threads") = 1);
    module.def(
        "write_tiled_areas",
        [](const Path& dbPath, const std::vector<Path>& chartFiles, const Path& resourceFolder,
           bool applyUpdates, const std::string& schema, int threads) {
            PythonBatch(applyUpdates, schema, py::none(), "", threads).Run([&](const qorvel::BatchOptions& options) {
                return qorvel::writeTiledAreas(dbPath.string(), PathTexts(chartFiles), resourceFolder.string(),
                                               options);
            });
        },
        (std::string("Cut the depth and land areas of S-57 files along Web-Mercator tiles into AREA_DEPARE_TILED_10 "
                     "and AREA_LNDARE_TILED_10 of a SpatiaLite database, creating those tables where missing.") +
         kThreadsDoc)
            .c_str(),
        py::arg("db_path"), py::arg("chart_files"), py::arg("resource_folder") = "",
        py::arg("apply_updates") = false, py::arg("schema") = "public", py::arg("threads") = 1);
    module.def(
        "convert_tiled_areas",
        [](const Path& dbPath, const std::vector<Path>& chartFiles, const Path& resourceFolder,
           bool applyUpdates, const std::string& schema, py::object progress, const Path& logPath,
           int threads) {
            return ResultDict(PythonBatch(applyUpdates, schema, std::move(progress), logPath.string(), threads)
                                  .Run([&](const qorvel::BatchOptions& options) {
                                      return qorvel::writeTiledAreas(dbPath.string(), PathTexts(chartFiles),
                                                                     resourceFolder.string(), options);
                                  }));
        },
        (std::string("Cut the depth and land areas of S-57 files into the tiled tables as write_tiled_areas does, "
                     "each chart in one transaction, and tell what became of each file. ") +
         kResultDoc + kDatabaseDoc + kProgressDoc + kThreadsDoc)
            .c_str(),
        py::arg("db_path"), py::arg("chart_files"), py::arg("resource_folder") = "",
        py::arg("apply_updates") = false, py::arg("schema") = "public", py::arg("progress") = py::none(),
        py::arg("log_path") = "", py::arg("threads") = 1);
    module.def("table_descriptions", &TableDescriptions,
               "Describe the tables a conversion writes, in the order they are created: a list of dicts with "
               "'name' (as in the database, level 10), 'short_name' (the summary's column head), 'summary_column' "
               "(where the summary shows the table, 0 for the chart registry and the text tables, which it does "
               "not show as columns), "
               "'columns' (a list of (name, SQL type) in stored order, without the geometry column), "
               "'geometry_type' (the type of the Geometry column, None for the registry and the text tables), "
               "'dimensions' (2, or 3 "
               "for soundings; 0 without geometry), 'key_columns' (the columns that tell rows apart) and 'tiled' "
               "(written only by the tiled writers)");
    module.attr("DEPTH_RANGE_NOT_GIVEN") = qorvel::kDepthRangeNotGiven;
    module.def(
        "icon_rule_tables",
        [] {
            using Rows = std::vector<std::pair<std::vector<std::string>, int>>;
            std::map<std::string, std::pair<std::vector<std::string>, Rows>> tables;
            for (const auto& [acronym, table] : qorvel::DescribeIconRuleTables()) {
                Rows rows;
                for (const auto& row : table.rows) rows.emplace_back(row.cells, row.category);
                tables.emplace(acronym, std::make_pair(table.columns, std::move(rows)));
            }
            return tables;
        },
        "The tables of the point icon rules, by class acronym: (columns, rows), the columns attribute acronyms, "
        "each row (cells, category) in the order the rule tries them, the first row whose cells all hold giving "
        "the category. A cell '' places no condition, 'present' asks only that the attribute be there. For "
        "DAYMAR and TOPMAR the table is the rule's first step: a category below 0 hands the feature on to its "
        "later steps. Lights and dangers have rules without tables and are not listed.");
    module.def("light_categories", &LightCategoryList,
               "Every icon category the light rule gives (LIGHTS in POINT_COMMON_ICON), from the table the rule "
               "reads: a list of dicts with 'category', 'group' (the lights it stands for: 'short range' (below "
               "10 miles), '10 miles or more', 'sector', 'strip' or 'flood' (flood lights and spotlights)), 'hue' "
               "(what their colours make them: 'red' (red alone or with white), 'green' (likewise), 'white' "
               "(white, yellow, amber or orange alone), 'other' (magenta, no COLOUR, three colours or more)) and "
               "'flare_colour' (the S-57 COLOUR code the light's flare, and a sector light's arc, is drawn in)");
    module.def(
        "danger_category_meanings",
        [] { return MeaningDicts(qorvel::DangerCategoryMeanings()); },
        "What each icon category of the danger rules (POINT_COMMON_ICON's CATEGORY of OBSTRN, UWTROC and WRECKS) "
        "says, from the names the rules return: by class acronym, a dict of category to a few words ('foul ground', "
        "'sounded, covers and uncovers', 'dangerous, depth unknown', ...)");
    module.def(
        "other_point_category_meanings", [] { return MeaningDicts(qorvel::OtherPointCategoryMeanings()); },
        "What each icon category of the other point rules that are tables (BUISGL, SILTNK, MORFAC, HRBFAC, ...) "
        "says, from the names the rules return: by class acronym, a dict of category to a few words ('conspicuous "
        "church', 'water tower', 'mooring buoy, barrel', ...)");
    module.def(
        "line_and_area_code_meanings",
        [] {
            std::map<std::string, std::map<std::string, std::map<int, std::string>>> columns;
            columns["LINE_COMMON_ML.CATEGORY"] = MeaningDicts(qorvel::LineCategoryMeanings());
            columns["AREA_COMMON_L.LineType"] = MeaningDicts(qorvel::AreaLineTypeMeanings());
            columns["AREA_COMMON_A.FillType"] = MeaningDicts(qorvel::AreaFillTypeMeanings());
            return columns;
        },
        "What each value the line and area rules compute says, from the names the rules return: by column "
        "('LINE_COMMON_ML.CATEGORY', 'AREA_COMMON_L.LineType', 'AREA_COMMON_A.FillType'), then by class acronym, a "
        "dict of value to a few words. One value says different things in different classes: a LineType 1 is "
        "'conspicuous' for BUISGL but 'covers and uncovers' for CAUSWY; an SLCONS line of CATEGORY 3 is 'always "
        "dry'. A class the rules give no value for is not listed (its value is 0)");
    module.def(
        "mark_shape_categories",
        [] {
            py::dict classes;
            classes["TOPMAR"] = MarkShapeRowList(qorvel::TopmarkCategoryRows());
            classes["DAYMAR"] = MarkShapeRowList(qorvel::DaymarkCategoryRows());
            return classes;
        },
        "The categories the topmark and daymark rules give after their first tables (icon_rule_tables), each with "
        "what it stands for: by class acronym (TOPMAR, DAYMAR), a list of dicts with 'category', 'shape' (the "
        "TOPSHP it is given for, 0 for any shape no earlier row takes, above 33 a shape the S-57 list does not "
        "name), 'colour' (the COLOUR it is given for, 0 for any) and 'on_floating_aid' (given for a topmark on a "
        "buoy or light float), in the order the rule tries them; a category given in several ways is listed once "
        "for each, its plainest first");
    module.def("versions", &VersionList,
               "The libraries the core uses, GDAL, SQLite, SpatiaLite and the PostgreSQL client (libpq), in that "
               "order: a list of dicts with 'library' (its name), 'built' (the version whose headers the core was "
               "built with) and 'running' (the version loaded now)");
    py::register_exception<qorvel::UnreadableDatabase>(module, "UnreadableDatabase");
    module.def("postgis_chart_rows", &PostgisChartRowList,
               "Read a PostGIS schema as convert's summary shows it, through the converter's own connection: a list "
               "of dicts, one per registered chart by chart number, with 'uid', 'name', 'scale' and 'rows' (the "
               "chart's rows in each summary table the schema holds, by the table's name at level 10, in the "
               "summary's order). Raises UnreadableDatabase, its message naming the database without its password, "
               "when the schema name is no plain identifier, the server cannot be reached, the schema holds no "
               "converted charts or a statement fails.",
               py::arg("uri"), py::arg("schema") = "public");
    module.def(
        "is_postgres_uri", [](const Path& dbPath) { return qorvel::IsPostgresUri(dbPath.string()); },
        "Whether db_path is a PostgreSQL connection URI (postgresql://... or postgres://...), which the conversion "
        "functions write into PostGIS, rather than a SpatiaLite file",
        py::arg("db_path"));
    module.def(
        "plain_schema_name",
        [](const py::str& schema) -> std::optional<std::string> {
            std::string name = qorvel::PlainSchemaName(NameBytes(schema));
            if (name.empty()) return std::nullopt;
            return name;
        },
        "The schema name as PostgreSQL takes it unquoted (in lower case), or None when it is no plain identifier "
        "(a letter or underscore, then letters, digits, underscores or $, at most 63)",
        py::arg("schema"));
    module.def(
        "update_file_number",
        [](const Path& path) -> std::optional<int> { return qorvel::UpdateFileNumber(path.string()); },
        "The update number of the update file the path names (CELL.001 gives 1; its extension three digits other "
        "than 000), or None for a base cell and any other file",
        py::arg("path"));
    module.def(
        "base_cell_path", [](const Path& path) { return PathText(qorvel::BaseCellPath(path.string())); },
        "The base cell beside the update file the path names (CELL.000 for CELL.001, in the same folder), any other "
        "path as it is; a str, as os.fsdecode gives it",
        py::arg("path"));
    module.def("read_exchange_catalogue", &ExchangeCatalogueDict,
               "Read an exchange set's catalogue (CATALOG.031): a dict with 'entries' (a list of dicts, one per "
               "file listed: 'file', its path relative to the catalogue's folder with '/' between names, 'impl' "
               "(BIN, ASC or TXT as listed), 'bounds' ((south, west, north, east) in degrees, or None) and 'crc' "
               "(8 hex digits as listed, or None)), 'refused' (a list of (file, reason): names that would lead out "
               "of the exchange set, absolute or with '..') and 'unreadable_records' (how many CATD records could "
               "not be read; each costs that record only). Raises RuntimeError, naming the catalogue and why, when "
               "it cannot be read at all",
               py::arg("path"));
    module.def(
        "file_crc32",
        [](const Path& path) { return WithNamedFileError([&] { return qorvel::FileCrc32(path.string()); }); },
        "The CRC-32 of the file's bytes, as zip and zlib compute it, as 8 upper-case hex digits (a catalogue's "
        "CRCS). Raises RuntimeError naming the file when it cannot be read",
        py::arg("path"));
    module.def(
        "is_encrypted_cell", [](const Path& path) { return qorvel::IsEncryptedCell(path.string()); },
        "Whether the file is an encrypted S-63 cell: its first 24 bytes are no ISO 8211 leader and SERIAL.ENC or "
        "PERMIT.TXT is in its folder or above it, up to the exchange set's root; a batch skips such a cell",
        py::arg("path"));
    module.def("build_tiles", &BuildTiles,
               "Writes the vector tiles of a converted database (db_path: a SpatiaLite or GeoPackage file, or a "
               "PostgreSQL URI with schema) as a PMTiles or MBTiles archive (by out's extension): one layer per "
               "display table, the best chart at every zoom, SCAMIN honoured. Built again, it re-tiles only where "
               "charts changed (the state is kept beside it, OUT.state), and writes nothing when none did. "
               "minzoom and maxzoom default to 0 and the last zoom of the most detailed chart (each chart's features "
               "go into tiles down to the zoom just past its scale, which maps enlarge deeper); bbox "
               "(west, south, east, north in degrees) keeps only the tiles reaching it. With log_path, the lines go "
               "to that file. threads (1 or more) cut the tiles at once; the archive is the same on any number. "
               "Returns a dict: 'stopped' (why nothing was written, empty otherwise), 'unchanged', "
               "'full', 'changed_charts', 'minzoom', 'maxzoom', 'tiles_built', 'tiles_in_archive', 'largest_tile', "
               "'largest_tile_bytes', 'archive_bytes'.",
               py::arg("db_path"), py::arg("out"), py::arg("minzoom") = py::none(), py::arg("maxzoom") = py::none(),
               py::arg("bbox") = py::none(), py::arg("schema") = "public", py::arg("log_path") = "",
               py::arg("threads") = 1);
    module.def("write_pmtiles", &WritePmtiles,
               "Write a PMTiles archive of vector tiles at path from a list of (z, x, y, bytes), rows counted from "
               "the north, the bytes compressed as tile_compression says ('gzip' or 'none'); equal bytes are stored "
               "once. metadata is a dict with 'name' and 'description' (str), 'vector_layers' (a list, stored as "
               "JSON), 'bounds' ((west, south, east, north) in degrees; without it, the tiles' extent) and 'center' "
               "((lon, lat, zoom); without it, the middle of the bounds at the lowest zoom). The archive is written "
               "beside path and renamed over it once whole. Raises RuntimeError, naming the archive, when a tile "
               "is off the grid, comes twice or has no bytes, when there are no tiles or a write fails; path is "
               "then as it was",
               py::arg("path"), py::arg("tiles"), py::arg("metadata"), py::arg("tile_compression") = "gzip");
    module.def(
        "check_resource_folder",
        [](const Path& resourceFolder) {
            return Text(qorvel::LoadCheckedCatalogue(resourceFolder.string()).problem);
        },
        "Check the catalogue files of a resource folder as process_charts reads them: an empty string when they "
        "serve, else one line naming the file and what is wrong with it (process_charts then converts nothing)",
        py::arg("resource_folder"));
}
