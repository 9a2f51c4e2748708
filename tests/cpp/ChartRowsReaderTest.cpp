// A converted database read back through the one reader interface: every chart and every row of
// every table, read from SpatiaLite, GeoPackage and PostGIS, is what the in-memory backend was given;
// opening reads only, and a file that is not ours, a column an older database lacks and a damaged
// geometry are each told.
#include "batch/ProcessCharts.h"
#include "geometry/Wkb.h"
#include "reading/ConvertedDatabase.h"
#include "store/MemoryDatabase.h"
#include "store/geopackage/GeoPackageBlob.h"
#include "store/geopackage/GeoPackageDatabase.h"
#include "store/postgis/PgHandles.h"
#include "store/postgis/PostgisDatabase.h"
#include "store/spatialite/SpatialiteBlob.h"
#include "store/spatialite/SpatialiteDatabase.h"
#include "store/sqlite/Connection.h"
#include "store/sqlite/Statement.h"

#include "CatalogueFiles.h"
#include "CellBuilder.h"
#include "RealCells.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using testing::CellBuilder;
using testing::SpatialRef;

// A row as the comparison sees it: its values, then its geometry's text (empty for none).
using TextRow = std::pair<std::vector<Value>, std::string>;

// The two overloads bring both sides to one form, so a plain equality can compare them: geometries
// become well-known text, and the row id is left out because the in-memory rows are matched by
// order instead.
std::vector<TextRow> TextRows(const std::vector<StoredRow>& rows) {
    std::vector<TextRow> texts;
    for (const StoredRow& row : rows) texts.emplace_back(row.values, row.geometry ? WellKnownText(*row.geometry) : "");
    return texts;
}

// A recorded row already carries its geometry as text, so it is taken over unchanged; whatever
// WellKnownText writes for a stored geometry has to match that text exactly.
std::vector<TextRow> TextRows(const std::vector<RecordedRow>& rows) {
    std::vector<TextRow> texts;
    for (const RecordedRow& row : rows) texts.emplace_back(row.values, row.geometry);
    return texts;
}

// A grid of 4 x 4 connected nodes 0.01 degrees apart and the edges between them: a depth area with
// a minimum scale in each of the nine squares, a land area, soundings, a coastline, the coverage
// around the whole grid; usage band 5.
std::string GridCellBytes() {
    // The fifth Dsid argument is the usage band and the second the edition; the read-back test
    // expects them again as band 5 and edition 3.
    CellBuilder cell;
    cell.Dsid("GRID0001.000", "3", "0", {}, 5).Dspm();
    // Record numbers are spaced so that they cannot collide: nodes take 1 to 16, eastward edges
    // start at 100, northward edges at 200, and the soundings use 300. Node (1, 2) is 1 + 4 + 2 =
    // 7.
    const auto node = [](int row, int column) { return 1 + row * 4 + column; };
    const auto across = [](int row, int column) { return 100 + row * 4 + column; };  // (row, column) to the east
    const auto up = [](int row, int column) { return 200 + row * 4 + column; };      // (row, column) to the north
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Coordinates are latitude first, in units of 1e-7 degree, so row 1, column 2 is
            // {423100000, -708800000}, which is 42.31 north and 70.88 west. A step of 100000 is
            // 0.01 degrees.
            cell.ConnectedNode(node(row, column), {423000000 + row * 100000, -709000000 + column * 100000});
        }
    }
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // A row of four nodes has three eastward edges and a column three northward ones, so
            // the last column gets no edge to the east and the last row none to the north.
            if (column < 3) cell.Edge(across(row, column), node(row, column), node(row, column + 1), {});
            if (row < 3) cell.Edge(up(row, column), node(row, column), node(row + 1, column), {});
        }
    }
    // The three soundings lie on the diagonal squares' centres, with depths in tenths: 125 is
    // 12.5, 37 is 3.7 and 9 is 0.9.
    cell.SoundingNode(300,
                      {{{423050000, -708950000}, 125}, {{423150000, -708850000}, 37}, {{423250000, -708750000}, 9}});
    int32_t rcid = 1;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // The ring runs counterclockwise from the south-west node: south edge and east edge as
            // stored (1), then north edge and west edge reversed (2). Square (0, 0) is 100, 201,
            // 104 reversed, 200 reversed. A wrong direction would break the chain of nodes.
            const std::vector<SpatialRef> ring = {{130, across(row, column), 1},
                                                  {130, up(row, column + 1), 1},
                                                  {130, across(row + 1, column), 2},
                                                  {130, up(row, column), 2}};
            // The shallow depth counts the squares from 0 to 8, which makes each depth area's
            // values distinct, while the minimum scale depends on the row alone: 10000, 20000 and
            // 30000.
            const std::string shallow = std::to_string(row * 3 + column);
            cell.Feature({rcid++, 3, 42, 1, {{87, shallow}, {88, "20"}, {133, std::to_string(10000 * (1 + row))}},
                          ring, {}});
        }
    }
    // The land area takes the middle square, (1, 1), and reuses the edges of the depth area there:
    // 105, 206, 109 and 205.
    cell.Feature({rcid++, 3, 71, 1, {{116, "Grid isle"}},
                  {{130, across(1, 1), 1}, {130, up(1, 2), 1}, {130, across(2, 1), 2}, {130, up(1, 1), 2}}, {}});
    cell.Feature({rcid++, 1, 129, 1, {}, {{110, 300}}, {}});
    // The coastline follows the two westernmost edges of the southern border, 100 and 101, and
    // gives no direction for them.
    cell.Feature({rcid++, 2, 30, 1, {{133, "50000"}}, {{130, across(0, 0)}, {130, across(0, 1)}}, {}});
    // The coverage ring goes round the border in the same sense as the squares: east along row 0,
    // north along column 3, then back west and south over reversed edges. The last two loops count
    // down so that each edge starts where the previous one ended; twelve edges close the ring.
    std::vector<SpatialRef> outline;
    for (int column = 0; column < 3; ++column) outline.push_back({130, across(0, column), 1});
    for (int row = 0; row < 3; ++row) outline.push_back({130, up(row, 3), 1});
    for (int column = 2; column >= 0; --column) outline.push_back({130, across(3, column), 2});
    for (int row = 2; row >= 0; --row) outline.push_back({130, up(row, 0), 2});
    cell.Feature({rcid++, 3, 302, 1, {{18, "1"}}, outline, {}});
    return cell.Bytes();
}

// Every table of both kinds, in catalogue order.
std::vector<const TableDescription*> FeatureTables() {
    // The level tables come first and the tiled ones are appended, so one loop over the result
    // checks what both conversion steps wrote.
    std::vector<const TableDescription*> tables = TablesOf(TableKind::kLevel);
    for (const TableDescription* tiled : TablesOf(TableKind::kTiled)) tables.push_back(tiled);
    return tables;
}

// The same cells converted into the in-memory backend and into a stored one.
class ConvertedBoth : public ::testing::Test {
protected:
    // The numbers tie the catalogue to the features in the cells: 42 is DEPARE, whose attributes
    // 87, 88 and 133 are DRVAL1, DRVAL2 and SCAMIN. A class or attribute added to GridCellBytes
    // needs its entry here too.
    ConvertedBoth() {
        fs::create_directory(dir_ / "res");
        testing::WriteWholeCatalogue(
            dir_ / "res",
            {{17, "BOYLAT"}, {30, "COALNE"}, {42, "DEPARE"}, {46, "DRGARE"}, {71, "LNDARE"}, {129, "SOUNDG"},
             {302, "M_COVR"}},
            {{4, "COLOUR"}, {18, "CATCOV"}, {87, "DRVAL1"}, {88, "DRVAL2"}, {116, "OBJNAM"}, {133, "SCAMIN"},
             {300, "NOBJNM"}});
    }

    std::vector<std::string> WriteCells() {
        // The order matters: charts are expected to be numbered from 1 in the order they are
        // converted, so SAMPLE01.000 is chart 1 and GRID0001.000 chart 2. The tests below ask for
        // the grid by that number.
        const std::vector<std::pair<std::string, std::string>> cells = {
            {"SAMPLE01.000", testing::SampleCellBytes()}, {"GRID0001.000", GridCellBytes()}};
        std::vector<std::string> paths;
        for (const auto& [name, bytes] : cells) {
            // The stream is a temporary that closes at the end of the statement, so the whole cell
            // is on disk before its path is handed to a conversion.
            std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
            paths.push_back((dir_ / name).string());
        }
        return paths;
    }

    // Converts the cells into both, level and tiled tables; every chart is to be written.
    void Convert(ChartStore& stored, const std::string& database, const std::vector<std::string>& cells,
                 const std::string& resources) {
        // The in-memory backend goes first and the stored one second, over the same paths in the
        // same order, which gives both the same chart numbers. Convert fits one stored backend per
        // test, because a second call would find the charts already in memory_ and the count of
        // written charts would fall short.
        for (ChartStore* store : {static_cast<ChartStore*>(&memory_), &stored}) {
            const std::string path = store == &memory_ ? std::string("memory") : database;
            const BatchResult levels = processChartsWith(*store, channel_, path, cells, resources);
            // ASSERT_EQ leaves the function with a plain return, which is why Convert and
            // ExpectSameAsMemory return void.
            ASSERT_EQ(levels.written.size(), cells.size()) << path;
            // The tiled tables are a separate step after the level tables; without it both
            // backends would agree on tiled tables that had never been filled.
            writeTiledAreasWith(*store, channel_, path, cells, resources);
        }
    }

    // Holds everything the reader gives against what the in-memory backend was given.
    void ExpectSameAsMemory(ChartRowsReader& reader) {
        const std::vector<RegisteredChart> charts = reader.Charts();
        // The count is asserted before the loop because the loop indexes the in-memory charts by
        // the reader's positions.
        ASSERT_EQ(charts.size(), memory_.Charts().size()) << reader.Label();
        std::set<int64_t> levels;
        size_t comparedRows = 0;
        for (size_t i = 0; i < charts.size(); ++i) {
            const RegisteredChart& chart = charts[i];
            // Chart numbers start at 1 while Charts() is indexed from 0, so the chart at index 0
            // has number 1 in both backends.
            const ChartFacts& facts = memory_.FactsOfChart(static_cast<int32_t>(i + 1));
            EXPECT_EQ(chart.chartUid, static_cast<int64_t>(i + 1));
            EXPECT_EQ(chart.name, memory_.Charts()[i]);
            EXPECT_EQ(chart.scale, std::optional<int64_t>(facts.scale));
            EXPECT_EQ(chart.level, std::optional<int64_t>(facts.level));
            EXPECT_EQ(chart.band, facts.band);
            EXPECT_EQ(chart.version.edtn, facts.version.edtn);
            EXPECT_EQ(chart.version.updn, facts.version.updn);
            EXPECT_EQ(chart.version.isdt, facts.version.isdt);
            EXPECT_EQ(chart.version.uadt, facts.version.uadt);
            // A set, so that charts sharing a level have its tables compared once and not once per
            // chart.
            levels.insert(facts.level);
        }
        for (const int64_t level : levels) {
            for (const TableDescription* table : FeatureTables()) {
                // The in-memory rows are kept under the full table name, such as AREA_DEPARE_10,
                // while the reader takes the table description and the level separately.
                const std::string name = table->Name(std::to_string(level));
                SCOPED_TRACE(name + " of the " + reader.Label());
                const std::vector<RecordedRow> expected = memory_.RowsOf(name);
                const std::vector<StoredRow> read = reader.RowsOfAllCharts(*table, static_cast<int32_t>(level));
                // The comparison is of ordered lists, so the reader has to return the rows in the
                // order they were written, not merely the same rows.
                EXPECT_EQ(TextRows(read), TextRows(expected));
                // TextRows drops the row ids, so they are checked here: strictly ascending, which
                // also rules out a row being returned twice.
                for (size_t i = 1; i < read.size(); ++i) EXPECT_LT(read[i - 1].rowId, read[i].rowId);
                comparedRows += read.size();
                for (const RegisteredChart& chart : charts) {
                    std::vector<RecordedRow> ofChart;
                    // The first value of a row is the number of its chart. Filtering the in-memory
                    // rows by it gives what the reader's per-chart query must return, including an
                    // empty list where the chart has nothing in that table.
                    std::copy_if(expected.begin(), expected.end(), std::back_inserter(ofChart),
                                 [&](const RecordedRow& row) { return row.values.at(0) == Value(chart.chartUid); });
                    EXPECT_EQ(TextRows(reader.RowsOf(*table, static_cast<int32_t>(level), chart.chartUid)),
                              TextRows(ofChart))
                        << "chart " << chart.chartUid;
                }
            }
        }
        // Two empty lists are equal too, so this keeps the test from passing when nothing was
        // written or read.
        EXPECT_GT(comparedRows, 0u);
    }

    // folder_ has to stay above dir_: members are initialised in the order of declaration, and
    // dir_ is taken from folder_. The constructor body then writes into dir_.
    testing::TempDir folder_{"qorvel-reader"};
    const fs::path dir_ = folder_.Path();
    RecordingReport channel_;
    MemoryDatabase memory_;
};

TEST_F(ConvertedBoth, SpatialiteAndGeoPackageReadBackEveryChartAndRow) {
    const std::vector<std::string> cells = WriteCells();
    const std::string resources = (dir_ / "res").string() + "/";
    SpatialiteDatabase spatialite(channel_);
    const std::string spatialitePath = (dir_ / "out.sqlite").string();
    Convert(spatialite, spatialitePath, cells, resources);
    // The store is closed before a reader opens its file, so the reader sees a finished database.
    spatialite.Close();
    GeoPackageDatabase geopackage(channel_);
    const std::string geopackagePath = (dir_ / "out.gpkg").string();
    // The in-memory backend's second batch finds every chart unchanged.
    const BatchResult stored = processChartsWith(geopackage, channel_, geopackagePath, cells, resources);
    ASSERT_EQ(stored.written.size(), cells.size());
    writeTiledAreasWith(geopackage, channel_, geopackagePath, cells, resources);
    geopackage.Close();

    // The path alone tells OpenConvertedDatabase which backend to use; the label shows that the
    // right one was picked.
    for (const std::string& path : {spatialitePath, geopackagePath}) {
        const std::unique_ptr<ChartRowsReader> reader = OpenConvertedDatabase(path);
        EXPECT_EQ(reader->Label(), (path == geopackagePath ? "GeoPackage " : "SpatiaLite database ") + path);
        ExpectSameAsMemory(*reader);
    }
    // The grid's soundings keep their depth, its nine depth areas are squares with their minimum scales.
    const std::unique_ptr<ChartRowsReader> reader = OpenConvertedDatabase(geopackagePath);
    // The arguments are the table, level 10 and chart 2, the grid.
    const std::vector<StoredRow> soundings = reader->RowsOf(DescribedTable("POINT_SOUNDG_"), 10, 2);
    ASSERT_EQ(soundings.size(), 3u);
    // The text has longitude first, the reverse of the cell: {423050000, -708950000} with depth
    // 125 becomes -70.895 42.305 12.5.
    EXPECT_EQ(WellKnownText(*soundings.front().geometry), "POINT Z(-70.895 42.305 12.5)");
    const std::vector<StoredRow> depths = reader->RowsOf(DescribedTable("AREA_DEPARE_"), 10, 2);
    ASSERT_EQ(depths.size(), 9u);
    // The position is looked up by column name, so the check does not depend on where SCAMIN
    // stands among the written columns.
    const size_t scamin = RequiredWrittenPosition(DescribedTable("AREA_DEPARE_"), "SCAMIN");
    for (size_t i = 0; i < depths.size(); ++i) {
        ASSERT_TRUE(depths[i].geometry);
        EXPECT_EQ(depths[i].geometry->Polygons().size(), 1u);
        // The rows come back in the order the squares were made, so i gives column i % 3 and row i
        // / 3. For i = 5 that is column 2 and row 1: west edge -70.88, north edge 42.32, minimum
        // scale 20000.
        const Envelope bounds = depths[i].geometry->Bounds();
        EXPECT_NEAR(bounds.minX, -70.9 + 0.01 * static_cast<double>(i % 3), 1e-9);
        EXPECT_NEAR(bounds.maxY, 42.31 + 0.01 * static_cast<double>(i / 3), 1e-9);
        EXPECT_EQ(depths[i].values.at(scamin), Value(int64_t{10000 * (1 + static_cast<int64_t>(i / 3))}));
    }
    // Index 1 is the second chart, the one numbered 2 in the queries above.
    const RegisteredChart grid = reader->Charts().at(1);
    EXPECT_EQ(grid.name, "GRID0001.000");
    EXPECT_EQ(grid.band, std::optional<int32_t>(5));
    EXPECT_EQ(grid.version.edtn, std::optional<int32_t>(3));
    EXPECT_EQ(reader->RowsOf(DescribedTable("AREA_COVERAGE_"), 10, 2).size(), 1u);
}

// The bytes of every file in the folder, by name.
std::map<std::string, std::string> FolderBytes(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // The iterator does not descend, and folders such as res are skipped, so only files lying
        // directly beside the database are compared.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// Returns "opened" when nothing is thrown, which matches none of the expected messages. An
// exception of another type is not caught and fails the calling test.
std::string MessageOfOpening(const std::string& path) {
    try {
        OpenConvertedDatabase(path);
    } catch (const UnreadableDatabase& error) {
        return error.what();
    }
    return "opened";
}

TEST_F(ConvertedBoth, OpeningReadsOnlyAndRefusesWhatIsNotOurs) {
    const std::string resources = (dir_ / "res").string() + "/";
    SpatialiteDatabase spatialite(channel_);
    const std::string database = (dir_ / "out.sqlite").string();
    processChartsWith(spatialite, channel_, database, WriteCells(), resources);
    spatialite.Close();
    // Taken after Close, so that anything the writer still had to finish is part of the state to
    // compare with.
    const std::map<std::string, std::string> before = FolderBytes(dir_);
    {
        const std::unique_ptr<ChartRowsReader> reader = OpenConvertedDatabase(database);
        // The rows are thrown away; the calls are here to run a query on each table before the
        // folder is compared again.
        for (const TableDescription* table : FeatureTables()) reader->RowsOfAllCharts(*table, 10);
        EXPECT_EQ(reader->Charts().size(), 2u);
    }
    // The reader is gone by now. The map holds names as well as bytes, so a journal or other file
    // left beside the database fails this just as a changed byte does.
    EXPECT_EQ(FolderBytes(dir_), before);

    // SQLite looks at a file's header on the first read and not on opening, so text in place of a
    // database shows only once a statement touches the file.
    std::ofstream(dir_ / "notes.sqlite") << "not a database, only some words that are long enough to be read";
    // A sound SQLite file with a table of its own but no chart registry: it can be opened and
    // queried, and is still to be refused by name.
    Connection empty;
    ASSERT_EQ(empty.Open((dir_ / "empty.gpkg").string(), kBusyTimeoutMilliseconds), "");
    ExecuteChecked(empty, "CREATE TABLE other (x INTEGER)", "other");
    empty.Close();
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {(dir_ / "missing.sqlite").string(),
         "cannot open the SpatiaLite database " + (dir_ / "missing.sqlite").string()},
        {(dir_ / "missing.gpkg").string(), "cannot open the GeoPackage " + (dir_ / "missing.gpkg").string()},
        {(dir_ / "notes.sqlite").string(), "of the SpatiaLite database " + (dir_ / "notes.sqlite").string()},
        {(dir_ / "empty.gpkg").string(),
         "the GeoPackage " + (dir_ / "empty.gpkg").string() + " holds no converted charts (it has no CHART_FILE_NAME"},
    };
    for (const auto& c : cases) {
        const std::string message = MessageOfOpening(c.path);
        // The expected texts are parts of the messages, so the search is for a substring and the
        // full message is printed on failure.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // SQLite by default creates a file that does not exist when asked to open it, so the refusal
    // alone would not show that nothing was left behind.
    EXPECT_FALSE(fs::exists(dir_ / "missing.sqlite"));
    EXPECT_FALSE(fs::exists(dir_ / "missing.gpkg"));
    // A host that starts with a slash is taken by libpq as the folder of a Unix socket, so the
    // connection fails without any server or network. The URI carries a password, and the message
    // has to name the database and host but not the password.
    const std::string unreachable = "postgresql://u:s3cret@/charts?host=/nonexistent-qorvel-socket-dir";
    const std::string message = MessageOfOpening(unreachable);
    EXPECT_NE(message.find("cannot connect to the PostgreSQL database charts on /nonexistent-qorvel-socket-dir"),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
}

// A database made by hand as an older conversion left it: a registry without the band, a depth
// table without minimum scales, and geometries: a sound one, a NULL, and damaged ones.
TEST_F(ConvertedBoth, AnOlderDatabaseReadsMissingColumnsAsNullAndADamagedGeometryIsTold) {
    for (const char* name : {"old.sqlite", "old.gpkg"}) {
        const std::string path = (dir_ / name).string();
        SCOPED_TRACE(path);
        const bool geopackage = std::string(name) == "old.gpkg";
        Geometry square = Geometry::Flat();
        // The ring lists x and y in turn and ends on its first point: (0, 0), (1, 0), (1, 1), (0,
        // 0).
        square.AddPolygon().push_back({0, 0, 1, 0, 1, 1, 0, 0});
        // The two formats wrap a geometry in different blobs, so the bytes must be made for the
        // kind of file that the extension announces.
        std::string blob = geopackage ? GeoPackageBlob(square) : SpatialiteBlob(square);
        {
            // The block ends the statement before the connection, in reverse order of declaration,
            // and both before the reader opens the file.
            Connection db;
            ASSERT_EQ(db.Open(path, kBusyTimeoutMilliseconds), "");
            ExecuteChecked(db,
                           "CREATE TABLE CHART_FILE_NAME (CHART_UID INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "CHART_NAME TEXT, CHART_SCALE INTEGER, CHART_LEVEL INTEGER);"
                           "INSERT INTO CHART_FILE_NAME VALUES (1, 'OLD00001.000', 22000, 10);"
                           "CREATE TABLE AREA_DEPARE_10 (PK_UID INTEGER PRIMARY KEY AUTOINCREMENT, CHARTID INTEGER, "
                           "RCID INTEGER, OBJL INTEGER, DRVAL1 DOUBLE, DRVAL2 DOUBLE, Geometry BLOB);"
                           "INSERT INTO AREA_DEPARE_10 VALUES (1, 1, 7, 42, 2.5, 10, NULL);",
                           "old");
            Statement insert(db, "INSERT INTO AREA_DEPARE_10 VALUES (2, 1, 8, 42, 0, 5, ?)");
            // Parameters count from 1, and SQLITE_TRANSIENT makes SQLite take its own copy of the
            // bytes. An INSERT gives no row, hence StepRow is expected to return false.
            sqlite3_bind_blob(insert.get(), 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
            ASSERT_FALSE(insert.StepRow());
        }
        const std::unique_ptr<ChartRowsReader> reader = OpenConvertedDatabase(path);
        const std::vector<RegisteredChart> charts = reader->Charts();
        ASSERT_EQ(charts.size(), 1u);
        EXPECT_EQ(charts[0].name, "OLD00001.000");
        EXPECT_EQ(charts[0].scale, std::optional<int64_t>(22000));
        // What the old registry has no column for comes back as an empty optional, or as an empty
        // string for the text fields.
        EXPECT_FALSE(charts[0].band);
        EXPECT_FALSE(charts[0].version.edtn);
        EXPECT_EQ(charts[0].version.isdt, "");
        const std::vector<StoredRow> rows = reader->RowsOf(DescribedTable("AREA_DEPARE_"), 10, 1);
        ASSERT_EQ(rows.size(), 2u);
        // SCAMIN, the display category and the dates, which the old table lacks, read as NULL.
        EXPECT_EQ(rows[0].values, (std::vector<Value>{int64_t{1}, int64_t{7}, int64_t{42}, 2.5, 10.0, Value(), Value(),
                                                      Value(), Value(), Value(), Value()}));
        EXPECT_FALSE(rows[0].geometry);
        ASSERT_TRUE(rows[1].geometry);
        EXPECT_EQ(WellKnownText(*rows[1].geometry), "POLYGON((0 0, 1 0, 1 1, 0 0))");
        // A chart number that is not in the table gives no rows, and so does a table that this
        // database does not have, as on the next line; neither is an error.
        EXPECT_TRUE(reader->RowsOf(DescribedTable("AREA_DEPARE_"), 10, 2).empty());
        EXPECT_TRUE(reader->RowsOfAllCharts(DescribedTable("AREA_LNDARE_"), 10).empty());

        // Cut short, the blob is no geometry, and the row says so.
        blob.resize(blob.size() - 3);
        {
            Connection db;
            ASSERT_EQ(db.Open(path, kBusyTimeoutMilliseconds), "");
            // Only row 2 is damaged, so the row number in the message shows that the faulty row
            // itself is named and not merely the table.
            Statement update(db, "UPDATE AREA_DEPARE_10 SET Geometry = ? WHERE PK_UID = 2");
            sqlite3_bind_blob(update.get(), 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
            ASSERT_FALSE(update.StepRow());
        }
        try {
            // The database is opened anew, and the failure is expected on reading the rows. If
            // nothing is thrown, the next line records the failure.
            OpenConvertedDatabase(path)->RowsOfAllCharts(DescribedTable("AREA_DEPARE_"), 10);
            ADD_FAILURE() << "a damaged geometry was read";
        } catch (const UnreadableDatabase& error) {
            // The first reader is still alive and supplies the label, so the expected text fits
            // both kinds of file.
            const std::string expected = "cannot read the row 2 of AREA_DEPARE_10 of the " + reader->Label();
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos)
                << error.what();
        }
    }
}

// The shared cells converted into each stored backend and read back.
class RealCellsReadBack : public testing::RealCells {};

TEST_F(RealCellsReadBack, EveryTableReadsBackAsTheMemoryBackendHoldsIt) {
    std::vector<std::string> cells;
    for (const fs::path& path : testing::CellsWithExtension(".000")) cells.push_back(path.string());
    ASSERT_FALSE(cells.empty());
    const testing::TempDir folder("qorvel-reader-real");
    RecordingReport channel;
    MemoryDatabase memory;
    // Only the level tables are filled in this test, in memory and in the stored backends alike,
    // so only tables of that kind are compared below.
    processChartsWith(memory, channel, "memory", cells, catalogue);
    for (const char* name : {"real.sqlite", "real.gpkg"}) {
        const std::string path = (folder.Path() / name).string();
        SCOPED_TRACE(path);
        std::unique_ptr<ChartStore> stored;
        if (IsGeoPackagePath(path)) {
            stored = std::make_unique<GeoPackageDatabase>(channel);
        } else {
            stored = std::make_unique<SpatialiteDatabase>(channel);
        }
        processChartsWith(*stored, channel, path, cells, catalogue);
        stored->Close();
        const std::unique_ptr<ChartRowsReader> reader = OpenConvertedDatabase(path);
        const std::vector<RegisteredChart> charts = reader->Charts();
        ASSERT_EQ(charts.size(), memory.Charts().size());
        size_t rows = 0;
        for (const RegisteredChart& chart : charts) {
            // The level is optional in the registry and is dereferenced below, so a chart without
            // one has to stop the test here.
            ASSERT_TRUE(chart.level);
            for (const TableDescription* table : TablesOf(TableKind::kLevel)) {
                const std::string tableName = table->Name(std::to_string(*chart.level));
                std::vector<RecordedRow> expected;
                for (const RecordedRow& row : memory.RowsOf(tableName)) {
                    if (row.values.at(0) == Value(chart.chartUid)) expected.push_back(row);
                }
                const std::vector<StoredRow> read = reader->RowsOf(*table, static_cast<int32_t>(*chart.level),
                                                                   chart.chartUid);
                EXPECT_EQ(TextRows(read), TextRows(expected)) << tableName << " of " << chart.name;
                rows += read.size();
            }
        }
        // Guards against a comparison of empty tables: the shared cells are expected to give more
        // than 1000 rows in each backend.
        EXPECT_GT(rows, 1000u);
    }
}

// PostGIS, when the test server runs (QORVEL_TEST_PG): the same cells in a schema of their own.
TEST_F(ConvertedBoth, PostgisReadsBackEveryChartAndRow) {
    // An unset or empty variable skips the test, unless QORVEL_REQUIRE_POSTGIS is set; then a
    // missing server is a failure and cannot pass unnoticed.
    const char* uri = std::getenv("QORVEL_TEST_PG");
    if (uri == nullptr || *uri == '\0') {
        if (std::getenv("QORVEL_REQUIRE_POSTGIS") != nullptr) FAIL() << "QORVEL_TEST_PG is not set";
        GTEST_SKIP() << "no PostgreSQL test server: QORVEL_TEST_PG is not set (scripts/dev test starts one)";
    }
    // The process id keeps test processes that run at the same time on one server out of each
    // other's schemas.
    const std::string schema = "reader_" + std::to_string(getpid());
    {
        PostgisDatabase postgis(channel_, schema);
        Convert(postgis, uri, WriteCells(), (dir_ / "res").string() + "/");
        postgis.Close();
    }
    {
        const std::unique_ptr<ChartRowsReader> reader = OpenConvertedDatabase(uri, schema);
        ExpectSameAsMemory(*reader);
    }
    // A schema that was never written has to be refused like a file without a registry, not read
    // as a database with no charts.
    EXPECT_THROW(OpenConvertedDatabase(uri, "reader_none_" + std::to_string(getpid())), UnreadableDatabase);
    // As a schema made before the band and the minimum scales holds them: NULL.
    PgConnection cleanup;
    ASSERT_EQ(cleanup.Open(uri), "");
    // The names are in lower case, as PostgreSQL folds unquoted names: area_depare_10 is the table
    // the in-memory backend calls AREA_DEPARE_10. The reader above is out of scope by now, so it
    // cannot hold a lock that ALTER TABLE would wait for.
    cleanup.Execute("ALTER TABLE " + schema + ".chart_file_name DROP COLUMN intu", schema);
    cleanup.Execute("ALTER TABLE " + schema + ".area_depare_10 DROP COLUMN scamin", schema);
    {
        const std::unique_ptr<ChartRowsReader> reader = OpenConvertedDatabase(uri, schema);
        for (const RegisteredChart& chart : reader->Charts()) EXPECT_FALSE(chart.band) << chart.name;
        const std::vector<StoredRow> depths = reader->RowsOfAllCharts(DescribedTable("AREA_DEPARE_"), 10);
        // A dropped column must cost values and not rows, so the count still has to match what the
        // in-memory backend holds.
        ASSERT_EQ(depths.size(), memory_.RowsOf("AREA_DEPARE_10").size());
        for (const StoredRow& depth : depths) EXPECT_EQ(depth.values.back(), Value());
    }
    // DROP SCHEMA with CASCADE sends a notice about the objects it takes along; raising the level
    // to warning keeps that out of the test output.
    cleanup.Execute("SET client_min_messages = warning", schema);
    cleanup.Execute("DROP SCHEMA " + schema + " CASCADE", schema);
}

}  // namespace
}  // namespace qorvel
