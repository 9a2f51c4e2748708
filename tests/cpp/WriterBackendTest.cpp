// The writers' rows as each backend receives them: the same batch through the SpatiaLite database,
// the GeoPackage and the in-memory one gives the same rows, keys and kept rows.
#include "batch/ProcessCharts.h"
#include "tables/ChartWriters.h"
#include "store/sqlite/Connection.h"
#include "store/MemoryDatabase.h"
#include "store/geopackage/GeoPackageDatabase.h"
#include "store/spatialite/SpatialiteDatabase.h"
#include "store/spatialite/SpatialiteExtension.h"
#include "store/sqlite/Statement.h"
#include "tables/StoreError.h"

#include "CatalogueFiles.h"
#include "CellBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using testing::CellBuilder;

// A row as a test compares it: the written columns' values, then the geometry's text (NULL when
// it has none).
using ValueRow = std::vector<Value>;

const std::vector<const char*>& Backends() {
    static const std::vector<const char*> names = {"memory", "spatialite", "geopackage"};
    return names;
}

std::vector<std::string> WrittenColumnNames(const TableDescription& table) {
    std::vector<std::string> names;
    for (const ColumnDescription& column : table.columns) {
        if (column.Written()) names.push_back(column.name);
    }
    return names;
}

Value ColumnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER: return int64_t{sqlite3_column_int64(statement, column)};
        case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
        case SQLITE_NULL: return Value();
        default: {
            const unsigned char* text = sqlite3_column_text(statement, column);
            return std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
    }
}

// A folder with a catalogue, and a batch into either backend with the rows it left.
class BackendBatch : public ::testing::Test {
protected:
    BackendBatch() {
        fs::create_directory(dir_ / "res");
        testing::WriteWholeCatalogue(
            dir_ / "res",
            {{17, "BOYLAT"}, {30, "COALNE"}, {42, "DEPARE"}, {43, "DEPCNT"}, {46, "DRGARE"}, {71, "LNDARE"},
             {74, "LNDMRK"}, {75, "LIGHTS"}, {86, "OBSTRN"}, {112, "RESARE"}, {119, "SEAARE"}, {129, "SOUNDG"},
             {153, "UWTROC"}, {159, "WRECKS"}, {302, "M_COVR"}},
            {{4, "COLOUR"}, {18, "CATCOV"}, {85, "DATEND"}, {86, "DATSTA"}, {87, "DRVAL1"}, {88, "DRVAL2"},
             {95, "HEIGHT"}, {107, "LITCHR"}, {116, "OBJNAM"}, {118, "PEREND"}, {119, "PERSTA"}, {133, "SCAMIN"},
             {141, "SIGGRP"}, {142, "SIGPER"}, {174, "VALDCO"}, {178, "VALNMR"}, {179, "VALSOU"}, {187, "WATLEV"},
             {104, "TXTDSC"}, {300, "NOBJNM"}, {304, "NTXTDS"}});
    }

    ChartStore& Backend(const std::string& name) {
        if (name == "spatialite") return spatialite_;
        if (name == "geopackage") return geopackage_;
        return memory_;
    }
    // The file of a stored backend: SpatiaLite's unless named.
    std::string DatabasePath(const std::string& name = "spatialite") const {
        return (dir_ / (name == "geopackage" ? "out.gpkg" : "out.sqlite")).string();
    }

    // Converts the cells, each given as (file name, bytes), in one batch into the backend: into
    // the level tables, or into the tiled ones.
    BatchResult Convert(const std::string& backend, const std::vector<std::pair<std::string, std::string>>& cells,
                        bool tiled = false, const BatchOptions& options = {}) {
        std::vector<std::string> paths;
        for (const auto& [name, bytes] : cells) {
            std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
            paths.push_back((dir_ / name).string());
        }
        const std::string resources = (dir_ / "res").string() + "/";
        return tiled ? writeTiledAreasWith(Backend(backend), channel_, DatabasePath(backend), paths, resources, options)
                     : processChartsWith(Backend(backend), channel_, DatabasePath(backend), paths, resources, options);
    }

    // The rows of the table in the backend, in insertion order.
    std::vector<ValueRow> Rows(const std::string& backend, const std::string& prefix) {
        const TableDescription& table = DescribedTable(prefix);
        const std::string name = table.Name("10");
        std::vector<ValueRow> rows;
        if (backend == "memory") {
            for (const RecordedRow& recorded : memory_.RowsOf(name)) {
                ValueRow row = recorded.values;
                row.push_back(recorded.geometry.empty() ? Value() : Value(recorded.geometry));
                rows.push_back(row);
            }
            return rows;
        }
        Connection db;
        EXPECT_EQ(db.Open(DatabasePath(backend), kBusyTimeoutMilliseconds, LoadSpatialite), "");
        std::string columns;
        for (const std::string& column : WrittenColumnNames(table)) columns += column + ", ";
        // SpatiaLite reads the GeoPackage's geometries too, and says them in the same text.
        const std::string geometry = !table.HasGeometry()        ? "NULL"
                                     : backend == "geopackage" ? "AsText(GeomFromGPB(Geometry))"
                                                               : "AsText(Geometry)";
        Statement select(db, "SELECT " + columns + geometry + " FROM " + name + " ORDER BY PK_UID");
        if (!select.Prepared()) return rows;  // a table never made holds no rows
        while (select.StepRow()) {
            ValueRow row;
            for (int i = 0; i < sqlite3_column_count(select.get()); ++i) row.push_back(ColumnValue(select.get(), i));
            rows.push_back(row);
        }
        return rows;
    }

    // The registry's usage bands in chart order (NULL for none).
    std::vector<Value> Bands(const std::string& backend) {
        std::vector<Value> bands;
        if (backend == "memory") {
            for (size_t uid = 1; uid <= memory_.Charts().size(); ++uid) {
                const std::optional<int32_t> band = memory_.FactsOfChart(static_cast<int32_t>(uid)).band;
                bands.push_back(band ? Value(int64_t{*band}) : Value());
            }
            return bands;
        }
        Connection db;
        EXPECT_EQ(db.Open(DatabasePath(backend), kBusyTimeoutMilliseconds, LoadSpatialite), "");
        Statement select(db, "SELECT INTU FROM CHART_FILE_NAME ORDER BY CHART_UID");
        while (select.StepRow()) bands.push_back(ColumnValue(select.get(), 0));
        return bands;
    }

    testing::TempDir folder_{"qorvel-backends"};
    const fs::path dir_ = folder_.Path();
    RecordingReport channel_;
    SpatialiteDatabase spatialite_{channel_};
    GeoPackageDatabase geopackage_{channel_};
    MemoryDatabase memory_;
};

// The same batch through each backend.
class WriterBackends : public BackendBatch, public ::testing::WithParamInterface<const char*> {
protected:
    BatchResult Convert(const std::vector<std::pair<std::string, std::string>>& cells, bool tiled = false,
                        const BatchOptions& options = {}) {
        return BackendBatch::Convert(GetParam(), cells, tiled, options);
    }
    std::vector<ValueRow> Rows(const std::string& prefix) { return BackendBatch::Rows(GetParam(), prefix); }
    // The rows without their geometry.
    std::vector<ValueRow> Values(const std::string& prefix) {
        std::vector<ValueRow> rows = Rows(prefix);
        for (ValueRow& row : rows) row.pop_back();
        return rows;
    }
};

const std::vector<testing::SpatialRef> kTriangle = {{130, 11}, {130, 12}, {130, 13}};

ValueRow R(std::vector<Value> values) { return values; }

// A displayed row's values: its own, then its display category and no dates.
ValueRow D(std::vector<Value> values, const char* category) {
    values.insert(values.end(), {std::string(category), Value(), Value(), Value(), Value()});
    return values;
}

TEST_P(WriterBackends, RowsCarryTheirValuesAndDeletedFeaturesHaveNone) {
    CellBuilder cell = testing::TriangleCell();
    cell.Feature({1, 3, 42, 1, {{87, "2.5"}, {88, "7"}}, kTriangle, {}})
        .Feature({2, 3, 42, 1, {}, {}, {}})
        .Feature({2, 3, 42, 2, {}, {}, {}})
        .Feature({3, 3, 42, 2, {}, kTriangle, {}})
        .Feature({4, 3, 46, 1, {{87, "3"}}, kTriangle, {}})
        .Feature({5, 3, 71, 1, {}, kTriangle, {}})
        .Feature({6, 3, 71, 1, {{116, "Isle"}}, kTriangle, {{300, std::string("I\0s\0\x1f\0", 6)}}});
    const BatchResult result = Convert({{"CELL0001.000", cell.Bytes()}});
    EXPECT_EQ(result.written.size(), 1u);

    const struct {
        const char* table;
        std::vector<ValueRow> values;
    } cases[] = {
        // The RCID 2 feature was deleted by its update: no row. An absent number reads -10; an
        // absent minimum scale is NULL.
        {"AREA_DEPARE_", {D({int64_t{1}, int64_t{1}, int64_t{42}, 2.5, 7.0, Value()}, "base")}},
        {"AREA_DRGARE_", {D({int64_t{1}, int64_t{4}, int64_t{46}, 3.0, -10.0, Value()}, "base")}},
        // A name the feature lacks is the empty text, not NULL.
        {"AREA_LNDARE_",
         {D({int64_t{1}, int64_t{5}, int64_t{71}, std::string(), std::string(), Value()}, "base"),
          D({int64_t{1}, int64_t{6}, int64_t{71}, std::string("Isle"), std::string("Is"), Value()}, "base")}},
        {"AREA_OBSTRN_", {}},
        {"POINT_SOUNDG_", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Values(c.table), c.values) << c.table << " in " << GetParam();
    // A feature without edges has a NULL geometry; one with them a polygon.
    const std::vector<ValueRow> depth = Rows("AREA_DEPARE_");
    ASSERT_EQ(depth.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<std::string>(depth[0].back()));
    EXPECT_EQ(std::get<std::string>(depth[0].back()).rfind("POLYGON", 0), 0u);
}

TEST_P(WriterBackends, AChartWrittenTwiceAddsNoRows) {
    const std::string sample = testing::SampleCellBytes();
    Convert({{"SAMPLE01.000", sample}, {"SAMPLE01.000", sample}});
    const struct {
        const char* table;
        size_t rows;
    } cases[] = {{"AREA_DEPARE_", 1}, {"POINT_COMMON_ICON_", 1}, {"POINT_SOUNDG_", 2}, {"LINE_COMMON_ML_", 1}};
    for (const auto& c : cases) EXPECT_EQ(Rows(c.table).size(), c.rows) << c.table << " in " << GetParam();
    // Soundings are keyed by their feature's RCID times 10000 plus their place.
    EXPECT_EQ(Values("POINT_SOUNDG_"),
              (std::vector<ValueRow>{
                  D({int64_t{1}, int64_t{1030000}, int64_t{129}, std::string(), std::string(), Value()}, "other"),
                  D({int64_t{1}, int64_t{1030001}, int64_t{129}, std::string(), std::string(), Value()}, "other")}));
}

TEST_P(WriterBackends, AStrictNumberThatFailsKeepsTheRowsBeforeItAndEndsTheChart) {
    CellBuilder cell = testing::TriangleCell();
    cell.Feature({1, 3, 42, 1, {{87, "4"}}, kTriangle, {}})
        .Feature({2, 3, 42, 1, {{87, "abc"}}, kTriangle, {}})
        .Feature({3, 3, 42, 1, {{87, "6"}}, kTriangle, {}})
        .Feature({4, 3, 71, 1, {}, kTriangle, {}});
    const BatchResult result = Convert({{"CELL0001.000", cell.Bytes()}});
    ASSERT_EQ(result.incomplete.size(), 1u);
    EXPECT_EQ(result.incomplete[0].reason, "invalid stod argument");
    EXPECT_EQ(Values("AREA_DEPARE_"),
              (std::vector<ValueRow>{D({int64_t{1}, int64_t{1}, int64_t{42}, 4.0, -10.0, Value()}, "base")}));
    // The writers after the one that failed do not run for the chart.
    EXPECT_TRUE(Rows("AREA_LNDARE_").empty());
}

TEST_P(WriterBackends, TilePiecesAreKeyedByTheirTile) {
    // The sample's depth area lies within one tile of level 10: written twice, its piece is stored once.
    const std::string sample = testing::SampleCellBytes();
    Convert({{"SAMPLE01.000", sample}, {"SAMPLE01.000", sample}}, true);
    const std::vector<ValueRow> pieces = Values("AREA_DEPARE_TILED_");
    ASSERT_EQ(pieces.size(), 1u);
    // CHARTID, RCID, OBJL, DRVAL1, DRVAL2, then the tile's level, column and row, SCAMIN, the display
    // category and the four dates.
    ASSERT_EQ(pieces[0].size(), 14u);
    EXPECT_EQ(ValueRow(pieces[0].begin(), pieces[0].begin() + 6),
              R({int64_t{1}, int64_t{101}, int64_t{42}, 0.0, 10.0, int64_t{10}}));
    EXPECT_TRUE(Rows("AREA_LNDARE_TILED_").empty());
    EXPECT_TRUE(Rows("AREA_DEPARE_").empty());
}

Row DepthRow(int64_t chart, int64_t rcid, double drval1);

// The triangle cell of this edition and update with a depth area per (RCID, DRVAL1).
std::string DepthCell(const std::string& edtn, const std::string& updn,
                      const std::vector<std::pair<int32_t, std::string>>& areas) {
    CellBuilder cell = testing::TriangleCell(edtn, updn);
    for (const auto& [rcid, drval1] : areas) cell.Feature({rcid, 3, 42, 1, {{87, drval1}}, kTriangle, {}});
    return cell.Bytes();
}

// The rows' CHARTID and RCID.
std::vector<std::pair<int64_t, int64_t>> ChartsAndRecords(const std::vector<ValueRow>& rows) {
    std::vector<std::pair<int64_t, int64_t>> pairs;
    for (const ValueRow& row : rows) pairs.emplace_back(std::get<int64_t>(row.at(0)), std::get<int64_t>(row.at(1)));
    return pairs;
}

// A name as a 16-bit national value: little-endian units, then the two-byte terminator.
std::string NationalName(const std::string& ascii) {
    std::string bytes;
    for (const char c : ascii) bytes += std::string{c, '\0'};
    return bytes + std::string("\x1f\0", 2);
}

constexpr int kTextDescription = 104;  // TXTDSC
constexpr int kNationalTextDescription = 304;  // NTXTDS

TEST_P(WriterBackends, TextFilesBesideTheCellAreStoredOnceAndEachFeatureSaysWhichItNames) {
    std::ofstream(dir_ / "NOTE1.TXT", std::ios::binary) << "Caf\xe9 ahead\r\n";
    // UTF-16LE with its mark, found under a name the attribute spells in other case.
    std::ofstream(dir_ / "note2.txt", std::ios::binary) << std::string("\xff\xfe\xa9\x03m\0", 6);
    CellBuilder cell = testing::TriangleCell();
    cell.Feature({1, 3, 71, 1, {{kTextDescription, "NOTE1.TXT"}}, kTriangle, {}})
        .Feature({2, 3, 71, 1, {}, kTriangle, {{kNationalTextDescription, NationalName("NOTE2.TXT")}}})
        .Feature({3, 3, 71, 1, {{kTextDescription, "GONE.TXT"}}, kTriangle, {}})
        .Feature({4, 3, 42, 1, {{kTextDescription, "GONE.TXT"}}, kTriangle, {}})
        .Feature({5, 3, 71, 1, {{kTextDescription, "NOTE1.TXT"}}, kTriangle, {}})
        .Feature({5, 3, 71, 2, {}, {}, {}});
    EXPECT_EQ(Convert({{"CELL0001.000", cell.Bytes()}}).written.size(), 1u);

    // One row per file read, whichever features name it; the deleted feature names nothing.
    EXPECT_EQ(Values("TEXT_FILE_"),
              (std::vector<ValueRow>{R({int64_t{1}, std::string("NOTE1.TXT"), std::string("Caf\xc3\xa9 ahead\r\n")}),
                                     R({int64_t{1}, std::string("NOTE2.TXT"), std::string("\xce\xa9m")})}));
    const auto named = [](int64_t rcid, int64_t objl, const char* attribute, const char* file) {
        return R({int64_t{1}, rcid, objl, std::string(attribute), std::string(file)});
    };
    EXPECT_EQ(Values("FEATURE_TEXT_"),
              (std::vector<ValueRow>{named(4, 42, "TXTDSC", "GONE.TXT"), named(1, 71, "TXTDSC", "NOTE1.TXT"),
                                     named(2, 71, "NTXTDS", "NOTE2.TXT"), named(3, 71, "TXTDSC", "GONE.TXT")}));
    size_t missingLines = 0;
    for (const std::string& line : channel_.TextsOf(ReportStream::StandardOutput)) {
        if (line.find("GONE.TXT") != std::string::npos) {
            ++missingLines;
            EXPECT_EQ(line, "[WARNING] Chart CELL0001.000: the text file GONE.TXT that its features name is not "
                            "beside it\n");
        }
    }
    EXPECT_EQ(missingLines, 1u);
}

class ChartVersions : public WriterBackends {
protected:
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    // The lines the backend's batches said so far.
    std::string Said() const {
        std::string text;
        for (const std::string& line : channel_.TextsOf(ReportStream::StandardOutput)) text += line;
        return text;
    }
    // The registered edition and update of the chart number, "?" for an unknown one.
    std::string RegisteredVersion(int32_t chartUid) {
        if (std::string(GetParam()) == "memory") return VersionText(memory_.VersionOfChart(chartUid));
        Connection db;
        EXPECT_EQ(db.Open(DatabasePath(GetParam()), kBusyTimeoutMilliseconds, LoadSpatialite), "");
        Statement select(db, "SELECT EDTN, UPDN FROM CHART_FILE_NAME WHERE CHART_UID = " + std::to_string(chartUid));
        if (!select.StepRow()) return "unregistered";
        const auto number = [&](int column) {
            return select.ColumnIsInteger(column) ? std::to_string(select.ColumnInt(column)) : std::string("?");
        };
        return "edition " + number(0) + " update " + number(1);
    }
};

using P = std::pair<int64_t, int64_t>;

TEST_P(ChartVersions, ANewerVersionReplacesTheChartsRowsInPlace) {
    const std::vector<std::pair<std::string, std::string>> base = {
        {"OTHER001.000", DepthCell("1", "0", {{1, "9"}})}, {"V0000001.000", DepthCell("1", "0", {{1, "3"}, {2, "4"}})}};
    Convert(base);
    Convert(base, true);
    ASSERT_EQ(ChartsAndRecords(Values("AREA_DEPARE_TILED_")), (std::vector<P>{{1, 1}, {2, 1}, {2, 2}}));

    // Update 1: the area 1 deepened, the area 2 deleted, the area 3 new.
    const BatchResult result = Convert({{"V0000001.000", DepthCell("1", "1", {{1, "5"}, {3, "6"}})}});
    EXPECT_EQ(result.replaced, std::vector<std::string>{PathOf("V0000001.000")});
    EXPECT_TRUE(result.written.empty());
    // The chart keeps its number; the other chart's rows stay.
    EXPECT_EQ(Values("AREA_DEPARE_"),
              (std::vector<ValueRow>{D({int64_t{1}, int64_t{1}, int64_t{42}, 9.0, -10.0, Value()}, "base"),
                                     D({int64_t{2}, int64_t{1}, int64_t{42}, 5.0, -10.0, Value()}, "base"),
                                     D({int64_t{2}, int64_t{3}, int64_t{42}, 6.0, -10.0, Value()}, "base")}));
    EXPECT_NE(Said().find("[INFO] Chart V0000001.000 replaces its rows: it is edition 1 update 1, the database held "
                          "edition 1 update 0\n"),
              std::string::npos);
    EXPECT_EQ(RegisteredVersion(2), "edition 1 update 1");
    // The old version's tile pieces went with it; the tiled batch cuts the new one's.
    EXPECT_EQ(ChartsAndRecords(Values("AREA_DEPARE_TILED_")), (std::vector<P>{{1, 1}}));
    Convert({{"V0000001.000", DepthCell("1", "1", {{1, "5"}, {3, "6"}})}}, true);
    EXPECT_EQ(ChartsAndRecords(Values("AREA_DEPARE_TILED_")), (std::vector<P>{{1, 1}, {2, 1}, {2, 3}}));
}

TEST_P(ChartVersions, ANewEditionTakesTheTextsOfTheOldOneWithItsRows) {
    std::ofstream(dir_ / "NOTE1.TXT", std::ios::binary) << "first";
    std::ofstream(dir_ / "NOTE2.TXT", std::ios::binary) << "second";
    CellBuilder first = testing::TriangleCell("1", "0");
    first.Feature({1, 3, 71, 1, {{kTextDescription, "NOTE1.TXT"}}, kTriangle, {}})
        .Feature({2, 3, 71, 1, {{kTextDescription, "NOTE2.TXT"}}, kTriangle, {}});
    Convert({{"OTHER001.000", first.Bytes()}, {"V0000001.000", first.Bytes()}});
    ASSERT_EQ(Values("TEXT_FILE_").size(), 4u);
    ASSERT_EQ(Values("FEATURE_TEXT_").size(), 4u);

    // Edition 2 drops the feature that named NOTE1.TXT; the other chart keeps its texts.
    CellBuilder second = testing::TriangleCell("2", "0");
    second.Feature({2, 3, 71, 1, {{kTextDescription, "NOTE2.TXT"}}, kTriangle, {}});
    EXPECT_EQ(Convert({{"V0000001.000", second.Bytes()}}).replaced, std::vector<std::string>{PathOf("V0000001.000")});
    EXPECT_EQ(Values("TEXT_FILE_"),
              (std::vector<ValueRow>{R({int64_t{1}, std::string("NOTE1.TXT"), std::string("first")}),
                                     R({int64_t{1}, std::string("NOTE2.TXT"), std::string("second")}),
                                     R({int64_t{2}, std::string("NOTE2.TXT"), std::string("second")})}));
    EXPECT_EQ(ChartsAndRecords(Values("FEATURE_TEXT_")), (std::vector<P>{{1, 1}, {1, 2}, {2, 2}}));
}

TEST_P(ChartVersions, ATiledBatchWritesTilePiecesTheChartNeverHadThenFindsThemUnchanged) {
    Convert({{"V0000001.000", DepthCell("1", "0", {{1, "3"}})}});
    const std::vector<std::string> chart{PathOf("V0000001.000")};
    const BatchResult first = Convert({{"V0000001.000", DepthCell("1", "0", {{1, "3"}})}}, true);
    EXPECT_EQ(first.written, chart);
    EXPECT_TRUE(first.unchanged.empty());
    const BatchResult again = Convert({{"V0000001.000", DepthCell("1", "0", {{1, "3"}})}}, true);
    EXPECT_EQ(again.unchanged, chart);
    EXPECT_EQ(ChartsAndRecords(Values("AREA_DEPARE_TILED_")), (std::vector<P>{{1, 1}}));
    EXPECT_EQ(RegisteredVersion(1), "edition 1 update 0");
}

TEST_P(ChartVersions, ATiledBatchOfANewerVersionReplacesOnlyTheTilePieces) {
    Convert({{"V0000001.000", DepthCell("1", "0", {{1, "3"}, {2, "4"}})}});
    Convert({{"V0000001.000", DepthCell("1", "0", {{1, "3"}, {2, "4"}})}}, true);
    const BatchResult result = Convert({{"V0000001.000", DepthCell("2", "0", {{3, "6"}})}}, true);
    EXPECT_EQ(result.replaced, std::vector<std::string>{PathOf("V0000001.000")});
    EXPECT_EQ(ChartsAndRecords(Values("AREA_DEPARE_TILED_")), (std::vector<P>{{1, 3}}));
    // The level tables still hold edition 1, and the registry says so.
    EXPECT_EQ(ChartsAndRecords(Values("AREA_DEPARE_")), (std::vector<P>{{1, 1}, {1, 2}}));
    EXPECT_EQ(RegisteredVersion(1), "edition 1 update 0");
}

TEST_P(ChartVersions, TheSameVersionAgainAddsAndChangesNothing) {
    Convert({{"V0000001.000", DepthCell("2", "3", {{1, "3"}, {2, "4"}})}});
    const std::vector<ValueRow> before = Rows("AREA_DEPARE_");
    // A different depth under the same version is not read as a change: the version decides.
    const BatchResult result = Convert({{"V0000001.000", DepthCell("2", "3", {{1, "7"}, {2, "4"}})}});
    EXPECT_EQ(result.written, std::vector<std::string>{PathOf("V0000001.000")});
    EXPECT_EQ(Rows("AREA_DEPARE_"), before);
    EXPECT_EQ(Said().find("[INFO]"), std::string::npos) << Said();
    EXPECT_EQ(RegisteredVersion(1), "edition 2 update 3");
}

TEST_P(ChartVersions, AnOlderVersionIsSkippedWithOneLine) {
    const struct {
        const char* edtn;
        const char* updn;
    } olderVersions[] = {{"1", "9"}, {"2", "0"}};
    Convert({{"V0000001.000", DepthCell("2", "1", {{1, "3"}})}});
    for (const auto& older : olderVersions) {
        const BatchResult result = Convert({{"V0000001.000", DepthCell(older.edtn, older.updn, {{2, "4"}})}});
        EXPECT_EQ(result.older, std::vector<std::string>{PathOf("V0000001.000")});
        EXPECT_TRUE(result.written.empty());
        const std::string line = std::string("[INFO] Chart V0000001.000 skipped: it is edition ") + older.edtn +
                                 " update " + older.updn + ", the database holds edition 2 update 1\n";
        EXPECT_NE(Said().find(line), std::string::npos) << Said();
    }
    EXPECT_EQ(ChartsAndRecords(Values("AREA_DEPARE_")), (std::vector<P>{{1, 1}}));
    EXPECT_EQ(RegisteredVersion(1), "edition 2 update 1");
}

TEST_P(ChartVersions, ACancelledCellLosesItsRowsAndKeepsEditionZero) {
    Convert({{"OTHER001.000", DepthCell("1", "0", {{1, "9"}})}, {"V0000001.000", DepthCell("1", "0", {{1, "3"}})}});
    Convert({{"OTHER001.000", DepthCell("1", "0", {{1, "9"}})}, {"V0000001.000", DepthCell("1", "0", {{1, "3"}})}},
            true);
    const BatchResult result = Convert({{"V0000001.000", DepthCell("0", "2", {{1, "3"}})}});
    EXPECT_EQ(result.cancelled, std::vector<std::string>{PathOf("V0000001.000")});
    EXPECT_EQ(ChartsAndRecords(Values("AREA_DEPARE_")), (std::vector<P>{{1, 1}}));
    EXPECT_EQ(ChartsAndRecords(Values("AREA_DEPARE_TILED_")), (std::vector<P>{{1, 1}}));
    EXPECT_EQ(RegisteredVersion(2), "edition 0 update 2");
    EXPECT_NE(Said().find("[INFO] Chart V0000001.000 is cancelled (edition 0): its rows are deleted\n"),
              std::string::npos);
}

// An update file that cancels the cell as exchange sets write it, beside the base cell: its first
// record holds the DSID field alone (edition 0, update 1, a blank UADT), other records follow.
// The chart is cancelled and its rows deleted, the other chart's kept.
TEST_P(ChartVersions, AnExchangeSetCancellationBesideTheCellDeletesItsRows) {
    const std::vector<std::pair<std::string, std::string>> base = {
        {"OTHER001.000", DepthCell("1", "0", {{1, "9"}})}, {"V0000001.000", DepthCell("1", "0", {{1, "3"}})}};
    Convert(base);
    Convert(base, true);
    CellBuilder cancellation(testing::UpdateDescriptions());
    cancellation.DsidFieldAlone("V0000001.001", "0", "1")
        .Record({{"FRID", CellBuilder::VersionedFrid(1, 3, 42, 2, 2)}})
        .Record({{"VRID", CellBuilder::VersionedVrid(130, 11, 2, 2)}});
    std::ofstream(dir_ / "V0000001.001", std::ios::binary) << cancellation.Bytes();
    BatchOptions withUpdates;
    withUpdates.applyUpdates = true;
    const BatchResult result = Convert({base[1]}, false, withUpdates);
    EXPECT_EQ(result.cancelled, std::vector<std::string>{PathOf("V0000001.000")});
    EXPECT_TRUE(result.written.empty());
    EXPECT_EQ(result.updatesApplied, std::vector<std::string>{"V0000001.001"});
    EXPECT_EQ(ChartsAndRecords(Values("AREA_DEPARE_")), (std::vector<P>{{1, 1}}));
    EXPECT_EQ(ChartsAndRecords(Values("AREA_DEPARE_TILED_")), (std::vector<P>{{1, 1}}));
    EXPECT_EQ(RegisteredVersion(2).rfind("edition 0 ", 0), 0u) << RegisteredVersion(2);
    EXPECT_NE(Said().find("[INFO] Chart V0000001.000 is cancelled (edition 0): its rows are deleted\n"),
              std::string::npos);
}

TEST_P(ChartVersions, TheBandIsKeptWithTheVersion) {
    const struct {
        const char* edtn;
        int intu;
        Value band;
    } batches[] = {
        {"1", 3, int64_t{3}},  // registered
        {"1", 4, int64_t{3}},  // the same version: nothing changes
        {"2", 4, int64_t{4}},  // a newer one: its band
        {"1", 6, int64_t{4}},  // an older one: skipped
        {"3", 0, Value()},     // a newer one without a band
    };
    for (const auto& c : batches) {
        Convert({{"V0000001.000", testing::TriangleCell(c.edtn, "0", c.intu).Bytes()}});
        EXPECT_EQ(Bands(GetParam()), std::vector<Value>{c.band}) << "edition " << c.edtn << " band " << c.intu;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ChartVersions, ::testing::ValuesIn(Backends()),
                         [](const ::testing::TestParamInfo<const char*>& backend) { return std::string(backend.param); });

// A harbour cell (usage band 5) with coverage areas of CATCOV 1 (RCID 1) and 2 (RCID 2), a depth
// area shown from 1:22000 (RCID 3), a land area without a minimum scale (RCID 4), a sounding group
// shown from 1:45000 (RCID 5) and a coastline from 1:90000 (RCID 6).
std::string HarbourCell(int intu = 5) {
    CellBuilder cell = testing::TriangleCell("1", "0", intu);
    cell.SoundingNode(22, {{{423100000, -708100000}, 125}, {{423200000, -708200000}, 37}})
        .Feature({1, 3, 302, 1, {{18, "1"}}, kTriangle, {}})
        .Feature({2, 3, 302, 1, {{18, "2"}}, kTriangle, {}})
        .Feature({3, 3, 42, 1, {{87, "5"}, {133, "22000"}}, kTriangle, {}})
        .Feature({4, 3, 71, 1, {}, kTriangle, {}})
        .Feature({5, 1, 129, 1, {{133, "45000"}}, {{110, 22}}, {}})
        .Feature({6, 2, 30, 1, {{133, "90000"}}, {{130, 11}}, {}});
    return cell.Bytes();
}

// Each row's RCID and its last value before the geometry (its SCAMIN).
// Each row's RCID and SCAMIN, found where the table describes it.
std::vector<std::pair<int64_t, Value>> MinimumScales(const std::string& prefix, const std::vector<ValueRow>& rows) {
    const size_t scamin = RequiredWrittenPosition(DescribedTable(prefix), "SCAMIN");
    std::vector<std::pair<int64_t, Value>> scales;
    for (const ValueRow& row : rows) scales.emplace_back(std::get<int64_t>(row.at(1)), row.at(scamin));
    return scales;
}

using S = std::pair<int64_t, Value>;

TEST_P(WriterBackends, ChartsKeepTheirBandAndCoverageAndFeaturesTheirMinimumScale) {
    CellBuilder scaled = testing::TriangleCell("1", "0", 0);
    const struct {
        const char* scamin;
        Value kept;
    } scales[] = {
        {"22000", int64_t{22000}}, {"1", int64_t{1}}, {"0", Value()}, {"-500", Value()}, {"12k", Value()},
        {"1.5", Value()},          {" 900", Value()}, {"", Value()},
    };
    int32_t rcid = 10;
    for (const auto& c : scales) scaled.Feature({rcid++, 3, 42, 1, {{87, "1"}, {133, c.scamin}}, kTriangle, {}});
    const std::vector<std::pair<std::string, std::string>> cells = {
        {"HARBOUR1.000", HarbourCell()}, {"NOBAND01.000", scaled.Bytes()}, {"ODDBAND1.000", HarbourCell(9)}};
    Convert(cells);
    Convert(cells, true);

    // INTU 5 is kept; 0 (none given) and 9 (no band) are NULL.
    EXPECT_EQ(Bands(GetParam()), (std::vector<Value>{int64_t{5}, Value(), Value()}));
    // Only the coverage of CATCOV 1, as a polygon.
    EXPECT_EQ(Values("AREA_COVERAGE_"), (std::vector<ValueRow>{R({int64_t{1}, int64_t{1}, int64_t{302}}),
                                                                R({int64_t{3}, int64_t{1}, int64_t{302}})}));
    for (const ValueRow& row : Rows("AREA_COVERAGE_")) {
        ASSERT_TRUE(std::holds_alternative<std::string>(row.back())) << GetParam();
        EXPECT_EQ(std::get<std::string>(row.back()).rfind("POLYGON", 0), 0u) << GetParam();
    }
    std::vector<S> depth = {{3, int64_t{22000}}};
    for (size_t i = 0; i < std::size(scales); ++i) depth.emplace_back(10 + static_cast<int64_t>(i), scales[i].kept);
    depth.emplace_back(3, int64_t{22000});
    EXPECT_EQ(MinimumScales("AREA_DEPARE_", Rows("AREA_DEPARE_")), depth) << GetParam();
    const struct {
        const char* table;
        std::vector<S> scales;
    } cases[] = {
        {"AREA_LNDARE_", {{4, Value()}, {4, Value()}}},
        // Each sounding takes its feature's.
        {"POINT_SOUNDG_", {{50000, int64_t{45000}}, {50001, int64_t{45000}}, {50000, int64_t{45000}},
                           {50001, int64_t{45000}}}},
        {"LINE_COMMON_ML_", {{6, int64_t{90000}}, {6, int64_t{90000}}}},
        {"AREA_DEPARE_TILED_", depth},
    };
    for (const auto& c : cases) EXPECT_EQ(MinimumScales(c.table, Rows(c.table)), c.scales) << c.table << " in " << GetParam();
}

// A registry made before versions were kept: its chart's version is unknown, so the cell replaces it.
TEST_F(BackendBatch, ARegistryMadeBeforeVersionsGetsTheColumnsAndItsChartsAreReplaced) {
    Convert("spatialite", {{"V0000001.000", DepthCell("1", "0", {{1, "3"}, {2, "4"}})}});
    {
        Connection db;
        ASSERT_EQ(db.Open(DatabasePath(), kBusyTimeoutMilliseconds, LoadSpatialite), "");
        ExecuteChecked(db,
                       "ALTER TABLE CHART_FILE_NAME DROP COLUMN EDTN; ALTER TABLE CHART_FILE_NAME DROP COLUMN UPDN; "
                       "ALTER TABLE CHART_FILE_NAME DROP COLUMN ISDT; ALTER TABLE CHART_FILE_NAME DROP COLUMN UADT",
                       "CHART_FILE_NAME");
    }
    memory_.BeginChart();
    memory_.RegisterWithoutVersion("V0000001.000");
    memory_.EnsureTables(TableKind::kLevel, 10);
    {
        TableInProgress depth(memory_, DescribedTable("AREA_DEPARE_"), 10);
        depth.Insert(DepthRow(1, 2, 4.0));
        depth.Finish();
    }
    memory_.CommitChart();

    for (const char* backend : {"spatialite", "memory"}) {
        const BatchResult result = Convert(backend, {{"V0000001.000", DepthCell("1", "0", {{1, "5"}})}});
        EXPECT_EQ(result.replaced.size(), 1u) << backend;
        EXPECT_EQ(ChartsAndRecords(Rows(backend, "AREA_DEPARE_")), (std::vector<P>{{1, 1}})) << backend;
    }
    EXPECT_EQ(VersionText(memory_.VersionOfChart(1)), "edition 1 update 0");
    Connection db;
    ASSERT_EQ(db.Open(DatabasePath(), kBusyTimeoutMilliseconds, LoadSpatialite), "");
    Statement registry(db, "SELECT CHART_UID, EDTN, UPDN, ISDT, UADT FROM CHART_FILE_NAME");
    ASSERT_TRUE(registry.StepRow());
    EXPECT_EQ(registry.ColumnInt(0), 1);
    EXPECT_EQ(registry.ColumnInt(1), 1);
    EXPECT_EQ(registry.ColumnInt(2), 0);
    EXPECT_EQ(registry.ColumnText(3), "20260101");
    EXPECT_FALSE(registry.StepRow());
}

// The columns and tables that databases made before them lack.
const std::vector<const char*> kLaterColumns = {"SCAMIN", "VALDCO", "DANGER_DEPTH", "WATER_DEPTH", "LIGHT_DESCRIPTION",
                                                 "VALNMR", "DISPLAY_CATEGORY", "DATSTA", "DATEND", "PERSTA",
                                                 "PEREND"};
const std::vector<const char*> kLaterTables = {"AREA_COVERAGE_", "LINE_DEPTH_EDGE_"};

// Makes the stored backend's database as it was before the registry kept the band, the feature
// tables the minimum scale, depth contours their depth, dangers and lights what the safety settings
// read, and before the coverage and depth edge tables: the columns dropped, the tables gone with
// what the flavour's metadata says of them.
void DropLaterColumnsAndTables(const std::string& path, const std::string& backend) {
    Connection db;
    ASSERT_EQ(db.Open(path, kBusyTimeoutMilliseconds, LoadSpatialite), "");
    std::string sql = "ALTER TABLE CHART_FILE_NAME DROP COLUMN INTU;";
    for (const TableDescription& table : TableCatalogue()) {
        for (const ColumnDescription& column : table.columns) {
            for (const char* later : kLaterColumns) {
                if (std::string(column.name) == later) {
                    sql += "ALTER TABLE " + table.Name("10") + " DROP COLUMN " + later + ";";
                }
            }
        }
    }
    for (const char* prefix : kLaterTables) {
        const std::string name = DescribedTable(prefix).Name("10");
        if (backend == "geopackage") {
            sql += "DROP TABLE rtree_" + name + "_Geometry; DROP TABLE " + name + ";";
            for (const char* metadata : {"gpkg_extensions", "gpkg_geometry_columns", "gpkg_contents"}) {
                sql += std::string("DELETE FROM ") + metadata + " WHERE table_name = '" + name + "';";
            }
        } else {
            sql += "SELECT DropTable(NULL, '" + name + "');";
        }
    }
    ExecuteChecked(db, sql, path);
}

// The row with NULL in the columns its table gained later.
ValueRow WithoutLaterColumns(const std::string& prefix, ValueRow row) {
    for (const char* later : kLaterColumns) {
        const std::optional<size_t> at = WrittenPosition(DescribedTable(prefix), later);
        if (at) row.at(*at) = Value();
    }
    return row;
}

// An older database's next batch gives it the columns and the tables it lacks; the rows it held
// keep their values, NULL in the new columns, and the new chart's rows have theirs.
TEST_F(BackendBatch, AnOlderDatabaseGetsTheColumnsAndTablesItLacksAndKeepsItsRows) {
    for (const char* backend : {"spatialite", "geopackage"}) {
        const std::vector<std::pair<std::string, std::string>> old = {{"OLDCHART.000", HarbourCell(3)}};
        Convert(backend, old);
        Convert(backend, old, true);
        std::map<std::string, std::vector<ValueRow>> before;
        for (const TableDescription* table : TablesToClear(TableKind::kLevel)) {
            const bool later = std::find_if(kLaterTables.begin(), kLaterTables.end(), [&](const char* prefix) {
                                   return std::string(table->prefix) == prefix;
                               }) != kLaterTables.end();
            if (!later) before[table->prefix] = Rows(backend, table->prefix);
        }
        DropLaterColumnsAndTables(DatabasePath(backend), backend);

        const std::vector<std::pair<std::string, std::string>> next = {{"NEWCHART.000", HarbourCell(4)}};
        EXPECT_EQ(Convert(backend, next).written.size(), 1u) << backend;
        EXPECT_EQ(Convert(backend, next, true).written.size(), 1u) << backend;
        EXPECT_EQ(Bands(backend), (std::vector<Value>{Value(), int64_t{4}})) << backend;
        EXPECT_EQ(ChartsAndRecords(Rows(backend, "AREA_COVERAGE_")), (std::vector<P>{{2, 1}})) << backend;
        // The new chart's depth area, alone in its data: its three edges one run, the edge of the data.
        EXPECT_EQ(ChartsAndRecords(Rows(backend, "LINE_DEPTH_EDGE_")), (std::vector<P>{{2, 11}})) << backend;
        for (const auto& [prefix, rows] : before) {
            std::vector<ValueRow> kept;
            std::vector<ValueRow> added;
            for (const ValueRow& row : Rows(backend, prefix)) {
                (std::get<int64_t>(row.at(0)) == 1 ? kept : added).push_back(row);
            }
            std::vector<ValueRow> expected;
            for (const ValueRow& row : rows) expected.push_back(WithoutLaterColumns(prefix, row));
            EXPECT_EQ(kept, expected) << prefix << " in " << backend;
            // The new chart's rows are the old chart's, its own number and minimum scales.
            ASSERT_EQ(added.size(), rows.size()) << prefix << " in " << backend;
            for (size_t i = 0; i < rows.size(); ++i) {
                ValueRow renumbered = rows[i];
                renumbered[0] = int64_t{2};
                EXPECT_EQ(added[i], renumbered) << prefix << " in " << backend;
            }
        }
        EXPECT_EQ(MinimumScales("AREA_DEPARE_", Rows(backend, "AREA_DEPARE_")), (std::vector<S>{{3, Value()}, {3, int64_t{22000}}}));
    }
}

// A cell whose features name the text file NOTE1.TXT, in each attribute, and one that is missing.
std::string TextsCell() {
    CellBuilder cell = testing::TriangleCell();
    cell.Feature({1, 3, 71, 1, {{kTextDescription, "NOTE1.TXT"}}, kTriangle, {}})
        .Feature({2, 3, 71, 1, {{kTextDescription, "GONE.TXT"}}, kTriangle,
                  {{kNationalTextDescription, NationalName("note1.txt")}}});
    return cell.Bytes();
}

TEST_F(BackendBatch, EveryBackendReceivesTheSameRows) {
    const std::vector<std::pair<std::string, std::string>> cells = {{"SAMPLE01.000", testing::SampleCellBytes()},
                                                                      {"HARBOUR1.000", HarbourCell()},
                                                                      {"TEXTS001.000", TextsCell()}};
    std::ofstream(dir_ / "NOTE1.TXT", std::ios::binary) << "Caf\xe9";
    for (const char* backend : Backends()) {
        Convert(backend, cells);
        Convert(backend, cells, true);
    }
    for (const auto* writers : {&LevelWriters(), &TiledWriters()}) {
        for (const WriterDescription& writer : *writers) {
            for (const char* backend : {"spatialite", "geopackage"}) {
                EXPECT_EQ(Rows("memory", writer.tablePrefix), Rows(backend, writer.tablePrefix))
                    << writer.tablePrefix << " " << backend;
            }
        }
    }
    EXPECT_FALSE(Rows("spatialite", "AREA_DEPARE_").empty());
    EXPECT_FALSE(Rows("geopackage", "POINT_COMMON_ICON_").empty());
    EXPECT_FALSE(Rows("geopackage", "AREA_COVERAGE_").empty());
    EXPECT_FALSE(Rows("geopackage", "TEXT_FILE_").empty());
    EXPECT_FALSE(Rows("spatialite", "FEATURE_TEXT_").empty());
}

// A depth row of the chart and RCID, its two depths given, a base feature without dates.
Row DepthRow(int64_t chart, int64_t rcid, double drval1) {
    Row row;
    row.values = {chart, rcid, int64_t{42}, drval1, 0.0, Value()};
    row.values.insert(row.values.end(), {std::string("base"), Value(), Value(), Value(), Value()});
    return row;
}

// Registers a chart of edition 1 update 0 into a level batch; its number.
int32_t RegisterFirstEdition(MemoryDatabase& memory, const std::string& fileName, int32_t scale) {
    return memory.RegisterChart(fileName, {scale, 10, 5, ChartVersion{1, 0, "20260101", "20260101"}}, TableKind::kLevel)
        .chartUid;
}

TEST(MemoryDatabase, KeepsTheFirstRowOfAKeyAndWhatACommittedChartWrote) {
    MemoryDatabase memory;
    const TableDescription& depth = DescribedTable("AREA_DEPARE_");
    EXPECT_THROW(memory.BeginTable(depth, 10), StoreError);  // not yet made

    memory.BeginChart();
    EXPECT_EQ(RegisterFirstEdition(memory, "A.000", 22000), 1);
    EXPECT_EQ(RegisterFirstEdition(memory, "B.000", 22000), 2);
    EXPECT_EQ(RegisterFirstEdition(memory, "A.000", 50000), 1);
    memory.EnsureTables(TableKind::kLevel, 10);
    {
        TableInProgress table(memory, depth, 10);
        table.Insert(DepthRow(1, 7, 1.0));
        table.Insert(DepthRow(1, 7, 2.0));  // the same key: not inserted, not updated
        table.Insert(DepthRow(2, 7, 3.0));  // another chart's
        EXPECT_THROW(table.Insert(Row{}), StoreError);  // no values for the written columns
        table.Finish();
    }
    EXPECT_TRUE(memory.CommitChart());
    EXPECT_FALSE(memory.CommitChart());

    memory.BeginChart();
    RegisterFirstEdition(memory, "C.000", 22000);
    {
        TableInProgress table(memory, depth, 10);
        table.Insert(DepthRow(3, 8, 4.0));
    }
    memory.RollBackChart();

    const std::vector<RecordedRow> rows = memory.RowsOf("AREA_DEPARE_10");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].values, DepthRow(1, 7, 1.0).values);
    EXPECT_EQ(rows[1].values, DepthRow(2, 7, 3.0).values);
    EXPECT_EQ(MemoryDatabase::ValueOf(depth, rows[1], "DRVAL1"), Value(3.0));
    EXPECT_EQ(rows[0].geometry, "");  // no geometry: NULL
    EXPECT_EQ(memory.Charts(), (std::vector<std::string>{"A.000", "B.000"}));
    EXPECT_FALSE(memory.HasTable("AREA_DEPARE_TILED_10"));
}

// A strip of water deepening eastward from land: land, then depth areas from 0, 10, 20 and 30 m,
// side by side between x = -70.90 and -70.85, with depth contours of 10, 20 and 30 m on the edges
// between them. Edge 100 + i runs north along x_i (the one between 10 and 20 m in two, 103 and 113,
// each with its contour); 200 + i and 300 + i close area i to the south and north, cut by the cell's
// limit (USAG 3) as is the land's western edge; the 30 m area's eastern edge (105) is the edge of the
// data. Wrecks of 5 m in the 30 m and in the 0 m water, a rock that
// stands dry and one that covers and uncovers, a sector light of three colours, and a light of two
// flashes.
std::string SafetyStripCell() {
    CellBuilder cell;
    cell.Dsid().Dspm();
    const auto x = [](int i) { return -709000000 + 100000 * i; };
    for (int i = 0; i <= 5; ++i) {
        cell.ConnectedNode(1 + i, {423000000, x(i)}).ConnectedNode(11 + i, {423100000, x(i)});
    }
    cell.ConnectedNode(21, {423050000, x(3)});
    for (int i = 0; i <= 5; ++i) cell.Edge(100 + i, 1 + i, i == 3 ? 21 : 11 + i, {});
    cell.Edge(113, 21, 14, {});
    for (int i = 1; i <= 5; ++i) cell.Edge(200 + i, i, 1 + i, {}).Edge(300 + i, 10 + i, 11 + i, {});
    const auto area = [](int i, int westUsage, int eastUsage) {
        std::vector<testing::SpatialRef> ring = {{130, 200 + i, 1, 3}, {130, 100 + i, 1, eastUsage}};
        if (i == 3) ring.push_back({130, 113, 1, eastUsage});
        ring.push_back({130, 300 + i, 2, 3});
        if (i == 4) ring.push_back({130, 113, 2, westUsage});
        ring.push_back({130, 100 + i - 1, 2, westUsage});
        return ring;
    };
    cell.Feature({1, 3, 71, 1, {}, area(1, 3, 1), {}})
        .Feature({2, 3, 42, 1, {{87, "0"}, {88, "10"}}, area(2, 1, 1), {}})
        .Feature({3, 3, 42, 1, {{87, "10"}, {88, "20"}}, area(3, 1, 1), {}})
        .Feature({4, 3, 42, 1, {{87, "20"}, {88, "30"}}, area(4, 1, 1), {}})
        .Feature({5, 3, 42, 1, {{87, "30"}, {88, "50"}}, area(5, 1, 1), {}});
    for (int i = 2; i <= 4; ++i) cell.Feature({10 + i, 2, 43, 1, {{174, std::to_string(10 * (i - 1))}}, {{130, 100 + i}}, {}});
    cell.Feature({15, 2, 43, 1, {{174, "20"}}, {{130, 113}}, {}});
    const auto at = [&](int32_t node, double column) {
        cell.IsolatedNode(node, {423050000, x(0) + static_cast<int32_t>(100000 * column)});
        return std::vector<testing::SpatialRef>{{110, node}};
    };
    cell.Feature({21, 1, 159, 1, {{179, "5"}}, at(401, 4.5), {}})
        .Feature({22, 1, 159, 1, {{179, "5"}}, at(402, 1.5), {}})
        .Feature({23, 1, 153, 1, {{187, "2"}}, at(403, 2.5), {}})
        .Feature({24, 1, 153, 1, {{187, "4"}}, at(404, 3.5), {}});
    const std::vector<testing::SpatialRef> sectorLight = at(405, 4.25);
    for (const auto& [rcid, colour] : std::vector<std::pair<int32_t, const char*>>{{34, "4"}, {31, "1"}, {33, "3"}}) {
        cell.Feature({rcid, 1, 75, 1, {{107, "8"}, {4, colour}, {142, "4"}}, sectorLight, {}});
    }
    cell.Feature({40, 1, 75, 1, {{107, "2"}, {141, "(2)"}, {4, "3"}, {142, "6"}, {95, "13"}, {178, "7"}},
                  at(406, 4.75), {}});
    return cell.Bytes();
}

// Whether the value is a number below `limit` (NULL, land or the edge of the data, is below any).
bool ShallowerThan(const Value& value, double limit) {
    return std::holds_alternative<std::monostate>(value) || std::get<double>(value) < limit;
}

// What the safety settings read is kept with the rows, alike in every backend: each edge of the
// depth areas once, on its deeper side, with the depth of the water on its shallower side; contours
// their depth; dangers their depth and that of the water about them; lights their description.
TEST_P(WriterBackends, DepthEdgesDangersContoursAndLightsKeepWhatTheSafetySettingsRead) {
    Convert({{"SAFETY01.000", SafetyStripCell()}});
    std::map<int64_t, std::pair<Value, Value>> edges;
    std::string joined;
    for (const ValueRow& row : Rows("LINE_DEPTH_EDGE_")) {
        edges[std::get<int64_t>(row.at(1))] = {row.at(2), row.at(3)};
        if (std::get<int64_t>(row.at(1)) == 113) joined = std::get<std::string>(row.at(4));
    }
    // Land beside 0 m, each contour between its two areas, and the data's eastern edge; the cut
    // edges to the north and south, and those inside one area's depth, are on no safety contour.
    // The two edges between 10 and 20 m are one line, keyed by the first of them along the deeper
    // area's boundary, which runs south there.
    EXPECT_EQ(edges, (std::map<int64_t, std::pair<Value, Value>>{{101, {Value(), 0.0}},
                                                                 {102, {0.0, 10.0}},
                                                                 {113, {10.0, 20.0}},
                                                                 {104, {20.0, 30.0}},
                                                                 {105, {Value(), 30.0}}}))
        << GetParam();
    EXPECT_EQ(joined, "LINESTRING(-70.87 42.31, -70.87 42.305, -70.87 42.3)") << GetParam();
    const struct {
        double setting;
        std::set<int64_t> contour;
    } settings[] = {
        {10.0, {102, 105}},  // a contour of exactly that depth
        {15.0, {113, 105}},  // none of 15 m: the next deeper one
        {30.0, {104, 105}},  // the deepest
    };
    for (const auto& s : settings) {
        std::set<int64_t> contour;
        for (const auto& [edge, sides] : edges) {
            if (std::get<double>(sides.second) >= s.setting && ShallowerThan(sides.first, s.setting)) contour.insert(edge);
        }
        EXPECT_EQ(contour, s.contour) << "safety contour " << s.setting << " in " << GetParam();
    }

    std::map<int64_t, Value> contours;
    const size_t valdco = RequiredWrittenPosition(DescribedTable("LINE_COMMON_ML_"), "VALDCO");
    for (const ValueRow& row : Rows("LINE_COMMON_ML_")) contours[std::get<int64_t>(row.at(1))] = row.at(valdco);
    EXPECT_EQ(contours, (std::map<int64_t, Value>{{12, 10.0}, {13, 20.0}, {14, 30.0}, {15, 20.0}})) << GetParam();

    const TableDescription& icons = DescribedTable("POINT_COMMON_ICON_");
    const size_t danger = RequiredWrittenPosition(icons, "DANGER_DEPTH");
    const size_t water = RequiredWrittenPosition(icons, "WATER_DEPTH");
    const size_t light = RequiredWrittenPosition(icons, "LIGHT_DESCRIPTION");
    const size_t range = RequiredWrittenPosition(icons, "VALNMR");
    std::map<int64_t, std::vector<Value>> points;
    for (const ValueRow& row : Rows("POINT_COMMON_ICON_")) {
        points[std::get<int64_t>(row.at(1))] = {row.at(danger), row.at(water), row.at(light), row.at(range)};
    }
    const std::string sectors = "Oc.WRG.4s";
    EXPECT_EQ(points, (std::map<int64_t, std::vector<Value>>{
                          {21, {5.0, 30.0, Value(), Value()}},      // an isolated danger at a safety contour of 10 m
                          {22, {5.0, 0.0, Value(), Value()}},       // shallower water about it: never isolated
                          {23, {Value(), 10.0, Value(), Value()}},  // stands dry: seen as it stands
                          {24, {-15.0, 20.0, Value(), Value()}},    // covers and uncovers: as the rules reckon
                          // The sectors of one light share one description.
                          {31, {Value(), Value(), sectors, Value()}},
                          {33, {Value(), Value(), sectors, Value()}},
                          {34, {Value(), Value(), sectors, Value()}},
                          {40, {Value(), Value(), std::string("Fl(2)R.6s13m7M"), 7.0}}}))
        << GetParam();
}

// A cell with a feature of each displayed table: a depth area and land (base), a restricted area of
// one year and the next month's end, a sea area in force each winter, an obstruction area, the
// drying line, a buoy in station from 15 March to 1 December each year, a landmark that is not
// conspicuous, and soundings of a survey that starts on a day.
std::string DisplayedFeaturesCell() {
    constexpr int kDatend = 85, kDatsta = 86, kPerend = 118, kPersta = 119;
    CellBuilder cell = testing::TriangleCell();
    cell.IsolatedNode(21, {423300000, -708300000})
        .SoundingNode(22, {{{423200000, -708200000}, 125}, {{423250000, -708250000}, 37}})
        .Feature({1, 3, 42, 1, {{87, "0"}, {88, "10"}}, kTriangle, {}})
        .Feature({2, 3, 71, 1, {}, kTriangle, {}})
        .Feature({3, 3, 112, 1, {{kDatsta, "2025"}, {kDatend, "202612"}}, kTriangle, {}})
        .Feature({4, 3, 119, 1, {{kPersta, "--11"}, {kPerend, "--03"}}, kTriangle, {}})
        .Feature({5, 3, 86, 1, {}, kTriangle, {}})
        .Feature({6, 2, 43, 1, {{174, "0"}}, {{130, 11}}, {}})
        .Feature({7, 1, 17, 1, {{kPersta, "--0315"}, {kPerend, "--1201"}}, {{110, 21}}, {}})
        .Feature({8, 1, 74, 1, {}, {{110, 21}}, {}})
        .Feature({9, 1, 129, 1, {{kDatsta, "20250601"}}, {{110, 22}}, {}});
    return cell.Bytes();
}

// Every displayed table's rows end with the feature's display category and its dates as the cell
// gives them, NULL where it gives none; a tile piece and a sounding carry their feature's.
TEST_P(WriterBackends, DisplayedRowsEndWithTheirCategoryAndDates) {
    const std::vector<std::pair<std::string, std::string>> cells = {{"DISPLAY1.000", DisplayedFeaturesCell()}};
    Convert(cells);
    Convert(cells, true);
    using Tail = std::pair<int64_t, ValueRow>;
    const Value null;
    const auto tail = [&](const char* category, Value datsta, Value datend, Value persta, Value perend) {
        return ValueRow{std::string(category), std::move(datsta), std::move(datend), std::move(persta),
                        std::move(perend)};
    };
    const ValueRow depth = tail("base", null, null, null, null);
    const ValueRow restricted = tail("standard", std::string("2025"), std::string("202612"), null, null);
    const ValueRow obstruction = tail("other", null, null, null, null);
    const std::map<std::string, std::set<Tail>> expected = {
        {"AREA_DEPARE_", {{1, depth}}},
        {"AREA_DEPARE_TILED_", {{1, depth}}},
        {"AREA_LNDARE_", {{2, depth}}},
        {"AREA_LNDARE_TILED_", {{2, depth}}},
        {"AREA_COMMON_A_", {{4, tail("other", null, null, std::string("--11"), std::string("--03"))}}},
        {"AREA_COMMON_L_", {{3, restricted}, {5, obstruction}}},
        {"AREA_COMMON_M_", {{3, restricted}, {5, obstruction}}},
        {"AREA_OBSTRN_", {{5, obstruction}}},
        {"AREA_DRGARE_", {}},
        {"LINE_COMMON_ML_", {{6, tail("standard", null, null, null, null)}}},
        {"POINT_COMMON_ICON_",
         {{7, tail("standard", null, null, std::string("--0315"), std::string("--1201"))},
          {8, tail("other", null, null, null, null)}}},
        {"POINT_SOUNDG_",
         {{90000, tail("other", std::string("20250601"), null, null, null)},
          {90001, tail("other", std::string("20250601"), null, null, null)}}},
    };
    std::map<std::string, std::set<Tail>> tails;
    for (const TableDescription& table : TableCatalogue()) {
        const std::optional<size_t> first = WrittenPosition(table, "DISPLAY_CATEGORY");
        if (!first) continue;
        // The category and the dates are the written columns' last, before the geometry.
        EXPECT_EQ(RequiredWrittenPosition(table, "PEREND"), *first + 4) << table.prefix;
        std::set<Tail>& found = tails[table.prefix];
        for (const ValueRow& row : Rows(table.prefix)) {
            ASSERT_EQ(row.size(), *first + 6) << table.prefix;
            found.insert({std::get<int64_t>(row.at(1)), ValueRow(row.begin() + static_cast<long>(*first), row.end() - 1)});
        }
    }
    EXPECT_EQ(tails, expected) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Backends, WriterBackends, ::testing::ValuesIn(Backends()),
                         [](const ::testing::TestParamInfo<const char*>& backend) { return std::string(backend.param); });

}  // namespace
}  // namespace qorvel
