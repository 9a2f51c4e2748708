/*
 * Drives the chart store from cell bytes to stored rows. Cells are put together with a builder,
 * written to a temporary folder, loaded as charts and run through the table writers into a real
 * SpatiaLite file, whose contents are then read back as text and compared with literal rows. Most
 * database tests share one fixture and its order of calls: bind a chart, which registers it,
 * create the tables, then run writers by table prefix. The batch tests go through processCharts
 * and look at the finished file over a separate connection. Ring assembly and the meridian check
 * work on plain coordinates without a database.
 */
#include "batch/ProcessCharts.h"
#include "catalogue/AttributeNumbers.h"
#include "geometry/AreaGeometry.h"
#include "geometry/Geometry.h"
#include "s57/Meridian.h"
#include "store/spatialite/DeferredSpatialIndex.h"
#include "store/spatialite/SpatialiteBlob.h"
#include "store/spatialite/SpatialiteDatabase.h"
#include "store/sqlite/SqliteSchema.h"
#include "tables/ChartWriters.h"
#include "tables/TableCatalogue.h"
#include "tables/TiledAreas.h"
#include "tables/Writers.h"

#include "CatalogueFiles.h"
#include "CellBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using testing::CellBuilder;
using testing::FeatureSpec;
using testing::StdoutCapture;

using Rows = std::vector<std::vector<std::string>>;

// Gives each row back as text, so numbers in the expected rows are written as SQLite prints them:
// a REAL ten is "10.0", an INTEGER ten "10". One statement is compiled per call and text after it
// is ignored; several statements at once need sqlite3_exec, as in RunSql. It also serves for
// INSERT and CREATE, which simply return no rows.
Rows Query(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    Rows rows;
    // On a failed prepare the statement pointer stays null, so the early return has nothing to
    // finalize. The test is marked as failed but goes on, and the caller sees an empty result.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
        return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            // A NULL column comes back as a null pointer, from which no std::string may be built.
            // The word NULL takes its place, which lets the expected rows tell a NULL from an
            // empty text.
            row.push_back(sqlite3_column_type(statement, i) == SQLITE_NULL ? "NULL" : reinterpret_cast<const char*>(text));
        }
        rows.push_back(row);
    }
    // An unfinalized statement would hold its read transaction open and keep sqlite3_close from
    // closing the connection.
    sqlite3_finalize(statement);
    return rows;
}

// No insert statement of a writer is left and nothing is mid-step. (SQLite's R-tree module keeps
// statements of its own prepared on the connection; they are idle between steps.)
bool NoStatementOfOursIsOpen(const SpatialiteDatabase& database) {
    // Passing nullptr asks SQLite for the first statement prepared on the connection, and passing
    // a statement asks for the one after it, so the loop visits all of them, including those
    // prepared by extensions.
    for (sqlite3_stmt* s = sqlite3_next_stmt(database.db, nullptr); s != nullptr; s = sqlite3_next_stmt(database.db, s)) {
        // rfind with position 0 can match at the start alone, so this is a "begins with" test. It
        // relies on the writers' statements opening with exactly INSERT INTO, the form the insert
        // statement test below pins. A busy statement is one that has been stepped but neither run
        // to its end nor reset.
        if (sqlite3_stmt_busy(s) || std::string(sqlite3_sql(s)).rfind("INSERT INTO", 0) == 0) return false;
    }
    return true;
}

std::string One(sqlite3* db, const std::string& sql) {
    const Rows rows = Query(db, sql);
    return rows.empty() || rows[0].empty() ? "<none>" : rows[0][0];
}

// A chart registered as the driver registers it, with what its writers read.
class Bound {
public:
    // Registration is part of construction: as soon as a Bound exists, the chart has its row in
    // CHART_FILE_NAME, and the number given back there is the CHARTID of the rows written through
    // it.
    Bound(SpatialiteDatabase& database, const Chart& chart)
        : database_(database),
          chart_(chart),
          uid_(database.RegisterChart(chart.fileName, FactsOf(chart), TableKind::kLevel).chartUid),
          context_(chart) {}

    // Runs the writer of the table with this prefix over the chart.
    void Write(const char* tablePrefix) {
        // The prefix is the catalogue's, trailing underscore included and without the level, for
        // example AREA_DEPARE_ for the table AREA_DEPARE_10. What the writer throws passes through
        // to the test.
        RunWriter(database_, WriterOf(tablePrefix), ChartInput{chart_, uid_, context_, *database_.report});
    }

private:
    // Held by reference, so the database has to outlive this object. The fixture and the batch
    // tests end the binding before they close the database.
    SpatialiteDatabase& database_;
    // Also a reference: the chart must still exist whenever Write is called.
    const Chart& chart_;
    int32_t uid_;
    PortrayalContext context_;
};

// A SpatiaLite database in a fresh folder, with charts loaded from builder bytes.
class Store : public ::testing::Test {
protected:
    // The members are already built when the body runs, so the folder exists before the database
    // file is opened in it. The capture keeps whatever Open prints out of the test log and ends
    // with the constructor.
    Store() {
        StdoutCapture quiet;
        database.Open((dir_ / "out.sqlite").string());
    }
    // The binding refers to the database and goes first. Closing comes next, and the folder member
    // is destroyed after the body.
    ~Store() override {
        bound_.reset();
        database.Close();
    }

    // Loads the bytes as a cell of the given file name and sets it up, with a catalogue
    // holding the acronyms the writers read.
    std::unique_ptr<Chart> Load(const std::string& bytes, const std::string& name = "CELL0001.000") {
        // The file name is more than a label: the registry identifies charts by it. Two loads
        // under one name count as the same chart, and a test that wants a second CHART_UID has to
        // pass another name.
        const fs::path path = dir_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the loader opens the file. Binary mode keeps the bytes from any newline
        // translation.
        std::ofstream(path, std::ios::binary) << bytes;
        auto chart = std::make_unique<Chart>();
        // Attribute code to acronym. The assignment replaces the whole map, so an attribute that a
        // new test needs under its acronym has to be added here as well.
        chart->attributeNames = {{87, "DRVAL1"}, {88, "DRVAL2"}, {116, "OBJNAM"}, {300, "NOBJNM"},
                                 {81, "CATOBS"}, {187, "WATLEV"}, {200, "CATBRG"}, {201, "VERCCL"},
                                 {202, "VERCOP"}, {203, "VERCLR"}, {204, "ORIENT"}, {205, "RESTRN"},
                                 {206, "NATSUR"}, {207, "VALSOU"}, {208, "CURVEL"}, {209, "COLOUR"},
                                 {210, "VALNMR"}, {211, "SECTR1"}, {212, "SECTR2"}, {213, "CATLIT"}};
        // Object class code to acronym. Class 131, which the portrayal test uses, has no entry,
        // and one test erases 129 to see what soundings without an acronym turn into.
        chart->objectClassNames = {{11, "BRIDGE"}, {17, "BOYLAT"}, {30, "COALNE"}, {42, "DEPARE"},
                                   {46, "DRGARE"}, {51, "FAIRWY"}, {69, "LAKARE"}, {71, "LNDARE"},
                                   {75, "LIGHTS"}, {85, "NAVLNE"}, {86, "OBSTRN"}, {95, "PIPOHD"},
                                   {121, "SBDARE"}, {129, "SOUNDG"}, {159, "WRECKS"}, {160, "TS_FEB"},
                                   {163, "NEWOBJ"}, {308, "M_QUAL"}};
        // Both collectors live until the return, so they cover loading as well as SetupFeatures,
        // and loader messages do not show up in the test output.
        testing::CerrCapture loaderLines;
        testing::ReportCollector readerReports;
        chart->S57Load(path.string());
        chart->SetupFeatures();
        return chart;
    }

    // Binds the chart and runs the table set-up and the four area writers and the soundings.
    std::string Write(Chart& chart) {
        // Capturing begins before the chart is bound, so the returned text covers registration,
        // table set-up and all the writers below. For the sample cell on a fresh database that is
        // just the set-up line.
        StdoutCapture capture;
        // The order matters: the writers need a bound chart for their CHARTID, and they need their
        // tables, without which they throw a StoreError.
        BindChart(chart);
        InitChartLevelTables();
        Process("AREA_COMMON_A_");
        Process("AREA_COMMON_L_");
        Process("AREA_COMMON_M_");
        Process("AREA_DEPARE_");
        Process("AREA_LNDARE_");
        Process("AREA_DRGARE_");
        Process("AREA_OBSTRN_");
        Process("LINE_COMMON_ML_");
        Process("POINT_COMMON_ICON_");
        Process("POINT_SOUNDG_");
        return capture.text();
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // As the driver begins a chart: registered, and what its rules share read once.
    void BindChart(const Chart& chart) {
        // The old binding is dropped before the new one registers its chart. Binding the same file
        // name again finds the number it already has.
        bound_.reset();
        bound_.emplace(database, chart);
    }
    // Can be repeated: on a database whose tables are all there it creates nothing and prints
    // nothing.
    void InitChartLevelTables() { database.EnsureTables(TableKind::kLevel, 10); }
    void InitTiledTables() { database.EnsureTables(TableKind::kTiled, 10); }
    // BindChart must have been called first, since an empty optional may not be dereferenced. The
    // tables have to exist too, unless the test is about their absence.
    void Process(const char* tablePrefix) { bound_->Write(tablePrefix); }

    // Declared first and therefore destroyed last: the database member is gone before the folder
    // it lives in. dir_ below is initialised from it, so the two must keep this order.
    testing::TempDir folder_{"qorvel-store"};
    const fs::path dir_ = folder_.Path();
    SpatialiteDatabase database;
    // Optional because a Bound cannot exist without a chart and, holding references, cannot be
    // assigned a new one. Switching charts means building another in place.
    std::optional<Bound> bound_;
};

// Numbers start at 1 and belong to the file name, not to the contents of the cell.
TEST_F(Store, RegistryNumbersChartsByFileName) {
    CellBuilder a;
    a.Dsid().Dspm(10000000, 10, 22000);
    auto first = Load(a.Bytes(), "A0000001.000");
    StdoutCapture quiet;
    BindChart(*first);
    EXPECT_EQ(database.ChartUid(), 1);
    EXPECT_EQ(database.ChartUidText(), "1");

    // The same file name with scale 50000 instead of 22000. The number stays 1, and the stored row
    // still shows 22000, so registering a known name leaves its row as it was.
    CellBuilder b;
    b.Dsid().Dspm(10000000, 10, 50000);
    auto sameName = Load(b.Bytes(), "A0000001.000");
    BindChart(*sameName);
    EXPECT_EQ(database.ChartUid(), 1);
    EXPECT_EQ(Query(database.db, "SELECT CHART_UID, CHART_NAME, CHART_SCALE, CHART_LEVEL FROM CHART_FILE_NAME"),
              (Rows{{"1", "A0000001.000", "22000", "10"}}));

    // An apostrophe would end the string literal if the name were pasted into the SQL text.
    // Binding twice checks the insert and the later lookup: both give 2, and the registry ends
    // with two rows.
    auto apostrophe = Load(b.Bytes(), "O'Brien.000");
    BindChart(*apostrophe);
    EXPECT_EQ(database.ChartUid(), 2);
    BindChart(*apostrophe);
    EXPECT_EQ(database.ChartUid(), 2);
    EXPECT_EQ(One(database.db, "SELECT count(*) FROM CHART_FILE_NAME"), "2");
}

// The lookup goes by table and RCID for the chart bound last. RCID 101 is a depth area, so it is
// found in that table and not in the land table.
TEST_F(Store, RecordExistsSeesTheBoundChartsRows) {
    auto chart = Load(testing::SampleCellBytes());
    Write(*chart);
    EXPECT_TRUE(database.RecordExists("AREA_DEPARE_10", 101));
    EXPECT_FALSE(database.RecordExists("AREA_DEPARE_10", 102));
    EXPECT_FALSE(database.RecordExists("AREA_LNDARE_10", 101));
}

TEST(ChartVersion, NumbersAreWholeDigitTextsOnly) {
    // Leading zeros are accepted, while signs, blanks, decimals and trailing letters are not. The
    // limit lies at nine digits: 999999999 is read, and 1000000000 is refused although an int32
    // could hold it.
    const struct {
        const char* text;
        std::optional<int32_t> number;
    } cases[] = {{"0", 0}, {"12", 12}, {"007", 7}, {"999999999", 999999999}, {"", std::nullopt},
                 {" 1", std::nullopt}, {"1a", std::nullopt}, {"-1", std::nullopt}, {"1.0", std::nullopt},
                 {"1000000000", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(WholeNumber(c.text), c.number) << "'" << c.text << "'";
}

TEST(ChartVersion, TheArrivingVersionAgainstTheRegisteredOne) {
    const ChartVersion unknown;
    // Builds a version from edition and update number. The edition decides first: held 1.4 against
    // arriving 2.0 is a replacement although the update number falls, and held 2.0 against 1.9 is
    // older although it rises. The update number decides within one edition.
    const auto v = [](int32_t edtn, int32_t updn) { return ChartVersion{edtn, updn, "", ""}; };
    const struct {
        ChartVersion held;
        ChartVersion arriving;
        ChartAction action;
    } cases[] = {
        {v(1, 0), v(1, 1), ChartAction::kReplace},   {v(1, 4), v(2, 0), ChartAction::kReplace},
        {v(1, 1), v(1, 1), ChartAction::kUnchanged}, {v(2, 0), v(1, 9), ChartAction::kOlder},
        {v(2, 3), v(2, 2), ChartAction::kOlder},     {unknown, v(1, 0), ChartAction::kReplace},
        {v(1, 0), unknown, ChartAction::kUnchanged}, {unknown, unknown, ChartAction::kUnchanged},
        {v(3, 0), v(0, 1), ChartAction::kCancelled}, {v(0, 1), v(4, 0), ChartAction::kReplace},
    };
    // Three cases do not follow from comparing numbers. An arriving edition 0 cancels the chart
    // instead of counting as older. A held version that is unknown is replaced by a known one. An
    // arriving version that is unknown changes nothing, whatever is held.
    for (const auto& c : cases) {
        EXPECT_EQ(ActionFor(c.held, c.arriving), c.action)
            << VersionText(c.held) << " held, " << VersionText(c.arriving) << " arriving";
    }
}

// The texts databases have always stored, each new column at the end: a table's definition must not change
// under an existing database but by what was added after it.
TEST(TableCatalogue, CreateStatementsAreTheStoredTexts) {
    // The comparison is character for character, so the double blanks in some of these texts are
    // part of what is expected and must not be tidied.
    const struct {
        const char* prefix;
        const char* create;
    } rows[] = {
        {"CHART_FILE_NAME",
         "CREATE TABLE IF NOT EXISTS CHART_FILE_NAME (CHART_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
         "CHART_NAME TEXT, CHART_SCALE INTEGER,  CHART_LEVEL INTEGER, EDTN INTEGER, UPDN INTEGER, ISDT TEXT, "
         "UADT TEXT, INTU INTEGER)"},
        {"AREA_COMMON_A_",
         "CREATE TABLE IF NOT EXISTS AREA_COMMON_A_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, OBJL INTEGER, OBJNAM TEXT, NOBJNM TEXT,  FillType INTEGER, SCAMIN INTEGER, "
         "DISPLAY_CATEGORY TEXT, DATSTA TEXT, DATEND TEXT, PERSTA TEXT, PEREND TEXT)"},
        {"AREA_COMMON_L_",
         "CREATE TABLE IF NOT EXISTS AREA_COMMON_L_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, OBJL INTEGER, OBJNAM TEXT, NOBJNM TEXT, LineType INTEGER, SCAMIN INTEGER, "
         "DISPLAY_CATEGORY TEXT, DATSTA TEXT, DATEND TEXT, PERSTA TEXT, PEREND TEXT)"},
        {"AREA_COMMON_M_",
         "CREATE TABLE IF NOT EXISTS AREA_COMMON_M_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, OBJL INTEGER, OBJNAM TEXT, NOBJNM TEXT, MarkerName1 TEXT,  MarkerName2 TEXT,  ORIENT "
         "DOUBLE, SCAMIN INTEGER, "
         "DISPLAY_CATEGORY TEXT, DATSTA TEXT, DATEND TEXT, PERSTA TEXT, PEREND TEXT)"},
        {"LINE_COMMON_ML_",
         "CREATE TABLE IF NOT EXISTS LINE_COMMON_ML_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, OBJL INTEGER, OBJNAM TEXT, NOBJNM TEXT, CATEGORY INTEGER, SCAMIN INTEGER, VALDCO "
         "DOUBLE, "
         "DISPLAY_CATEGORY TEXT, DATSTA TEXT, DATEND TEXT, PERSTA TEXT, PEREND TEXT)"},
        {"LINE_DEPTH_EDGE_",
         "CREATE TABLE IF NOT EXISTS LINE_DEPTH_EDGE_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, SHALLOW_DRVAL1 DOUBLE, DEEP_DRVAL1 DOUBLE)"},
        {"POINT_COMMON_ICON_",
         "CREATE TABLE IF NOT EXISTS POINT_COMMON_ICON_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, OBJL INTEGER, OBJNAM TEXT, NOBJNM TEXT, CATEGORY INTEGER, CATEGORY_S INTEGER, VAL1 "
         "DOUBLE, VAL2 DOUBLE, SCAMIN INTEGER, DANGER_DEPTH DOUBLE, WATER_DEPTH DOUBLE, LIGHT_DESCRIPTION TEXT, "
         "VALNMR DOUBLE, "
         "DISPLAY_CATEGORY TEXT, DATSTA TEXT, DATEND TEXT, PERSTA TEXT, PEREND TEXT)"},
        {"POINT_SOUNDG_",
         "CREATE TABLE IF NOT EXISTS POINT_SOUNDG_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, OBJL INTEGER, OBJNAM TEXT, NOBJNM TEXT, SCAMIN INTEGER, "
         "DISPLAY_CATEGORY TEXT, DATSTA TEXT, DATEND TEXT, PERSTA TEXT, PEREND TEXT)"},
        {"AREA_DEPARE_",
         "CREATE TABLE IF NOT EXISTS AREA_DEPARE_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, OBJL INTEGER, DRVAL1 DOUBLE, DRVAL2 DOUBLE, SCAMIN INTEGER, "
         "DISPLAY_CATEGORY TEXT, DATSTA TEXT, DATEND TEXT, PERSTA TEXT, PEREND TEXT)"},
        {"AREA_LNDARE_",
         "CREATE TABLE IF NOT EXISTS AREA_LNDARE_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, OBJL INTEGER, OBJNAM TEXT, NOBJNM TEXT, SCAMIN INTEGER, "
         "DISPLAY_CATEGORY TEXT, DATSTA TEXT, DATEND TEXT, PERSTA TEXT, PEREND TEXT)"},
        {"AREA_DRGARE_",
         "CREATE TABLE IF NOT EXISTS AREA_DRGARE_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, OBJL INTEGER, DRVAL1 DOUBLE, DRVAL2 DOUBLE, SCAMIN INTEGER, "
         "DISPLAY_CATEGORY TEXT, DATSTA TEXT, DATEND TEXT, PERSTA TEXT, PEREND TEXT)"},
        {"AREA_OBSTRN_",
         "CREATE TABLE IF NOT EXISTS AREA_OBSTRN_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, OBJL INTEGER, OBJNAM TEXT, NOBJNM TEXT, FILLTYPE INTEGER, SCAMIN INTEGER, "
         "DISPLAY_CATEGORY TEXT, DATSTA TEXT, DATEND TEXT, PERSTA TEXT, PEREND TEXT)"},
        {"AREA_COVERAGE_",
         "CREATE TABLE IF NOT EXISTS AREA_COVERAGE_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, OBJL INTEGER)"},
        {"TEXT_FILE_",
         "CREATE TABLE IF NOT EXISTS TEXT_FILE_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, FILE_NAME TEXT, TEXT TEXT)"},
        {"FEATURE_TEXT_",
         "CREATE TABLE IF NOT EXISTS FEATURE_TEXT_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, OBJL INTEGER, ATTRIBUTE TEXT, FILE_NAME TEXT)"},
        {"AREA_DEPARE_TILED_",
         "CREATE TABLE IF NOT EXISTS AREA_DEPARE_TILED_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, OBJL INTEGER, DRVAL1 DOUBLE, DRVAL2 DOUBLE, TILE_LEVEL INTEGER, TILE_X INTEGER, "
         "TILE_Y INTEGER, SCAMIN INTEGER, "
         "DISPLAY_CATEGORY TEXT, DATSTA TEXT, DATEND TEXT, PERSTA TEXT, PEREND TEXT)"},
        {"AREA_LNDARE_TILED_",
         "CREATE TABLE IF NOT EXISTS AREA_LNDARE_TILED_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID "
         "INTEGER, RCID INTEGER, OBJL INTEGER, OBJNAM TEXT, NOBJNM TEXT, TILE_LEVEL INTEGER, TILE_X INTEGER, "
         "TILE_Y INTEGER, SCAMIN INTEGER, "
         "DISPLAY_CATEGORY TEXT, DATSTA TEXT, DATEND TEXT, PERSTA TEXT, PEREND TEXT)"},
    };
    // The rows are in creation order: the catalogue must list every table, and in that order.
    ASSERT_EQ(TableCatalogue().size(), std::size(rows));
    // The size check above is an ASSERT, which ends the test on a mismatch, so the index cannot
    // run past either list.
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Wrapping the prefix in std::string makes this a comparison of contents, not of pointers.
        EXPECT_EQ(TableCatalogue()[i].prefix, std::string(rows[i].prefix));
        // Level 10 is appended to the prefix, AREA_DEPARE_ becoming AREA_DEPARE_10. The registry
        // is the exception: given the same level, it is still created as plain CHART_FILE_NAME,
        // one table for all levels.
        EXPECT_EQ(CreateTableStatement(DescribedTable(rows[i].prefix), "10"), rows[i].create);
    }
    // An unknown prefix throws instead of yielding some default table, so a mistyped one shows up
    // at once.
    EXPECT_THROW(DescribedTable("AREA_NOWHERE_"), std::out_of_range);
}

// What each writer fills: the columns the rows have always had, placeholders in that order, the key after.
TEST(TableCatalogue, InsertStatementsFillTheWrittenColumnsThenLookUpTheKey) {
    // The key text is what follows the chart number in the lookup. For tiled tables it takes in
    // level, column and row, because one area may have a row in several tiles.
    const struct {
        const char* prefix;
        const char* columns;
        const char* key;
    } rows[] = {
        {"AREA_COMMON_A_", "CHARTID, RCID, OBJL, OBJNAM, NOBJNM, FillType, SCAMIN, "
         "DISPLAY_CATEGORY, DATSTA, DATEND, PERSTA, PEREND, Geometry", " AND RCID = ?"},
        {"AREA_COMMON_L_", "CHARTID, RCID, OBJL, OBJNAM, NOBJNM, LineType, SCAMIN, "
         "DISPLAY_CATEGORY, DATSTA, DATEND, PERSTA, PEREND, Geometry", " AND RCID = ?"},
        {"AREA_COMMON_M_",
         "CHARTID, RCID, OBJL, OBJNAM, NOBJNM, MarkerName1, MarkerName2, ORIENT, SCAMIN, "
         "DISPLAY_CATEGORY, DATSTA, DATEND, PERSTA, PEREND, Geometry",
         " AND RCID = ?"},
        {"LINE_COMMON_ML_", "CHARTID, RCID, OBJL, OBJNAM, NOBJNM, CATEGORY, SCAMIN, VALDCO, "
         "DISPLAY_CATEGORY, DATSTA, DATEND, PERSTA, PEREND, Geometry", " AND RCID = ?"},
        // CATEGORY_S is never written: it stays NULL.
        {"POINT_COMMON_ICON_",
         "CHARTID, RCID, OBJL, OBJNAM, NOBJNM, CATEGORY, VAL1, VAL2, SCAMIN, DANGER_DEPTH, WATER_DEPTH, "
         "LIGHT_DESCRIPTION, VALNMR, "
         "DISPLAY_CATEGORY, DATSTA, DATEND, PERSTA, PEREND, Geometry",
         " AND RCID = ?"},
        {"POINT_SOUNDG_", "CHARTID, RCID, OBJL, OBJNAM, NOBJNM, SCAMIN, "
         "DISPLAY_CATEGORY, DATSTA, DATEND, PERSTA, PEREND, Geometry", " AND RCID = ?"},
        {"AREA_DEPARE_", "CHARTID, RCID, OBJL, DRVAL1, DRVAL2, SCAMIN, "
         "DISPLAY_CATEGORY, DATSTA, DATEND, PERSTA, PEREND, Geometry", " AND RCID = ?"},
        {"AREA_LNDARE_", "CHARTID, RCID, OBJL, OBJNAM, NOBJNM, SCAMIN, "
         "DISPLAY_CATEGORY, DATSTA, DATEND, PERSTA, PEREND, Geometry", " AND RCID = ?"},
        {"AREA_DRGARE_", "CHARTID, RCID, OBJL, DRVAL1, DRVAL2, SCAMIN, "
         "DISPLAY_CATEGORY, DATSTA, DATEND, PERSTA, PEREND, Geometry", " AND RCID = ?"},
        {"AREA_OBSTRN_", "CHARTID, RCID, OBJL, OBJNAM, NOBJNM, FILLTYPE, SCAMIN, "
         "DISPLAY_CATEGORY, DATSTA, DATEND, PERSTA, PEREND, Geometry", " AND RCID = ?"},
        {"LINE_DEPTH_EDGE_", "CHARTID, RCID, SHALLOW_DRVAL1, DEEP_DRVAL1, Geometry", " AND RCID = ?"},
        {"AREA_COVERAGE_", "CHARTID, RCID, OBJL, Geometry", " AND RCID = ?"},
        {"AREA_DEPARE_TILED_", "CHARTID, RCID, OBJL, DRVAL1, DRVAL2, TILE_LEVEL, TILE_X, TILE_Y, SCAMIN, "
         "DISPLAY_CATEGORY, DATSTA, DATEND, PERSTA, PEREND, Geometry",
         " AND RCID = ? AND TILE_LEVEL = ? AND TILE_X = ? AND TILE_Y = ?"},
        {"AREA_LNDARE_TILED_", "CHARTID, RCID, OBJL, OBJNAM, NOBJNM, TILE_LEVEL, TILE_X, TILE_Y, SCAMIN, "
         "DISPLAY_CATEGORY, DATSTA, DATEND, PERSTA, PEREND, Geometry",
         " AND RCID = ? AND TILE_LEVEL = ? AND TILE_X = ? AND TILE_Y = ?"},
    };
    for (const auto& row : rows) {
        const std::string table = std::string(row.prefix) + "10";
        const std::string columns = row.columns;
        // The number of columns is the number of commas plus one. "CHARTID, RCID, OBJL, Geometry"
        // has three commas, so four columns, and the placeholders become "?, ?, ?, ?".
        const size_t count = static_cast<size_t>(std::count(columns.begin(), columns.end(), ',')) + 1;
        std::string placeholders = "?";
        for (size_t i = 1; i < count; ++i) placeholders += ", ?";
        // The insert selects its own parameters on condition that the key is not there yet, so a
        // repeated row adds nothing and raises no error. The chart number is written into the
        // text, while the other key values are bound after the column values: AREA_DEPARE_TILED_
        // has 15 columns and 4 key values, 19 parameters in all.
        EXPECT_EQ(InsertStatement(DescribedTable(row.prefix), table, "7"),
                  "INSERT INTO " + table + " (" + columns + ") SELECT " + placeholders +
                      " WHERE NOT EXISTS (SELECT 1 FROM " + table + " WHERE CHARTID = 7" + row.key + ")");
    }
    // Registry rows are not made by a table writer, and asking for such a statement is refused.
    EXPECT_THROW(InsertStatement(DescribedTable("CHART_FILE_NAME"), "CHART_FILE_NAME", "7"), std::invalid_argument);
}

// Compares what the catalogue describes with what SQLite and SpatiaLite report after set-up, so a
// description and its table cannot drift apart unnoticed.
TEST_F(Store, EveryDescribedTableIsMadeWithItsColumnsGeometryAndKeyIndex) {
    auto chart = Load(testing::SampleCellBytes());
    {
        StdoutCapture quiet;
        BindChart(*chart);
        InitChartLevelTables();
        InitTiledTables();
    }
    for (const TableDescription& table : TableCatalogue()) {
        const std::string name = table.Name("10");
        std::string columns;
        // Flattens the description into "name type;" pairs. Comparing one long string checks
        // names, types, order and number of columns together.
        for (const ColumnDescription& column : table.columns) columns += std::string(column.name) + " " + column.sqlType + ";";
        // SpatiaLite declares the geometry column itself (POINTZ as POINT); its type is checked below.
        if (table.HasGeometry()) columns += "Geometry;";
        std::string stored;
        for (const auto& row : Query(database.db, "SELECT name, type FROM pragma_table_info('" + name + "')")) {
            stored += row[0] == "Geometry" ? "Geometry;" : row[0] + " " + row[1] + ";";
        }
        EXPECT_EQ(stored, columns) << name;
        // The registry table has neither a geometry column nor an index named after this pattern,
        // so the checks below do not apply to it.
        if (table.kind == TableKind::kRegistry) continue;
        // sqlite_master keeps the statement's text, so the quotes around the names count. This
        // unique index covers the same columns as the NOT EXISTS lookup of the inserts.
        EXPECT_EQ(One(database.db, "SELECT sql FROM sqlite_master WHERE name = '" + name + "_KEY'"),
                  "CREATE UNIQUE INDEX \"" + name + "_KEY\" ON \"" + name + "\" (" + KeyColumnList(table) + ")");
        EXPECT_EQ(One(database.db, "SELECT coord_dimension FROM geometry_columns WHERE f_table_name = lower('" + name +
                                      "')"),
                  table.HasGeometry() ? std::to_string(table.dimensions) : std::string("<none>"))
            << name;
    }
    // A plain table has one row per chart and record. In a tiled one the tile is part of the key,
    // or the second tile of an area would be taken for a repetition.
    EXPECT_EQ(KeyColumnList(DescribedTable("AREA_DEPARE_")), "CHARTID, RCID");
    EXPECT_EQ(KeyColumnList(DescribedTable("AREA_LNDARE_TILED_")), "CHARTID, RCID, TILE_LEVEL, TILE_X, TILE_Y");
}

TEST_F(Store, LevelTablesGetGeometryColumnsAndIndexesOnce) {
    auto chart = Load(testing::SampleCellBytes());
    const std::string firstRun = Write(*chart);
    EXPECT_NE(firstRun.find("init chart level tables: 10\n"), std::string::npos);
    // geometry_type uses the usual WKB class codes: 1 point, 2 linestring, 3 polygon, 5
    // multilinestring, and 1000 more for Z, so soundings are 1001 with three dimensions. 4326 is
    // WGS 84 in degrees.
    const Rows columns = Query(database.db,
                               "SELECT f_table_name, geometry_type, coord_dimension, srid, spatial_index_enabled "
                               "FROM geometry_columns ORDER BY f_table_name");
    EXPECT_EQ(columns, (Rows{{"area_common_a_10", "3", "2", "4326", "1"},
                             {"area_common_l_10", "2", "2", "4326", "1"},
                             {"area_common_m_10", "1", "2", "4326", "1"},
                             {"area_coverage_10", "3", "2", "4326", "1"},
                             {"area_depare_10", "3", "2", "4326", "1"},
                             {"area_drgare_10", "3", "2", "4326", "1"},
                             {"area_lndare_10", "3", "2", "4326", "1"},
                             {"area_obstrn_10", "3", "2", "4326", "1"},
                             {"line_common_ml_10", "5", "2", "4326", "1"},
                             {"line_depth_edge_10", "2", "2", "4326", "1"},
                             {"point_common_icon_10", "1", "2", "4326", "1"},
                             {"point_soundg_10", "1001", "3", "4326", "1"}}));
    // An underscore is a wildcard in LIKE, so it is escaped to be matched literally. The pattern
    // has to end in _Geometry, which leaves out the R-tree's own side tables, whose names go on
    // after that. Twelve indexes match the twelve geometry columns above.
    EXPECT_EQ(One(database.db, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'idx\\_%\\_Geometry' ESCAPE '\\'"),
              "12");

    StdoutCapture capture;
    // A second set-up finds everything in place and prints nothing, which is how the test sees
    // that nothing was made again.
    InitChartLevelTables();
    EXPECT_EQ(capture.text(), "");
}

TEST_F(Store, MissingGeometryColumnIsAddedToAnExistingTable) {
    // Creates the table by hand without its geometry column, so that EnsureGeometryColumn has to
    // add the column, its registration and the R-tree to a table that already exists.
    sqlite3_exec(database.db,
                 "CREATE TABLE AREA_DEPARE_10 (PK_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHARTID INTEGER, "
                 "RCID INTEGER, OBJL INTEGER, DRVAL1 DOUBLE, DRVAL2 DOUBLE)",
                 nullptr, nullptr, nullptr);
    database.EnsureGeometryColumn("AREA_DEPARE_10", "POLYGON", 2);
    EXPECT_EQ(One(database.db, "SELECT srid FROM geometry_columns WHERE f_table_name = 'area_depare_10'"), "4326");
    EXPECT_EQ(One(database.db, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_AREA_DEPARE_10_Geometry'"), "1");
}

TEST_F(Store, WritersFillTheirTablesOnceAndSkipDeletions) {
    auto chart = Load(testing::SampleCellBytes());
    EXPECT_EQ(Write(*chart), "init chart level tables: 10\n");
    EXPECT_EQ(Query(database.db, "SELECT CHARTID, RCID, OBJL, DRVAL1, DRVAL2, ST_GeometryType(Geometry), "
                                "ST_NPoints(Geometry) FROM AREA_DEPARE_10"),
              (Rows{{"1", "101", "42", "0.0", "10.0", "POLYGON", "9"}}));
    // A sounding's key is its feature's RCID times 10000 plus its position in the record: feature
    // 103 gives 1030000 and 1030001.
    EXPECT_EQ(Query(database.db, "SELECT RCID, X(Geometry), Y(Geometry), Z(Geometry) FROM POINT_SOUNDG_10"),
              (Rows{{"1030000", "-70.81", "42.31", "12.5"}, {"1030001", "-70.82", "42.32", "3.7"}}));

    // The same cell again: nothing new.
    auto again = Load(testing::SampleCellBytes());
    // Loaded under the same file name, the chart gets the same CHARTID, so each row's key is found
    // and the counts stay at 1 and 2.
    Write(*again);
    EXPECT_EQ(One(database.db, "SELECT count(*) FROM AREA_DEPARE_10"), "1");
    EXPECT_EQ(One(database.db, "SELECT count(*) FROM POINT_SOUNDG_10"), "2");
}

CellBuilder SquareCell() { return testing::TriangleCell(); }

// In S-57 record name 130 is an edge, and 110, which the point features use, an isolated node. The
// second number is the record's id.
const std::vector<testing::SpatialRef> kTriangle = {{130, 11}, {130, 12}, {130, 13}};

TEST_F(Store, AreaRowsAndTheirValues) {
    CellBuilder cell = SquareCell();
    // The values are RCID, primitive (1 point, 2 line, 3 area), object class code, update
    // instruction (1 insert, 2 delete), attributes, spatial references and national attributes.
    // Feature 4 is inserted and then deleted, so no row of it may appear.
    cell.Feature({1, 3, 42, 1, {}, kTriangle, {}})
        .Feature({2, 3, 42, 1, {{87, "5"}}, kTriangle, {}})
        .Feature({3, 3, 42, 1, {{87, "2.5"}, {88, "7"}}, {}, {}})
        .Feature({4, 3, 42, 1, {}, kTriangle, {}})
        .Feature({4, 3, 42, 2, {}, {}, {}})
        .Feature({5, 3, 46, 1, {{87, "3"}, {88, "4"}}, kTriangle, {}})
        .Feature({6, 3, 71, 1, {}, kTriangle, {}})
        .Feature({7, 3, 71, 1, {{116, "Isle"}}, kTriangle, {{300, std::string("I\0s\0\x1f\0", 6)}}})
        .Feature({8, 3, 86, 1, {{81, "6"}, {187, "4"}}, kTriangle, {}});
    auto chart = Load(cell.Bytes());
    Write(*chart);
    // An absent depth is stored as -10.0, not as NULL: area 2 gives DRVAL1 alone and gets 5.0 and
    // -10.0. Area 3 refers to no edges and keeps its row with a NULL geometry.
    EXPECT_EQ(Query(database.db, "SELECT RCID, DRVAL1, DRVAL2, Geometry IS NULL FROM AREA_DEPARE_10 ORDER BY RCID"),
              (Rows{{"1", "-10.0", "-10.0", "0"}, {"2", "5.0", "-10.0", "0"}, {"3", "2.5", "7.0", "1"}}));
    EXPECT_EQ(Query(database.db, "SELECT RCID, DRVAL1, DRVAL2 FROM AREA_DRGARE_10"), (Rows{{"5", "3.0", "4.0"}}));
    // Names that are absent are stored as empty texts, not as NULL. The national name arrives as
    // two bytes per character with a closing 0x1F unit, and is stored as "Is" without it. The
    // builder call states the length 6 because the text contains zero bytes.
    EXPECT_EQ(Query(database.db, "SELECT RCID, OBJNAM, NOBJNM, OBJNAM IS NULL FROM AREA_LNDARE_10 ORDER BY RCID"),
              (Rows{{"6", "", "", "0"}, {"7", "Isle", "Is", "0"}}));
    // CATOBS 6 together with WATLEV 4 gives fill type 1.
    EXPECT_EQ(Query(database.db, "SELECT RCID, FILLTYPE FROM AREA_OBSTRN_10"), (Rows{{"8", "1"}}));
}

TEST_F(Store, PortrayalTablesTakeTheirClasses) {
    CellBuilder cell = SquareCell();
    cell.Feature({1, 3, 69, 1, {{116, "Pond"}}, kTriangle, {}})                     // LAKARE: fill and outline
        .Feature({2, 3, 69, 1, {}, kTriangle, {}})
        .Feature({2, 3, 69, 2, {}, {}, {}})                                          // ... deleted
        .Feature({3, 3, 86, 1, {{81, "6"}}, kTriangle, {}})                          // OBSTRN: outline and marker
        .Feature({4, 3, 51, 1, {}, kTriangle, {}})                                   // FAIRWY without ORIENT
        .Feature({5, 3, 51, 1, {{204, "45"}, {205, "7"}}, kTriangle, {}})
        .Feature({6, 3, 11, 1, {{116, "Swing"}, {200, "3"}, {201, "5.2"}}, kTriangle, {}})
        .Feature({7, 3, 11, 1, {{200, "3"}, {202, "30"}}, kTriangle, {}})
        .Feature({8, 3, 11, 1, {{116, "Named"}, {200, "3"}}, kTriangle, {}})
        .Feature({9, 3, 11, 1, {{116, "Fixed"}, {200, "1"}}, kTriangle, {}})
        .Feature({10, 3, 11, 1, {{200, "1"}, {203, "12"}}, kTriangle, {}})
        .Feature({11, 3, 11, 1, {}, kTriangle, {}})
        .Feature({12, 3, 11, 1, {{200, "2,3"}, {201, "4"}}, kTriangle, {}})
        .Feature({13, 3, 11, 1, {{204, "30"}}, {}, {}})                              // no edges: NULL point
        .Feature({14, 3, 42, 1, {}, kTriangle, {}})                                  // DEPARE: none of the three
        .Feature({15, 3, 163, 1, {{116, "New"}}, kTriangle, {}})                    // no area table's: unknown
        .Feature({16, 3, 308, 1, {}, kTriangle, {}})                                 // M_QUAL: the data's own
        .Feature({17, 3, 131, 1, {}, kTriangle, {}});                                // SQUARE: unknown, no display rule
    auto chart = Load(cell.Bytes());
    Write(*chart);
    // Of all these areas just the lake is filled here. The second lake was deleted by the record
    // that follows it and leaves nothing.
    EXPECT_EQ(Query(database.db, "SELECT RCID, OBJL, OBJNAM, NOBJNM, FillType, ST_GeometryType(Geometry) FROM "
                                "AREA_COMMON_A_10 ORDER BY RCID"),
              (Rows{{"1", "69", "Pond", "", "0", "POLYGON"}}));
    // The obstruction with CATOBS 6 gets line type 4 and the others 0. The depth area (14) and
    // M_QUAL (16) have no outline row, and the bridge without edges (13) has a row with a NULL
    // geometry.
    EXPECT_EQ(Query(database.db, "SELECT RCID, LineType, ST_GeometryType(Geometry) FROM AREA_COMMON_L_10 ORDER BY RCID"),
              (Rows{{"1", "0", "LINESTRING"}, {"3", "4", "LINESTRING"}, {"4", "0", "LINESTRING"},
                    {"5", "0", "LINESTRING"}, {"6", "0", "LINESTRING"}, {"7", "0", "LINESTRING"},
                    {"8", "0", "LINESTRING"}, {"9", "0", "LINESTRING"}, {"10", "0", "LINESTRING"},
                    {"11", "0", "LINESTRING"}, {"12", "0", "LINESTRING"}, {"13", "0", "NULL"},
                    {"15", "0", "LINESTRING"}, {"17", "0", "LINESTRING"}}));
    // A fairway without ORIENT gets 0.0, while classes that do not use it keep NULL. With CATBRG 3
    // a bridge is marked BRIDGE01, and its closed or open clearance takes the place of its name:
    // bridge 6 reads "clr cl 5.2", not "Swing". Without either the name is used, and without a
    // name "clr " and VERCLR, even when that is empty. The list "2,3" does not count as category
    // 3.
    EXPECT_EQ(Query(database.db, "SELECT RCID, OBJNAM, MarkerName1, MarkerName2, ORIENT, ST_GeometryType(Geometry) "
                                "FROM AREA_COMMON_M_10 ORDER BY RCID"),
              (Rows{{"3", "", "", "", "NULL", "POINT"},
                    {"4", "", "", "", "0.0", "POINT"},
                    {"5", "", "", "ENTRES51", "45.0", "POINT"},
                    {"6", "clr cl 5.2", "BRIDGE01", "", "NULL", "POINT"},
                    {"7", "clr op 30", "BRIDGE01", "", "NULL", "POINT"},
                    {"8", "Named", "BRIDGE01", "", "NULL", "POINT"},
                    {"9", "Fixed", "", "", "NULL", "POINT"},
                    {"10", "clr 12", "", "", "NULL", "POINT"},
                    {"11", "clr ", "", "", "NULL", "POINT"},
                    {"12", "clr ", "", "", "NULL", "POINT"},
                    {"13", "clr ", "", "", "NULL", "NULL"},
                    {"15", "New", "QUESMRK1", "", "NULL", "POINT"},
                    {"17", "", "QUESMRK1", "", "NULL", "POINT"}}));
    // Unknown objects stay in the standard display, as chart displays keep them, whatever their class's own.
    EXPECT_EQ(Query(database.db, "SELECT RCID, DISPLAY_CATEGORY FROM AREA_COMMON_M_10 WHERE RCID IN (15, 17) UNION ALL "
                                "SELECT RCID, DISPLAY_CATEGORY FROM AREA_COMMON_L_10 WHERE RCID IN (15, 17) ORDER BY 1"),
              (Rows{{"15", "standard"}, {"15", "standard"}, {"17", "standard"}, {"17", "standard"}}));
    // The marker stands at the triangle's centroid.
    EXPECT_EQ(One(database.db, "SELECT printf('%.6f %.6f', X(Geometry), Y(Geometry)) FROM AREA_COMMON_M_10 WHERE RCID = 4"),
              "-70.833333 42.333333");
}

// An ORIENT that is not a number is no reason to guess a heading: the conversion error leaves the
// writer and reaches its caller.
TEST_F(Store, BadOrientEndsTheMarkerWriter) {
    CellBuilder cell = SquareCell();
    cell.Feature({1, 3, 51, 1, {{204, "north"}}, kTriangle, {}});
    auto chart = Load(cell.Bytes());
    {
        StdoutCapture quiet;
        BindChart(*chart);
        InitChartLevelTables();
    }
    EXPECT_THROW(Process("AREA_COMMON_M_"), AttributeNumberInvalid);
    EXPECT_TRUE(NoStatementOfOursIsOpen(database));
    // Autocommit is nonzero when no transaction is open, so the writer has closed its own on the
    // way out.
    EXPECT_NE(sqlite3_get_autocommit(database.db), 0);
}

TEST_F(Store, LinesAreMultiLinestringsOfTheirEdgesOnly) {
    CellBuilder cell = SquareCell();
    // Feature 7 names edge 99, which the cell does not have, next to edge 12. Feature 6 names no
    // edge at all, and feature 8 is a deletion.
    cell.Feature({1, 2, 30, 1, {{116, "Shore"}}, {{130, 11}}, {}})
        .Feature({2, 2, 30, 1, {}, {{130, 13}, {130, 11}, {130, 12}}, {}})
        .Feature({3, 2, 85, 1, {{116, "Leading line"}, {204, "271"}}, {{130, 11}}, {}})
        .Feature({4, 2, 85, 1, {}, {{130, 11}}, {}})
        .Feature({5, 2, 95, 1, {{116, "Pipe"}, {203, "15"}}, {{130, 12}}, {}})
        .Feature({6, 2, 30, 1, {}, {}, {}})
        .Feature({7, 2, 30, 1, {}, {{130, 99}, {130, 12}}, {}})
        .Feature({8, 2, 30, 2, {}, {}, {}});
    auto chart = Load(cell.Bytes());
    Write(*chart);
    // The CASE is needed because SQLite's printf takes a NULL argument for zero, which would make
    // an absent geometry look like a line at 0.00. A leading line is labelled with its ORIENT,
    // 271, and the overhead pipe with its clearance, "clr 15", both in place of their names. The
    // unknown edge is passed over and the rest of the line kept.
    EXPECT_EQ(Query(database.db, "SELECT RCID, OBJNAM, CATEGORY, ST_GeometryType(Geometry), ST_NumGeometries(Geometry), "
                                "CASE WHEN Geometry IS NULL THEN 'NULL' ELSE printf('%.2f %.2f %.2f %.2f', MbrMinX(Geometry), "
                                "MbrMinY(Geometry), MbrMaxX(Geometry), MbrMaxY(Geometry)) END "
                                "FROM LINE_COMMON_ML_10 ORDER BY RCID"),
              (Rows{{"1", "Shore", "2", "MULTILINESTRING", "1", "-70.90 42.30 -70.80 42.30"},
                    {"2", "", "2", "MULTILINESTRING", "3", "-70.90 42.30 -70.80 42.40"},
                    {"3", "271", "0", "MULTILINESTRING", "1", "-70.90 42.30 -70.80 42.30"},
                    {"4", "", "0", "MULTILINESTRING", "1", "-70.90 42.30 -70.80 42.30"},
                    {"5", "clr 15", "0", "MULTILINESTRING", "1", "-70.80 42.30 -70.80 42.40"},
                    {"6", "", "2", "NULL", "NULL", "NULL"},
                    {"7", "", "2", "MULTILINESTRING", "1", "-70.80 42.30 -70.80 42.40"}}));
    // Parts in reference order, each edge in its stored direction.
    EXPECT_EQ(One(database.db, "SELECT AsText(Geometry) FROM LINE_COMMON_ML_10 WHERE RCID = 2"),
              "MULTILINESTRING((-70.8 42.4, -70.9 42.3), (-70.9 42.3, -70.8 42.3), (-70.8 42.3, -70.8 42.4))");
}

TEST_F(Store, LinePartsOfASinglePositionAreDropped) {
    CellBuilder cell = SquareCell();
    // An edge takes its id, start node, end node and the points between. Positions are whole
    // numbers, latitude first, in ten-millionths of a degree: 423000000 is 42.3.
    cell.Edge(15, 1, 1, {})                         // node to itself: the same position twice
        .Edge(16, 2, 2, {{423000000, -708000000}})  // three times
        .Feature({1, 2, 30, 1, {}, {{130, 15}}, {}})
        .Feature({2, 2, 30, 1, {}, {{130, 15}, {130, 11}, {130, 16}}, {}})
        .Feature({3, 2, 30, 1, {}, {{130, 16}, {130, 15}}, {}});
    auto chart = Load(cell.Bytes());
    Write(*chart);
    // Feature 2 keeps edge 11 and loses the two collapsed parts. Features 1 and 3 lose everything,
    // and their geometry becomes NULL instead of an empty collection. ST_IsValid answers -1 for
    // NULL.
    EXPECT_EQ(Query(database.db, "SELECT RCID, AsText(Geometry), ST_IsValid(Geometry) FROM LINE_COMMON_ML_10 ORDER BY RCID"),
              (Rows{{"1", "NULL", "-1"}, {"2", "MULTILINESTRING((-70.9 42.3, -70.8 42.3))", "1"}, {"3", "NULL", "-1"}}));
}

TEST_F(Store, PointIconsLabelsValuesAndPositions) {
    CellBuilder cell;
    cell.Dsid().Dspm().IsolatedNode(21, {423000000, -705000000}).SoundingNode(22, {{{423100000, -705100000}, 50}});
    // Adds a point feature at node 21 unless another node is given. The cell is captured by
    // reference, so each call extends the one built above.
    const auto point = [&](int32_t rcid, int objl, std::vector<testing::Attribute> attributes, int32_t node = 21) {
        cell.Feature({rcid, 1, objl, 1, std::move(attributes), {{110, node}}, {}});
    };
    // Lights with both sector limits keep them in VAL1 and VAL2. The calls after this vary range,
    // colour and category one at a time, so that each row below shows the effect of one of them.
    point(1, 75, {{211, "45"}, {212, "120"}, {209, "3"}, {210, "20"}});
    point(2, 75, {{210, "12"}, {209, "3"}});
    point(3, 75, {{210, "20"}, {209, "1,3"}});
    point(4, 75, {{210, "35"}});
    point(5, 75, {{210, "8"}, {209, "3"}});
    point(6, 75, {{213, "4,8"}, {210, "20"}});
    point(7, 121, {{206, "4"}});
    point(8, 121, {{206, "4,1"}});
    point(9, 159, {{116, "Old wreck"}, {207, "12.5"}});
    point(10, 159, {});
    point(11, 160, {{208, "2.5"}, {204, "90"}});
    point(12, 86, {{207, "7.5"}, {116, "Pile"}});
    point(13, 17, {{116, "Buoy"}}, 99);  // its node is missing
    point(14, 129, {}, 22);              // soundings have their own table
    point(15, 75, {{210, "20"}, {209, "3"}});
    // The deletion is a record of its own with the same RCID and no attributes. Light 15 is
    // therefore absent from the expected rows although it was inserted just before.
    cell.Feature({15, 1, 75, 2, {}, {}, {}});
    auto chart = Load(cell.Bytes());
    Write(*chart);
    // Ranges of 12, 20 and 35 come out as 11, 16 and 23 in VAL1, while a range of 8 leaves it
    // NULL. A single NATSUR 4 is spelled out as "sand", but the list "4,1" stays as it is. Wrecks
    // are labelled "Wk" whatever their name. The buoy whose node does not exist keeps its row,
    // without a position.
    EXPECT_EQ(Query(database.db, "SELECT RCID, OBJNAM, CATEGORY, VAL1, VAL2, CATEGORY_S, "
                                "CASE WHEN Geometry IS NULL THEN 'NULL' ELSE printf('%.2f %.2f', X(Geometry), Y(Geometry)) END "
                                "FROM POINT_COMMON_ICON_10 ORDER BY RCID"),
              (Rows{{"1", "", "201", "45.0", "120.0", "NULL", "-70.50 42.30"},
                    {"2", "", "101", "11.0", "NULL", "NULL", "-70.50 42.30"},
                    {"3", "", "101", "16.0", "NULL", "NULL", "-70.50 42.30"},
                    {"4", "", "104", "23.0", "NULL", "NULL", "-70.50 42.30"},
                    {"5", "", "2", "NULL", "NULL", "NULL", "-70.50 42.30"},
                    {"6", "", "6", "NULL", "NULL", "NULL", "-70.50 42.30"},
                    {"7", "sand", "-1", "NULL", "NULL", "NULL", "-70.50 42.30"},
                    {"8", "4,1", "-1", "NULL", "NULL", "NULL", "-70.50 42.30"},
                    {"9", "Wk", "3", "12.5", "NULL", "NULL", "-70.50 42.30"},
                    {"10", "Wk", "0", "NULL", "NULL", "NULL", "-70.50 42.30"},
                    {"11", "2.5 kn", "1", "90.0", "NULL", "NULL", "-70.50 42.30"},
                    {"12", "7.5", "9", "NULL", "NULL", "NULL", "-70.50 42.30"},
                    {"13", "Buoy", "22", "NULL", "NULL", "NULL", "NULL"}}));
}

TEST_F(Store, SoundingsWithoutTheirAcronymAreWrittenAsPoints) {
    CellBuilder cell;
    cell.Dsid().Dspm().SoundingNode(22, {{{423100000, -705100000}, 50}}).Feature({14, 1, 129, 1, {}, {{110, 22}}, {}});
    auto chart = Load(cell.Bytes());
    // Without an acronym for class 129 the icon writer no longer recognises the feature as a
    // sounding and stores it as an ordinary point with category -1. The soundings table gets its
    // row all the same, so the object appears in both.
    chart->objectClassNames.erase(129);
    Write(*chart);
    EXPECT_EQ(Query(database.db, "SELECT RCID, CATEGORY, printf('%.2f %.2f', X(Geometry), Y(Geometry)) FROM "
                                "POINT_COMMON_ICON_10"),
              (Rows{{"14", "-1", "-70.51 42.31"}}));
    EXPECT_EQ(One(database.db, "SELECT count(*) FROM POINT_SOUNDG_10"), "1");
}

TEST_F(Store, BadSectorLimitEndsThePointWriter) {
    CellBuilder cell;
    cell.Dsid().Dspm().IsolatedNode(21, {423000000, -705000000});
    // SECTR1 is text that no number can be read from, while SECTR2 is valid: one bad limit is
    // enough to end the writer.
    cell.Feature({1, 1, 75, 1, {{211, "north"}, {212, "120"}}, {{110, 21}}, {}});
    auto chart = Load(cell.Bytes());
    {
        StdoutCapture quiet;
        BindChart(*chart);
        InitChartLevelTables();
    }
    EXPECT_THROW(Process("POINT_COMMON_ICON_"), AttributeNumberInvalid);
    EXPECT_TRUE(NoStatementOfOursIsOpen(database));
}

// Declared ahead because the tiled test uses it before its definition, which stands with the index
// tests.
std::string IndexDifference(sqlite3* db, const std::string& table);

TEST_F(Store, TiledWritersStoreAllOfAnAreaOncePerTile) {
    CellBuilder cell;
    cell.Dsid().Dspm().Feature({1, 3, 42, 1, {{87, "3"}}, {{130, 1}}, {}}).Feature({2, 3, 71, 1, {{116, "Isle"}}, {{130, 2}}, {}});
    auto chart = Load(cell.Bytes());
    // A U whose arms reach into the tile to the north, where that tile cuts it in two.
    const double north = TableGridBounds(TileAddress{10, 512, 511}).north;
    // The edges are replaced in memory because the shape depends on a tile border that is computed
    // at run time. The arms end 0.1 degrees north of the border and the notch begins 0.05 south of
    // it, so the southern tile gets one connected piece and the northern tile two separate arms.
    chart->records.edges[1].points = {{0.05, 0.2},          {0.30, 0.2},          {0.30, north + 0.1},
                                      {0.25, north + 0.1},  {0.25, north - 0.05}, {0.10, north - 0.05},
                                      {0.10, north + 0.1},  {0.05, north + 0.1},  {0.05, 0.2}};
    chart->records.edges[2].points = {{0.1, 0.1}, {0.2, 0.1}, {0.2, 0.15}, {0.1, 0.1}};
    {
        StdoutCapture quiet;
        BindChart(*chart);
        InitTiledTables();
        // The second run meets keys that are already stored and has to leave the tables as they
        // are, so the rows below are those of one run.
        for (int run = 0; run < 2; ++run) {
            Process("AREA_DEPARE_TILED_");
            Process("AREA_LNDARE_TILED_");
        }
    }
    // The southern piece is stored with TILE_Y 512, although the address used above for the same
    // tile has y 511: stored rows count from the south, addresses from the north. The two arms
    // share one row as a multipolygon of two.
    EXPECT_EQ(Query(database.db, "SELECT RCID, DRVAL1, DRVAL2, TILE_LEVEL, TILE_X, TILE_Y, ST_GeometryType(Geometry), "
                                "ST_NumGeometries(Geometry) FROM AREA_DEPARE_TILED_10 ORDER BY TILE_Y"),
              (Rows{{"1", "3.0", "-10.0", "10", "512", "512", "MULTIPOLYGON", "1"},
                    {"1", "3.0", "-10.0", "10", "512", "513", "MULTIPOLYGON", "2"}}));
    // The outer rectangle is 0.25 wide and reaches from 0.2 to north + 0.1; the notch taken out of
    // it is 0.15 by 0.15. If the pieces add up to this, clipping has lost nothing and counted
    // nothing twice.
    const double whole = 0.25 * (north + 0.1 - 0.2) - 0.15 * 0.15;
    EXPECT_NEAR(std::stod(One(database.db, "SELECT sum(ST_Area(Geometry)) FROM AREA_DEPARE_TILED_10")), whole, 1e-9 * whole);
    EXPECT_EQ(Query(database.db, "SELECT RCID, OBJNAM, NOBJNM, TILE_X, TILE_Y FROM AREA_LNDARE_TILED_10"),
              (Rows{{"2", "Isle", "", "512", "512"}}));
    EXPECT_EQ(IndexDifference(database.db, "AREA_DEPARE_TILED_10"), "0 0 of 2");
}

// The spatial index entries the per-row trigger (RTreeAlign) would have made for the table,
// against those it holds: both differences must be empty.
std::string IndexDifference(sqlite3* db, const std::string& table) {
    // Clears what an earlier call left behind, so the function can be used several times in one
    // test. The table itself stays after the call.
    sqlite3_exec(db, "DROP TABLE IF EXISTS expected_index", nullptr, nullptr, nullptr);
    // Same five columns as SpatiaLite's own index tables, which lets EXCEPT compare whole entries.
    sqlite3_exec(db, "CREATE VIRTUAL TABLE expected_index USING rtree(pkid, xmin, xmax, ymin, ymax)", nullptr, nullptr,
                 nullptr);
    // The SELECT is run for its side effect: RTreeAlign adds the entry for each row it is
    // evaluated on, and Query steps through all of them. Rows without a geometry are left out.
    Query(db, "SELECT RTreeAlign('expected_index', ROWID, Geometry) FROM " + table + " WHERE Geometry IS NOT NULL");
    const std::string index = "idx_" + table + "_Geometry";
    // The answer reads "entries lacking, entries too many, of how many held", so "0 0 of 600"
    // means that 600 entries agree exactly. The total guards against two empty indexes passing as
    // equal.
    return One(db, "SELECT (SELECT count(*) FROM (SELECT * FROM expected_index EXCEPT SELECT * FROM " + index +
                       ")) || ' ' || (SELECT count(*) FROM (SELECT * FROM " + index +
                       " EXCEPT SELECT * FROM expected_index)) || ' of ' || (SELECT count(*) FROM " + index + ")");
}

std::string Triggers(sqlite3* db) {
    // Names and full texts in a fixed order, so that two calls can be compared as strings to show
    // that no trigger was dropped, added or rewritten.
    std::string all;
    for (const auto& row : Query(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name")) {
        all += row[0] + ": " + row[1] + "\n";
    }
    return all;
}

bool TriggersOn(sqlite3* db) {
    // Passing -1 asks for the setting without changing it. The start value -1 means that an
    // unanswered query does not count as on.
    int on = -1;
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &on);
    return on == 1;
}

TEST_F(Store, SpatialIndexHoldsTheEntriesTheTriggersWouldMake) {
    // Writers of many rows and of one, on a database with rows already.
    std::vector<std::pair<testing::Coordinate, int32_t>> soundings;
    // Steps of 1001 and 997 units, about a ten-thousandth of a degree, give each of the 300
    // soundings a position of its own, so entries cannot be confused with each other.
    for (int i = 0; i < 300; ++i) soundings.push_back({{423000000 + i * 1001, -705000000 - i * 997}, i});
    CellBuilder first = SquareCell();
    first.SoundingNode(5, soundings).Feature({7, 1, 129, 1, {}, {{110, 5}}, {}}).Feature({1, 3, 42, 1, {}, kTriangle, {}});
    auto chart = Load(first.Bytes(), "FIRST001.000");
    Write(*chart);
    // Taken after the first chart, with the tables and their triggers in place, and compared with
    // the state after the second chart has been written.
    const std::string triggersBefore = Triggers(database.db);
    CellBuilder second = SquareCell();
    second.SoundingNode(5, soundings).Feature({8, 1, 129, 1, {}, {{110, 5}}, {}});
    // Ids 10 to 89 make 80 areas, which with the one of the first chart gives the 81 expected
    // below. The soundings repeat the same positions under another chart, 300 and 300.
    for (int32_t id = 10; id < 90; ++id) second.Feature({id, 3, 42, 1, {}, kTriangle, {}});
    auto more = Load(second.Bytes(), "SECOND01.000");
    Write(*more);
    EXPECT_EQ(One(database.db, "SELECT count(*) FROM POINT_SOUNDG_10"), "600");
    EXPECT_EQ(IndexDifference(database.db, "POINT_SOUNDG_10"), "0 0 of 600");
    EXPECT_EQ(IndexDifference(database.db, "AREA_DEPARE_10"), "0 0 of 81");
    sqlite3_exec(database.db, "DROP TABLE expected_index", nullptr, nullptr, nullptr);
    EXPECT_EQ(Triggers(database.db), triggersBefore);
    // SpatiaLite's triggers keep the time of a table's last insert in geometry_columns_time. It
    // has to be filled in although the writer's rows went in with the triggers held back.
    EXPECT_EQ(One(database.db, "SELECT last_insert IS NOT NULL FROM geometry_columns_time WHERE "
                              "f_table_name = 'point_soundg_10'"),
              "1");
    // The connection's triggers are back on: a row inserted by anyone else is indexed by them.
    EXPECT_TRUE(TriggersOn(database.db));
    // A plain insert, past the writers, with a chart number that the registry does not have. The
    // index must grow from 600 to 601 entries through the triggers alone.
    Query(database.db, "INSERT INTO POINT_SOUNDG_10 (CHARTID, RCID, Geometry) VALUES (99, 1, "
                      "MakePointZ(1.5, 2.5, 3.5, 4326))");
    EXPECT_EQ(IndexDifference(database.db, "POINT_SOUNDG_10"), "0 0 of 601");
}

// One geometry of the type: a point, or a triangle as a polygon or a multi-polygon of one.
Geometry GeometryOf(GeometryType type) {
    Geometry geometry = Geometry::Flat();
    if (type == GeometryType::kPoint) {
        geometry.AddPoint(1.0, 2.0);
        return geometry;
    }
    // Polygon and multipolygon are filled alike and differ in the declared type alone. The ring is
    // a flat list of x and y pairs, (0 0), (1 0), (1 1), and closes by repeating the first.
    geometry.Declare(type);
    geometry.AddPolygon().push_back({0, 0, 1, 0, 1, 1, 0, 0});
    return geometry;
}

// Its SpatiaLite blob, with its SRID set to the one given.
std::string BlobOf(GeometryType type, int32_t srid) {
    std::string blob = SpatialiteBlob(GeometryOf(type));
    // In a SpatiaLite blob the SRID occupies bytes 2 to 5, here written lowest byte first. 4326 is
    // 0x10E6, so the bytes become E6, 10, 00, 00.
    for (int i = 0; i < 4; ++i) blob[static_cast<size_t>(2 + i)] = static_cast<char>(static_cast<uint32_t>(srid) >> (8 * i));
    return blob;
}

// A table's rows are kept only by an explicit Finish: one left on an exception's way out goes,
// index entries and all, and the chart's other rows stay.
TEST_F(Store, ATableNotFinishedKeepsNothing) {
    auto chart = Load(testing::SampleCellBytes());
    {
        StdoutCapture quiet;
        BindChart(*chart);
        InitChartLevelTables();
    }
    // The values stand in the order of the table's insert columns, geometry apart: CHARTID, RCID,
    // OBJL, two depths, SCAMIN, display category and the four dates, eleven in all. A row has to
    // match that number.
    const auto depthRow = [&](int64_t rcid) {
        Row row;
        row.values = {int64_t{database.ChartUid()}, rcid, int64_t{42}, 1.0, 2.0, Value(), std::string("base")};
        row.values.resize(11);  // no dates
        row.geometry = GeometryOf(GeometryType::kPolygon);
        return row;
    };
    {
        // The braces end this table before the next one begins, so the failure below cannot be
        // blamed on two being open at once.
        TableInProgress kept(database, DescribedTable("AREA_DEPARE_"), 10);
        kept.Insert(depthRow(1));
        kept.Finish();
    }
    // The exception destroys the table without Finish having been called. Row 2 must vanish, while
    // row 1, finished before, stays.
    EXPECT_THROW(
        {
            TableInProgress left(database, DescribedTable("AREA_DEPARE_"), 10);
            left.Insert(depthRow(2));
            throw std::runtime_error("on the way out");
        },
        std::runtime_error);
    EXPECT_EQ(One(database.db, "SELECT group_concat(RCID) FROM AREA_DEPARE_10"), "1");
    EXPECT_EQ(IndexDifference(database.db, "AREA_DEPARE_10"), "0 0 of 1");
    EXPECT_TRUE(TriggersOn(database.db));
}

TEST_F(Store, IndexEntriesMatchTheTriggersAlsoNextToSinglePrecisionValues) {
    // The trigger's RTreeAlign passes the bounds on as decimal text of 12 places, so a value a
    // hair off a single-precision number lands on it, where a bound passed as a double would be
    // rounded outward to the next one. Clipped tiles and centroids give such values.
    auto chart = Load(testing::SampleCellBytes());
    {
        StdoutCapture quiet;
        BindChart(*chart);
        InitChartLevelTables();
    }
    // Pairs such as -176.13281250000003 and -176.13281249999997 lie just either side of a value
    // that single precision holds exactly, where the direction of rounding shows. The others add
    // tiny, negative and ordinary values.
    const double values[] = {-176.13281250000003, -176.13281249999997, 0.49999999999995, 0.5000000000005,
                             42.24999999999958,   42.250000004225,     1e-40,            -1e-40,
                             99.999999999999,     -70.5,               12.3456789,       179.99999999999997};
    {
        StdoutCapture quiet;
        // Only the key and the point: the marker's other columns stay NULL.
        TableInProgress table(database, DescribedTable("AREA_COMMON_M_"), 10);
        int64_t rcid = 0;
        for (double x : values) {
            for (double y : values) {
                Row row;
                // The marker table takes 14 values besides its geometry. All start out empty, and
                // the two key columns are then set.
                row.values.assign(14, Value());
                row.values[0] = int64_t{database.ChartUid()};
                row.values[1] = ++rcid;
                row.geometry = Geometry::Flat();
                // Halving y keeps it within 90 degrees of latitude for values of up to 180. Twelve
                // values against twelve give the 144 rows counted below.
                row.geometry.AddPoint(x, y / 2);
                table.Insert(std::move(row));
            }
        }
        table.Finish();
    }
    EXPECT_EQ(IndexDifference(database.db, "AREA_COMMON_M_10"), "0 0 of 144");
    // Found by a probe; were it unknown, every writer would fall back to the per-row triggers.
    EXPECT_NE(database.insertTriggers.BoundForm(database.db), AlignedBound::kUnknown);
    // The probe that finds the form of the bounds leaves no temporary table behind on the
    // connection.
    EXPECT_EQ(One(database.db, "SELECT count(*) FROM temp.sqlite_master"), "0");
}

TEST_F(Store, TriggersAreHeldBackOnlyWhileTheyCanBeStoodInFor) {
    auto chart = Load(testing::SampleCellBytes());
    {
        StdoutCapture quiet;
        BindChart(*chart);
        InitChartLevelTables();
    }
    // An open transaction is a condition for holding the triggers back; the part after the COMMIT
    // shows Defer declining without one.
    sqlite3_exec(database.db, "BEGIN", nullptr, nullptr, nullptr);
    {
        DeferredSpatialIndex index(database.db, "AREA_DEPARE_10", database.insertTriggers);
        index.Defer();
        EXPECT_TRUE(index.Deferred());
        EXPECT_FALSE(TriggersOn(database.db));
        // With the triggers off, SpatiaLite's type and SRID check is off as well, so Admits has to
        // turn away what it would refuse. For this polygon column that means a multipolygon, a
        // point, and a polygon in another reference system.
        const struct {
            GeometryType type;
            int32_t srid;
            bool admitted;
        } blobs[] = {{GeometryType::kPolygon, 4326, true}, {GeometryType::kMultiPolygon, 4326, false},
                     {GeometryType::kPoint, 4326, false}, {GeometryType::kPolygon, 3857, false}};
        for (const auto& blob : blobs) {
            EXPECT_EQ(index.Admits(BlobOf(blob.type, blob.srid)), blob.admitted) << static_cast<int>(blob.type) << " " << blob.srid;
        }
        EXPECT_TRUE(index.Admits(std::string()));
        // Finish switches the connection's triggers back on while the transaction is still open,
        // before the COMMIT.
        index.Finish();
        EXPECT_TRUE(TriggersOn(database.db));
    }
    sqlite3_exec(database.db, "COMMIT", nullptr, nullptr, nullptr);

    // Outside a transaction, or on a table with a trigger of someone else's, nothing is held back.
    DeferredSpatialIndex outside(database.db, "AREA_DEPARE_10", database.insertTriggers);
    outside.Defer();
    EXPECT_FALSE(outside.Deferred());
    // A trigger from outside, recording each inserted row. Were the triggers switched off for this
    // table, its records would be lost, so the index must not be deferred.
    Query(database.db, "CREATE TABLE audit (rcid INTEGER)");
    Query(database.db, "CREATE TRIGGER audit_depare AFTER INSERT ON AREA_DEPARE_10 BEGIN "
                      "INSERT INTO audit VALUES (NEW.RCID); END");
    sqlite3_exec(database.db, "BEGIN", nullptr, nullptr, nullptr);
    {
        DeferredSpatialIndex audited(database.db, "AREA_DEPARE_10", database.insertTriggers);
        audited.Defer();
        EXPECT_FALSE(audited.Deferred());
        EXPECT_TRUE(TriggersOn(database.db));
    }
    sqlite3_exec(database.db, "COMMIT", nullptr, nullptr, nullptr);
    // The writer still works, by way of the per-row triggers. Each stored area has its audit
    // record, and the check against zero keeps two empty tables from passing.
    Process("AREA_DEPARE_");
    EXPECT_EQ(One(database.db, "SELECT count(*) FROM audit"), One(database.db, "SELECT count(*) FROM AREA_DEPARE_10"));
    EXPECT_NE(One(database.db, "SELECT count(*) FROM audit"), "0");
}

// The store's failure as the writer throws it: table and SQLite's message.
template <class Write>
std::string StoreFailure(Write write) {
    // Just StoreError is turned into text. Another exception type leaves the helper and fails the
    // test, so a wrong kind of failure cannot pass for the expected one.
    try {
        write();
    } catch (const StoreError& error) {
        return error.Table() + " | " + error.Message();
    }
    return "<no failure>";
}

TEST_F(Store, RowTheConstraintRefusesFailsTheWriterAndNothingOfItStays) {
    // Rows 1 and 3 fit the column, row 2 doesn't: SpatiaLite's constraint trigger refuses it, the
    // writer throws, and row 1 goes with the writer's savepoint.
    auto chart = Load(testing::SampleCellBytes());
    {
        StdoutCapture quiet;
        BindChart(*chart);
        InitChartLevelTables();
    }
    StdoutCapture capture;
    const std::string failure = StoreFailure([&] {
        TableInProgress table(database, DescribedTable("AREA_DEPARE_"), 10);
        // The second type is a point, which the polygon column does not accept. Putting it between
        // two valid rows shows that the first is undone and that no count of rows is left over
        // from the third.
        const GeometryType types[] = {GeometryType::kPolygon, GeometryType::kPoint, GeometryType::kPolygon};
        for (int64_t rcid = 1; rcid <= 3; ++rcid) {
            Row row;
            row.values.assign(11, Value());
            row.values[0] = int64_t{database.ChartUid()};
            row.values[1] = rcid;
            row.geometry = GeometryOf(types[rcid - 1]);
            table.Insert(std::move(row));
        }
    });
    EXPECT_EQ(failure, "AREA_DEPARE_10 | AREA_DEPARE_10.Geometry violates Geometry constraint "
                       "[geom-type or SRID not allowed]");
    EXPECT_EQ(capture.text(), "");  // the batch driver says it, once for the chart
    EXPECT_EQ(One(database.db, "SELECT count(*) FROM AREA_DEPARE_10"), "0");
    // With the rows gone, the index must hold nothing either: no entry may outlive its row.
    EXPECT_EQ(IndexDifference(database.db, "AREA_DEPARE_10"), "0 0 of 0");
    EXPECT_TRUE(TriggersOn(database.db));
    EXPECT_NE(sqlite3_get_autocommit(database.db), 0);
    EXPECT_TRUE(NoStatementOfOursIsOpen(database));
}

TEST_F(Store, RowsWhoseIndexEntriesCannotBeMadeAreNotKeptAndFailTheChart) {
    // Without its R-tree the per-row trigger refuses every row; the deferred index must not
    // keep rows that have no entries either.
    auto chart = Load(testing::SampleCellBytes());
    {
        StdoutCapture quiet;
        BindChart(*chart);
        InitChartLevelTables();
    }
    // Removes the R-tree but leaves the table and its triggers, so the rows themselves can be
    // inserted and it is their index entries that cannot be made.
    Query(database.db, "DROP TABLE idx_AREA_DEPARE_10_Geometry");
    StdoutCapture capture;
    // This call returns normally and prints nothing, because the failure comes to light when the
    // writer has already ended. It is kept and thrown at the start of the next writer, under the
    // name of the table it concerns.
    Process("AREA_DEPARE_");
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(One(database.db, "SELECT count(*) FROM AREA_DEPARE_10"), "0");
    EXPECT_NE(sqlite3_get_autocommit(database.db), 0);
    EXPECT_TRUE(TriggersOn(database.db));
    EXPECT_TRUE(NoStatementOfOursIsOpen(database));
    // The failure, found as the writer ended, stops the chart's next writer.
    EXPECT_EQ(StoreFailure([&] { Process("AREA_LNDARE_"); }),
              "AREA_DEPARE_10 | spatial index: no such table: idx_AREA_DEPARE_10_Geometry");
    // The kept failure is reported once. After that the next writer runs as usual.
    EXPECT_EQ(StoreFailure([&] { Process("AREA_LNDARE_"); }), "<no failure>");
}

TEST_F(Store, FailedWriterStillLeavesItsRowsIndexedAndItsTriggersInPlace) {
    CellBuilder cell = SquareCell();
    // Areas 1 to 99 are valid and area 100 carries a depth that is no number, so the writer fails
    // with many rows behind it.
    for (int32_t id = 1; id < 100; ++id) cell.Feature({id, 3, 42, 1, {{87, "1"}}, kTriangle, {}});
    cell.Feature({100, 3, 42, 1, {{87, "abc"}}, kTriangle, {}});
    auto chart = Load(cell.Bytes());
    {
        StdoutCapture quiet;
        BindChart(*chart);
        InitChartLevelTables();
    }
    const std::string triggersBefore = Triggers(database.db);
    // A bad attribute is treated differently from a refused statement: the 99 rows before it are
    // kept, and they need their index entries just as after a normal end.
    EXPECT_THROW(Process("AREA_DEPARE_"), AttributeNumberInvalid);
    EXPECT_EQ(Triggers(database.db), triggersBefore);
    EXPECT_EQ(IndexDifference(database.db, "AREA_DEPARE_10"), "0 0 of 99");
}

TEST_F(Store, SoundingKeysAreRcidTimesTenThousandPlusIndex) {
    CellBuilder cell;
    cell.Dsid().Dspm()
        .SoundingNode(5, {{{423000000, -705000000}, 125}, {{423100000, -705100000}, 37}, {{423200000, -705200000}, 9}})
        .Feature({57, 1, 129, 1, {}, {{110, 5}}, {}})
        .Feature({58, 1, 129, 1, {}, {{110, 99}}, {}})
        .Feature({59, 1, 129, 1, {}, {}, {}});
    auto chart = Load(cell.Bytes());
    Write(*chart);
    // Feature 57 gives 570000, 570001 and 570002, its depths in tenths: 125 is stored as 12.5 and
    // 9 as 0.9. Feature 58 refers to a node that does not exist and 59 to none, and neither leaves
    // a row.
    EXPECT_EQ(Query(database.db, "SELECT RCID, ST_Is3D(Geometry), Z(Geometry) FROM POINT_SOUNDG_10 ORDER BY RCID"),
              (Rows{{"570000", "1", "12.5"}, {"570001", "1", "3.7"}, {"570002", "1", "0.9"}}));
}

TEST_F(Store, MoreThanTenThousandSoundingsAreNamedNotLostSilently) {
    // One record cannot hold this many soundings with five-digit field lengths; the chart
    // is filled in memory as the loader would fill it from a larger record.
    CellBuilder cell;
    cell.Dsid().Dspm().Feature({7, 1, 129, 1, {}, {{110, 5}}, {}});
    auto chart = Load(cell.Bytes());
    // The index operator creates node 5 on first use, as the cell was built without it. Each
    // sounding lies a millionth of a degree north of the one before.
    for (int i = 0; i < 10002; ++i) chart->records.isolatedNodes[5].soundings.push_back({-70.5, 42.0 + i * 1e-6, 1.0});
    const std::string out = Write(*chart);
    // Each feature has room for 10000 keys. With RCID 7 the sounding at index 10000 gets 7 * 10000
    // + 10000 = 80000, the first key of RCID 8, so the writer names the feature. All 10002 rows
    // are still stored, since no feature 8 is there to collide.
    EXPECT_NE(out.find("SOUNDG feature RCID 7 holds 10002 soundings"), std::string::npos) << out;
    EXPECT_EQ(One(database.db, "SELECT count(*) FROM POINT_SOUNDG_10"), "10002");
}

TEST_F(Store, SoundingKeysOfLargeRecordIdsDoNotOverflow) {
    // RCID 300000 times 10000 is past int32; the largest RCID plus one is too.
    CellBuilder cell;
    cell.Dsid().Dspm()
        .SoundingNode(5, {{{423000000, -705000000}, 125}, {{423100000, -705100000}, 37}})
        .Feature({300000, 1, 129, 1, {}, {{110, 5}}, {}})
        .Feature({2147483647, 1, 129, 1, {}, {{110, 6}}, {}});
    auto chart = Load(cell.Bytes());
    // Node 6 is filled in memory for the same reason as in the test before. Its 10001 soundings go
    // one past the feature's own range of keys.
    for (int i = 0; i < 10001; ++i) chart->records.isolatedNodes[6].soundings.push_back({-70.5, 42.0 + i * 1e-6, 1.0});
    const std::string out = Write(*chart);
    // The neighbour's number, 2147483648, no longer fits an int32, so the message has to be
    // computed in 64 bits just like the keys.
    EXPECT_NE(out.find("SOUNDG feature RCID 2147483647 holds 10001 soundings: keys past 21474836479999 reach into "
                       "RCID 2147483648's"),
              std::string::npos)
        << out;
    // 300000 * 10000 is 3000000000, already above the int32 limit of 2147483647. Computed in 32
    // bits the keys would come out as other numbers altogether.
    EXPECT_EQ(Query(database.db, "SELECT RCID FROM POINT_SOUNDG_10 WHERE RCID < 10000000000 ORDER BY RCID"),
              (Rows{{"3000000000"}, {"3000000001"}}));
    // The smallest key is 2147483647 * 10000, and the largest lies 10000 above it, belonging to
    // the sounding at index 10000.
    EXPECT_EQ(Query(database.db, "SELECT min(RCID), max(RCID), count(*) FROM POINT_SOUNDG_10 WHERE RCID > 10000000000"),
              (Rows{{"21474836470000", "21474836480000", "10001"}}));
}

TEST_F(Store, CellWithoutScalingFactorsGetsNullGeometries) {
    // COMF and SOMF 0, as in a cell without a DSPM record: every coordinate divides to
    // an infinity or NaN.
    CellBuilder zero;
    // The DSPM record is written out field by field because its last two numbers, the coordinate
    // and sounding factors, have to be zero. The rest of the cell is an ordinary triangle and one
    // sounding.
    zero.Dsid()
        .Record({{"DSPM", testing::FieldBytes().U8(20).U32(1).U8(2).U8(17).U8(23).U32(22000).U8(1).U8(1).U8(1).U8(1)
                              .U32(0).U32(0).Text("").Done()}})
        .ConnectedNode(1, {423000000, -709000000})
        .ConnectedNode(2, {423000000, -708000000})
        .ConnectedNode(3, {424000000, -708000000})
        .Edge(11, 1, 2, {})
        .Edge(12, 2, 3, {})
        .Edge(13, 3, 1, {})
        .SoundingNode(5, {{{423000000, -705000000}, 125}})
        .Feature({1, 3, 42, 1, {}, kTriangle, {}})
        .Feature({2, 1, 129, 1, {}, {{110, 5}}, {}});
    auto unscaled = Load(zero.Bytes(), "ZERO0001.000");
    const std::string out = Write(*unscaled);
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    // Positions that are not finite must not reach a geometry. The rows stay, with their keys and
    // a NULL geometry, so the features are not lost from the tables.
    EXPECT_EQ(Query(database.db, "SELECT RCID, Geometry IS NULL FROM AREA_DEPARE_10"), (Rows{{"1", "1"}}));
    EXPECT_EQ(Query(database.db, "SELECT RCID, Geometry IS NULL FROM POINT_SOUNDG_10"), (Rows{{"20000", "1"}}));
}

TEST_F(Store, MissingTableFailsTheWriterAndLeavesTheConnectionClean) {
    auto chart = Load(testing::SampleCellBytes());
    StdoutCapture capture;
    // The tables are left out on purpose. The chart is bound, which is enough for the writers to
    // start and then fail on the table they do not find.
    BindChart(*chart);
    EXPECT_EQ(StoreFailure([&] { Process("AREA_DEPARE_"); }), "AREA_DEPARE_10 | no such table: AREA_DEPARE_10");
    EXPECT_EQ(StoreFailure([&] { Process("AREA_DEPARE_TILED_"); }),
              "AREA_DEPARE_TILED_10 | no such table: AREA_DEPARE_TILED_10");
    EXPECT_EQ(capture.text(), "");
    // The failed writers must not leave a transaction or a prepared statement behind, or later
    // work on this connection would be held up.
    EXPECT_NE(sqlite3_get_autocommit(database.db), 0);
    EXPECT_TRUE(NoStatementOfOursIsOpen(database));
}

TEST_F(Store, FailedStrictConversionKeepsEarlierRowsAndLeavesTheConnectionClean) {
    CellBuilder cell = SquareCell();
    cell.Feature({1, 3, 42, 1, {{87, "4"}}, kTriangle, {}})
        .Feature({2, 3, 42, 1, {{87, "abc"}}, kTriangle, {}})
        .Feature({3, 3, 42, 1, {{87, "6"}}, kTriangle, {}});
    auto chart = Load(cell.Bytes());
    {
        StdoutCapture quiet;
        BindChart(*chart);
        InitChartLevelTables();
    }
    // Caught by hand instead of with EXPECT_THROW because the message matters as well: the batch
    // driver prints it. FAIL ends the test if nothing is thrown.
    try {
        Process("AREA_DEPARE_");
        FAIL() << "no exception";
    } catch (const AttributeNumberInvalid& error) {
        EXPECT_STREQ(error.what(), "invalid stod argument");
    }
    EXPECT_NE(sqlite3_get_autocommit(database.db), 0);
    EXPECT_TRUE(NoStatementOfOursIsOpen(database));
    // Area 1 was written before the bad value in area 2 and stays. Area 3 is valid but comes after
    // the failure and is not reached.
    EXPECT_EQ(Query(database.db, "SELECT RCID FROM AREA_DEPARE_10"), (Rows{{"1"}}));

    CellBuilder huge = SquareCell();
    // 1e999 is a well-formed number too large for a double. It must be reported as out of range,
    // apart from text that is no number.
    huge.Feature({1, 3, 46, 1, {{87, "1e999"}}, kTriangle, {}});
    auto hugeChart = Load(huge.Bytes(), "HUGE0001.000");
    BindChart(*hugeChart);
    EXPECT_THROW(Process("AREA_DRGARE_"), AttributeNumberOutOfRange);
    EXPECT_NE(sqlite3_get_autocommit(database.db), 0);
}

// A folder with a whole catalogue and depth-area cells, for whole batches.
class BatchFolder {
public:
    BatchFolder() {
        // The directory has to exist before the catalogue files are written into it. Class 42 and
        // attribute 87 are named because the cells made here use them.
        fs::create_directory(dir_ / "res");
        testing::WriteWholeCatalogue(dir_ / "res", {{42, "DEPARE"}}, {{87, "DRVAL1"}});
    }

    // A cell of one depth area, written under the name.
    std::string Cell(const std::string& name, const std::string& drval1 = "3") const {
        // Can be called again with the same name: it writes the file anew and gives back the same
        // path. Some tests use it that way to name a path in their expectations. The depth is
        // text, so that a test can pass one that is not a number.
        CellBuilder cell = SquareCell();
        cell.Feature({1, 3, 42, 1, {{87, drval1}}, kTriangle, {}});
        std::ofstream(dir_ / name, std::ios::binary) << cell.Bytes();
        return (dir_ / name).string();
    }
    std::string Database() const { return (dir_ / "out.sqlite").string(); }
    // The trailing slash is part of the value, so that file names can be appended to it directly.
    std::string Resources() const { return (dir_ / "res").string() + "/"; }
    // The suffix is added to the database's name: "-wal" and "-shm" ask for the files SQLite keeps
    // beside a database in write-ahead mode.
    bool HasFile(const std::string& suffix) const { return fs::exists(Database() + suffix); }
    void Convert(const std::vector<std::string>& cells) const {
        StdoutCapture quiet;
        testing::CerrCapture quietToo;
        // The whole batch as the program runs it, with the database opened and closed inside. The
        // result is dropped; tests that need it call processCharts themselves.
        processCharts(Database(), cells, Resources());
    }
    std::string Ask(const std::string& sql) const {
        // A plain SQLite connection of its own, without SpatiaLite's functions, opened and closed
        // for each question. It sees just what has been committed. sqlite3_open creates the
        // database if there is none yet.
        sqlite3* db = nullptr;
        sqlite3_open(Database().c_str(), &db);
        const std::string answer = One(db, sql);
        sqlite3_close(db);
        return answer;
    }

private:
    testing::TempDir folder_{"qorvel-batch"};
    const fs::path dir_ = folder_.Path();
};

TEST(StoreBatch, TheChartAfterAFailedConversionIsWrittenNormally) {
    BatchFolder folder;
    const std::string bad = folder.Cell("BAD00001.000", "abc");
    const std::string good = folder.Cell("GOOD0001.000", "3");

    std::string out;
    {
        StdoutCapture capture;
        testing::CerrCapture quiet;
        // The bad chart comes first, so that the good one has to be written after a failure. A
        // depth that cannot be read makes a chart incomplete; it is not listed as failed.
        const BatchResult result = processCharts(folder.Database(), {bad, good}, folder.Resources());
        out = capture.text();
        EXPECT_EQ(result.written, (std::vector<std::string>{good}));
        ASSERT_EQ(result.incomplete.size(), 1u);
        EXPECT_EQ(result.incomplete[0].path, bad);
    }
    EXPECT_NE(out.find("[EXCEPTION] std::exception caught: invalid stod argument\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("SQL error"), std::string::npos) << out;
    sqlite3* db = nullptr;
    sqlite3_open(folder.Database().c_str(), &db);
    // The good chart has CHARTID 2, since the bad one keeps its registration and number 1. The bad
    // chart's single area could not be written, so no row of it is there.
    EXPECT_EQ(Query(db, "SELECT CHARTID, RCID, DRVAL1 FROM AREA_DEPARE_10"), (Rows{{"2", "1", "3.0"}}));
    sqlite3_close(db);
}

// Statements run on their own connection, as another user of the database would.
void RunSql(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    char* error = nullptr;
    // sqlite3_exec runs all the statements in the text. The error message is allocated by SQLite
    // and has to be released with sqlite3_free, which accepts the null pointer of a run without an
    // error.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
    sqlite3_close(db);
}

TEST(StoreBatch, AChartWhoseStatementFailsIsRolledBackWholeWithOneLine) {
    BatchFolder folder;
    // Creates the table that the trigger below is attached to, and gives the database a first
    // chart that must come through unharmed.
    folder.Convert({folder.Cell("FIRST001.000")});
    // The second chart's row is refused; the chart after it is written normally.
    RunSql(folder.Database(), "CREATE TRIGGER refuse_second AFTER INSERT ON AREA_DEPARE_10 WHEN NEW.CHARTID = (SELECT "
                              "CHART_UID FROM CHART_FILE_NAME WHERE CHART_NAME = 'SECOND01.000') "
                              "BEGIN SELECT RAISE(ABORT, 'refused here'); END");
    // SECOND01.000 is the name the trigger looks up in the registry. The check is made at insert
    // time, when the chart has been registered within the same transaction.
    const std::string bad = folder.Cell("SECOND01.000");
    const std::string good = folder.Cell("THIRD001.000");
    BatchResult result;
    std::string out;
    {
        StdoutCapture capture;
        testing::CerrCapture quiet;
        result = processCharts(folder.Database(), {bad, good}, folder.Resources());
        out = capture.text();
    }
    EXPECT_NE(out.find("[ERROR] Chart SECOND01.000 not written, rolled back: AREA_DEPARE_10: refused here\n"),
              std::string::npos)
        << out;
    // find distinguishes upper and lower case, so the expected line's "[ERROR]" does not match and
    // any other message of the failure would.
    EXPECT_EQ(out.find("error"), std::string::npos) << out;  // no other line of the failure
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].path, bad);
    EXPECT_EQ(result.failed[0].reason, "AREA_DEPARE_10: refused here");
    EXPECT_EQ(result.written, (std::vector<std::string>{good}));
    // The third chart is number 2, not 3: undoing the second chart takes back its registration and
    // the number with it.
    EXPECT_EQ(folder.Ask("SELECT group_concat(CHART_UID || ' ' || CHART_NAME) FROM CHART_FILE_NAME"),
              "1 FIRST001.000,2 THIRD001.000");
    // No area may point to a chart that the registry does not know, which would happen if the rows
    // had stayed and the registration had not.
    EXPECT_EQ(folder.Ask("SELECT count(*) FROM AREA_DEPARE_10 WHERE CHARTID NOT IN (SELECT CHART_UID FROM "
                         "CHART_FILE_NAME)"),
              "0");
    EXPECT_EQ(folder.Ask("SELECT group_concat(CHARTID) FROM AREA_DEPARE_10"), "1,2");
}

TEST(StoreBatch, ChartNamesAreUniqueUnlessADatabaseAlreadyRepeatsOne) {
    BatchFolder folder;
    folder.Convert({folder.Cell("ONE00001.000")});
    EXPECT_EQ(folder.Ask("SELECT count(*) FROM sqlite_master WHERE name = 'CHART_FILE_NAME_NAME'"), "1");

    // Builds a registry table with fewer columns than today's and the same name in it twice, as
    // the starting point of a batch.
    BatchFolder older;
    RunSql(older.Database(),
           "CREATE TABLE CHART_FILE_NAME (CHART_UID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, CHART_NAME TEXT, "
           "CHART_SCALE INTEGER,  CHART_LEVEL INTEGER); INSERT INTO CHART_FILE_NAME (CHART_NAME) VALUES "
           "('TWICE001.000'), ('TWICE001.000')");
    std::string out;
    BatchResult result;
    {
        StdoutCapture capture;
        testing::CerrCapture quiet;
        result = processCharts(older.Database(), {older.Cell("TWICE001.000"), older.Cell("NEW00001.000")},
                               older.Resources());
        out = capture.text();
    }
    // A unique index cannot be made over repeated names. The batch says so and goes on without it
    // instead of giving up the database.
    EXPECT_NE(out.find("[WARNING] CHART_FILE_NAME keeps its names without a unique index: UNIQUE constraint failed: "
                       "CHART_FILE_NAME.CHART_NAME\n"),
              std::string::npos)
        << out;
    // The repeated name's rows were made before versions were kept: the cell replaces them.
    EXPECT_EQ(result.replaced, std::vector<std::string>{older.Cell("TWICE001.000")});
    // The new chart is registered as number 3, after the two rows that were there. The repeated
    // name uses number 1, so the depth areas belong to 1 and 3, and the registry holds three rows.
    EXPECT_EQ(result.written, std::vector<std::string>{older.Cell("NEW00001.000")});
    EXPECT_TRUE(result.failed.empty());
    // The name's first row is the chart's; nothing is registered twice more.
    EXPECT_EQ(older.Ask("SELECT group_concat(CHARTID) FROM AREA_DEPARE_10"), "1,3");
    EXPECT_EQ(older.Ask("SELECT count(*) FROM CHART_FILE_NAME"), "3");
}

TEST_F(Store, WritersCommitThroughTheWriteAheadLog) {
    auto chart = Load(testing::SampleCellBytes());
    // Opening the database leaves the journal mode as it was. The switch to write-ahead logging
    // shows after tables and rows have been written.
    EXPECT_EQ(One(database.db, "PRAGMA journal_mode"), "delete");
    Write(*chart);
    EXPECT_EQ(One(database.db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(One(database.db, "PRAGMA synchronous"), "2");  // FULL: every commit reaches the disk
}

TEST(StoreBatch, RollbackJournalIsGivenBackWhenTheBatchCloses) {
    BatchFolder folder;
    folder.Convert({folder.Cell("ONE00001.000")});
    // The journal mode is stored in the file, so a new connection sees what the batch left. With
    // the mode back to "delete", the two side files are gone as well, and the database is a single
    // file again.
    EXPECT_EQ(folder.Ask("PRAGMA journal_mode"), "delete");
    EXPECT_FALSE(folder.HasFile("-wal"));
    EXPECT_FALSE(folder.HasFile("-shm"));
    EXPECT_EQ(folder.Ask("SELECT count(*) FROM AREA_DEPARE_10"), "1");
}

TEST(StoreBatch, ReaderStillOpenAtTheEndKeepsTheDatabaseInWalModeAndALineSaysSo) {
    BatchFolder folder;
    const std::string cell = folder.Cell("ONE00001.000");
    SpatialiteDatabase database;
    Chart chart;
    {
        StdoutCapture quiet;
        testing::CerrCapture quietToo;
        database.Open(folder.Database());
        // Done by hand here what a batch does: names, cell, set-up and level, because the test
        // needs the connection to stay open while a reader arrives.
        chart.LoadCodeNameSystem(folder.Resources());
        chart.S57Load(cell);
        chart.SetupFeatures();
        chart.level = 10;
        // The binding ends with this block, before the database it refers to is closed further
        // down.
        Bound bound(database, chart);
        database.EnsureTables(TableKind::kLevel, 10);
        bound.Write("AREA_DEPARE_");
    }
    sqlite3* reader = nullptr;
    sqlite3_open(folder.Database().c_str(), &reader);
    // BEGIN alone takes no lock. It is the SELECT on the next line that starts the read and keeps
    // the reader in the database until its COMMIT.
    sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr);
    EXPECT_EQ(One(reader, "SELECT count(*) FROM AREA_DEPARE_10"), "1");
    std::string out;
    {
        StdoutCapture capture;
        // Leaving write-ahead mode needs the database to itself, which the open reader prevents.
        // Closing goes through all the same and prints the one line expected below.
        database.Close();
        out = capture.text();
    }
    EXPECT_EQ(out, "[ERROR] Database stays in WAL journal mode: database is locked\n");
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    // The mode stays in the file after the reader has gone, since nobody tries the change again.
    // The row is there either way.
    EXPECT_EQ(folder.Ask("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(folder.Ask("SELECT count(*) FROM AREA_DEPARE_10"), "1");
}

TEST(StoreBatch, DatabaseTheUserKeepsInWalModeStaysInIt) {
    BatchFolder folder;
    // Asking this question creates the database and sets its mode before the batch runs, the way a
    // user would who prefers write-ahead logging. The batch finds that mode on opening and has to
    // leave it.
    EXPECT_EQ(folder.Ask("PRAGMA journal_mode = WAL"), "wal");
    folder.Convert({folder.Cell("ONE00001.000")});
    EXPECT_EQ(folder.Ask("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(folder.Ask("SELECT count(*) FROM AREA_DEPARE_10"), "1");
}

TEST(StoreBatch, BatchThatDiesKeepsItsCommitsInADatabaseThatStillOpens) {
    BatchFolder folder;
    const std::string first = folder.Cell("ONE00001.000");
    // The crash is played out in a process of its own, since a connection that dies without
    // closing cannot be had within the test's process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Dies after the depth areas are committed, without closing anything.
        std::freopen("/dev/null", "w", stdout);
        // The child shares the test's output streams, and what it prints would mix with the
        // parent's report.
        std::freopen("/dev/null", "w", stderr);
        SpatialiteDatabase dying;
        dying.Open(folder.Database());
        Chart chart;
        chart.LoadCodeNameSystem(folder.Resources());
        chart.S57Load(first);
        chart.SetupFeatures();
        chart.level = 10;
        Bound bound(dying, chart);
        dying.EnsureTables(TableKind::kLevel, 10);
        bound.Write("AREA_DEPARE_");
        // _exit ends the process without running destructors or exit handlers. Nothing closes the
        // database, and the folder object copied by the fork does not get to clean up the parent's
        // folder.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal fails here, so a crash on the way is not mistaken for the planned
    // end.
    ASSERT_TRUE(WIFEXITED(status));
    // Has to come before the first Ask: when the last connection to the database closes, SQLite
    // moves the log into the database and removes the file.
    EXPECT_TRUE(folder.HasFile("-wal"));
    EXPECT_EQ(folder.Ask("PRAGMA integrity_check"), "ok");
    // The committed row was still in the log when the child ended. Opening the database makes
    // SQLite recover it from there.
    EXPECT_EQ(folder.Ask("SELECT count(*) FROM AREA_DEPARE_10"), "1");
    EXPECT_EQ(folder.Ask("PRAGMA journal_mode"), "wal");

    // Such a database can't be told from one its user keeps in WAL mode: the next batch leaves
    // the mode alone and adds its rows.
    folder.Convert({folder.Cell("TWO00001.000")});
    // The second batch adds its area to the one left by the first, and the mode stays.
    EXPECT_EQ(folder.Ask("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(folder.Ask("SELECT count(*) FROM AREA_DEPARE_10"), "2");
}

// Ring assembly from edges given directly in degrees.
struct Rings {
    EdgeMap edges;
    AreaFeature area;
    // Points are given in degrees, x first. Calling it again with the same id replaces the edge,
    // which the reversed case below uses.
    void Edge(int32_t rcid, std::vector<Point2> points) { edges[rcid].points = std::move(points); }
    // ORNT 1 takes the edge as stored and 2 against its direction. USAG 1 is an exterior and 2 an
    // interior boundary. The ids need not exist among the edges.
    void Pointer(int32_t rcid, int ornt = 1, int usag = 1) { area.spatialPointers.push_back({130, rcid, ornt, usag, 2}); }
    std::vector<int> RingSizes(bool close = true) const {
        // With close set, a chain whose ends do not meet is completed with its first point.
        // Without it such a chain gives no ring.
        const OGRPolygon polygon = AssembleAreaPolygon(edges, area, close);
        std::vector<int> sizes;
        // The exterior ring's size comes first, then the holes in order. A polygon without any
        // ring has a null exterior and yields an empty list.
        if (polygon.getExteriorRing() != nullptr) sizes.push_back(polygon.getExteriorRing()->getNumPoints());
        for (int i = 0; i < polygon.getNumInteriorRings(); ++i) sizes.push_back(polygon.getInteriorRing(i)->getNumPoints());
        return sizes;
    }
};

TEST(RingAssembly, ChainsClosedEdgesAndOpenEnds) {
    Rings square;
    square.Edge(1, {{0, 0}, {1, 0}});
    square.Edge(2, {{1, 0}, {1, 1}});
    square.Edge(3, {{1, 1}, {0, 1}});
    square.Edge(4, {{0, 1}, {0, 0}});
    for (int id = 1; id <= 4; ++id) square.Pointer(id);
    // Four edges of two points each are joined as they are, 4 * 2 = 8, and the last point already
    // equals the first, so none is added.
    EXPECT_EQ(square.RingSizes(), (std::vector<int>{8}));  // each junction node twice

    Rings reversed = square;
    // Edge 2 is now stored the other way round and its pointer says so. The two reversals cancel,
    // and the ring must equal the first one.
    reversed.Edge(2, {{1, 1}, {1, 0}});
    reversed.area.spatialPointers[1].ornt = 2;
    const OGRPolygon a = AssembleAreaPolygon(square.edges, square.area);
    const OGRPolygon b = AssembleAreaPolygon(reversed.edges, reversed.area);
    EXPECT_TRUE(a.getExteriorRing()->Equals(b.getExteriorRing()));

    Rings withHole;
    withHole.Edge(10, {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}});
    withHole.Edge(11, {{1, 1}, {2, 1}, {2, 2}, {1, 1}});
    withHole.Pointer(11, 1, 2);  // an interior boundary first still becomes the exterior ring
    withHole.Pointer(10);
    withHole.Pointer(99);  // no such edge
    // The triangle of edge 11, pointed to first, is the exterior with 4 points, and the square of
    // edge 10 becomes a hole with 5. The pointer to edge 99 adds nothing.
    EXPECT_EQ(withHole.RingSizes(), (std::vector<int>{4, 5}));

    Rings open;
    open.Edge(1, {{0, 0}, {1, 0}});
    open.Edge(2, {{1, 0}, {1, 1}});
    open.Pointer(1);
    open.Pointer(2);
    // Two edges give four points, and the closing copy of the first makes five.
    EXPECT_EQ(open.RingSizes(true), (std::vector<int>{5}));
    EXPECT_TRUE(open.RingSizes(false).empty());

    Geometry lines = Geometry::Flat();
    AreaToLines(withHole.edges, withHole.area, lines);
    // The outline comes from the first ring alone: one line of four points, stored as eight
    // numbers.
    ASSERT_EQ(lines.Lines().size(), 1u);
    EXPECT_EQ(lines.Lines().front().size(), 2u * 4);

    Geometry polygons = Geometry::Flat();
    AreaToPolygons(withHole.edges, withHole.area, polygons);
    ASSERT_EQ(polygons.Polygons().size(), 1u);
    EXPECT_EQ(polygons.Polygons().front().size(), 2u);  // the exterior and one hole

    Geometry centroid = Geometry::Flat();
    AreaToCentroid(open.edges, open.area, centroid);
    EXPECT_EQ(centroid.PointCount(), 0u);  // no closed ring: no point at all
    // Added to the same geometry that the open chain left empty, so the single point counted next
    // comes from the square.
    AreaToCentroid(square.edges, square.area, centroid);
    ASSERT_EQ(centroid.PointCount(), 1u);
    EXPECT_DOUBLE_EQ(centroid.Points()[0], 0.5);
    EXPECT_DOUBLE_EQ(centroid.Points()[1], 0.5);
}

// A ring crossing itself in two loops of nearly equal area weighs them against each other, and
// the centroid of that lies thousands of degrees away: the marker takes the centroid of the
// area made valid, within the area's extent.
TEST(RingAssembly, CentroidOfASelfCrossingRingStaysWithinItsExtent) {
    Rings bowTie;
    bowTie.Edge(1, {{0, 0}, {10, 10}, {10, 0}, {0, 10.01}, {0, 0}});
    bowTie.Pointer(1);
    Geometry centroid = Geometry::Flat();
    AreaToCentroid(bowTie.edges, bowTie.area, centroid);
    ASSERT_EQ(centroid.PointCount(), 1u);
    // The loops meet near (5 5). Their own centroids lie at about x 1.67 and 8.33, and with almost
    // equal areas the mean is about 5.
    EXPECT_NEAR(centroid.Points()[0], 5.0, 0.01);
    EXPECT_NEAR(centroid.Points()[1], 5.0, 0.01);
}

// Rings are built by following shared end nodes, whatever the order of the pointers. Square
// corners A (0 0), B (1 0), C (1 1), D (0 1); edges 1 to 4 run A-B, B-C, C-D, D-A.
TEST(RingAssembly, FollowsEndNodesWhateverThePointerOrder) {
    // Each corner where two edges meet appears twice, as both edges bring their end point. The
    // text is compared exactly, so the starting corner and the direction count as well.
    const char* const square = "(0 0,1 0,1 0,1 1,1 1,0 1,0 1,0 0)";
    const struct {
        const char* what;
        std::vector<std::pair<int32_t, int>> pointers;  // edge, ORNT
        std::string rings;
    } cases[] = {
        {"in order", {{1, 1}, {2, 1}, {3, 1}, {4, 1}}, std::string("POLYGON (") + square + ")"},
        {"edge stored against the ring, taken reversed", {{1, 1}, {5, 1}, {3, 1}, {4, 1}},
         std::string("POLYGON (") + square + ")"},
        {"edge stored against the ring, pointer reversed", {{1, 1}, {5, 2}, {3, 1}, {4, 1}},
         std::string("POLYGON (") + square + ")"},
        {"shuffled", {{3, 1}, {1, 1}, {4, 1}, {2, 1}}, "POLYGON ((1 1,0 1,0 1,0 0,0 0,1 0,1 0,1 1))"},
        {"closed edge while the ring is open", {{1, 1}, {6, 1}, {2, 1}, {3, 1}, {4, 1}},
         std::string("POLYGON (") + square + ",(0.2 0.2,0.4 0.2,0.4 0.4,0.2 0.2))"},
        {"two rings of open edges", {{1, 1}, {7, 1}, {2, 1}, {8, 1}, {3, 1}, {4, 1}},
         std::string("POLYGON (") + square + ",(0.6 0.6,0.8 0.6,0.8 0.8,0.8 0.8,0.6 0.8,0.6 0.6))"},
        {"an edge that matches nothing", {{1, 1}, {9, 1}, {2, 1}, {3, 1}, {4, 1}},
         std::string("POLYGON (") + square + ",(5 5,6 6,5 5))"},
    };
    Rings rings;
    rings.Edge(1, {{0, 0}, {1, 0}});
    rings.Edge(2, {{1, 0}, {1, 1}});
    rings.Edge(3, {{1, 1}, {0, 1}});
    rings.Edge(4, {{0, 1}, {0, 0}});
    rings.Edge(5, {{1, 1}, {1, 0}});  // edge 2 the other way round
    rings.Edge(6, {{0.2, 0.2}, {0.4, 0.2}, {0.4, 0.4}, {0.2, 0.2}});
    rings.Edge(7, {{0.6, 0.6}, {0.8, 0.6}, {0.8, 0.8}});
    rings.Edge(8, {{0.8, 0.8}, {0.6, 0.8}, {0.6, 0.6}});
    rings.Edge(9, {{5, 5}, {6, 6}});
    // The edges are shared by all cases, and just the list of pointers is emptied and refilled. A
    // ring starts with the first unused pointer, which is why the shuffled case begins at C, where
    // edge 3 starts. Edge 9 finds no partner and is closed by itself to (5 5, 6 6, 5 5).
    for (const auto& c : cases) {
        rings.area.spatialPointers.clear();
        for (const auto& [id, ornt] : c.pointers) rings.Pointer(id, ornt);
        EXPECT_EQ(AssembleAreaPolygon(rings.edges, rings.area).exportToWkt(), c.rings) << c.what;
    }
}

TEST(RingAssembly, ThousandsOfEdgesListedBackwardsMakeOneRing) {
    // A ring of many short edges, listed last first: each step must find its successor by its node.
    constexpr int kEdges = 20000;
    Rings rings;
    for (int i = 0; i < kEdges; ++i) {
        const double a = 2.0 * M_PI * i / kEdges;
        // The remainder brings the last edge back to angle 0 instead of a full turn. Both ends use
        // the same formula on a whole index, so the end of one edge and the start of the next
        // agree to the last bit.
        const double b = 2.0 * M_PI * ((i + 1) % kEdges) / kEdges;
        rings.Edge(i + 1, {{std::cos(a), std::sin(a)}, {std::cos(b), std::sin(b)}});
    }
    rings.edges[kEdges].points.back() = rings.edges[1].points.front();  // the very same node
    // In this order each edge's successor along the ring is the pointer listed just before it, so
    // taking the pointers in turn would not be enough to continue the chain.
    for (int i = kEdges; i >= 1; --i) rings.Pointer(i);
    const OGRPolygon polygon = AssembleAreaPolygon(rings.edges, rings.area);
    EXPECT_EQ(polygon.getNumInteriorRings(), 0);
    ASSERT_NE(polygon.getExteriorRing(), nullptr);
    // Two points from each of the 20000 edges, 40000 in all. One more would mean that the ring had
    // not met its own beginning.
    EXPECT_EQ(polygon.getExteriorRing()->getNumPoints(), 2 * kEdges);
    EXPECT_TRUE(polygon.IsValid());
}

// A cell across 180 degrees: a depth area, a coastline, a buoy and a sounding, with nodes half
// a degree either side of the meridian.
std::string CellAcrossTheMeridian() {
    CellBuilder cell;
    // Latitude comes first: node 1 is (-0.5, 179.5) and node 2 (-0.5, -179.5). The area is a
    // square one degree wide across the meridian, not one of 359 degrees the other way round.
    cell.Dsid().Dspm()
        .ConnectedNode(1, {-5000000, 1795000000})
        .ConnectedNode(2, {-5000000, -1795000000})
        .ConnectedNode(3, {5000000, -1795000000})
        .ConnectedNode(4, {5000000, 1795000000})
        .Edge(11, 1, 2, {})
        .Edge(12, 2, 3, {})
        .Edge(13, 3, 4, {})
        .Edge(14, 4, 1, {})
        .IsolatedNode(21, {0, -1799000000})
        .SoundingNode(22, {{{1000000, 1799000000}, 125}, {{2000000, -1799000000}, 37}})
        .Feature({1, 3, 42, 1, {{87, "0"}, {88, "10"}}, {{130, 11}, {130, 12}, {130, 13}, {130, 14}}, {}})
        .Feature({2, 2, 30, 1, {}, {{130, 11}}, {}})
        .Feature({3, 1, 17, 1, {}, {{110, 21}}, {}})
        .Feature({4, 1, 129, 1, {}, {{110, 22}}, {}});
    return cell.Bytes();
}

TEST_F(Store, CellAcrossTheMeridianKeepsItsGeometriesContinuous) {
    auto chart = Load(CellAcrossTheMeridian());
    // The record carries soundings and no position of its own, so its coordinates stay at zero.
    // Moving western longitudes by 360 degrees must not touch it.
    EXPECT_EQ(chart->records.isolatedNodes.at(22).x, 0.0) << "a node without a position stays without one";
    {
        StdoutCapture quiet;
        Write(*chart);
    }
    // Western longitudes are stored as if counted on past 180: -179.5 becomes 180.5. The box is
    // then one degree wide, and the area 1.0 square degrees. The buoy at -179.9 becomes 180.1 in
    // the same way.
    EXPECT_EQ(Query(database.db, "SELECT printf('%.1f %.1f %.1f %.1f %.1f', MbrMinX(Geometry), MbrMinY(Geometry), "
                                "MbrMaxX(Geometry), MbrMaxY(Geometry), ST_Area(Geometry)) FROM AREA_DEPARE_10"),
              (Rows{{"179.5 -0.5 180.5 0.5 1.0"}}));
    EXPECT_EQ(One(database.db, "SELECT AsText(Geometry) FROM LINE_COMMON_ML_10"), "MULTILINESTRING((179.5 -0.5, 180.5 -0.5))");
    EXPECT_EQ(One(database.db, "SELECT AsText(Geometry) FROM POINT_COMMON_ICON_10"), "POINT(180.1 0)");
    EXPECT_EQ(Query(database.db, "SELECT printf('%.1f %.1f', X(Geometry), Y(Geometry)) FROM POINT_SOUNDG_10 ORDER BY RCID"),
              (Rows{{"179.9 0.1"}, {"180.1 0.2"}}));

    // Tiled, the area lies in the last column and the first, each piece on its own side.
    {
        StdoutCapture quiet;
        InitTiledTables();
        Process("AREA_DEPARE_TILED_");
    }
    // At level 10 there are 1024 columns of 360 / 1024 = 0.3515625 degrees. The half degree on
    // each side covers one whole column and part of the next: 1022 and 1023 in the east, 0 and 1
    // in the west.
    EXPECT_EQ(Query(database.db, "SELECT DISTINCT TILE_X FROM AREA_DEPARE_TILED_10 ORDER BY TILE_X"),
              (Rows{{"0"}, {"1"}, {"1022"}, {"1023"}}));
    // Tiled pieces go back to the usual range. Column 1023 begins at 180 - 0.3516 = 179.6484, and
    // column 0 ends at the same distance from -180.
    EXPECT_EQ(Query(database.db, "SELECT TILE_X, printf('%.4f %.4f', min(MbrMinX(Geometry)), max(MbrMaxX(Geometry))) "
                                "FROM AREA_DEPARE_TILED_10 WHERE TILE_X IN (0, 1023) GROUP BY TILE_X ORDER BY TILE_X"),
              (Rows{{"0", "-180.0000 -179.6484"}, {"1023", "179.6484 180.0000"}}));
    EXPECT_EQ(One(database.db, "SELECT count(*) FROM AREA_DEPARE_TILED_10 WHERE MbrMinX(Geometry) < -180 OR "
                              "MbrMaxX(Geometry) > 180"),
              "0");
    // The pieces on both sides together make up the whole square, so nothing was lost where it was
    // cut at the meridian.
    EXPECT_NEAR(std::stod(One(database.db, "SELECT sum(ST_Area(Geometry)) FROM AREA_DEPARE_TILED_10")), 1.0, 1e-9);
}

TEST(Meridian, CellsAcrossItAreRecognisedByTheirLongitudes) {
    // What decides is the longitudes on both sides together: close to 180 in the east and close to
    // -180 in the west, with nothing between. A single position at 0 turns the third but last kind
    // of cell into one that spans the world.
    const struct {
        std::vector<double> longitudes;
        bool crosses;
    } cases[] = {
        {{179.5, -179.5}, true},
        {{177.0, 179.9, -177.0, -179.0}, true},
        {{-1.0, 1.0}, false},                 // across Greenwich
        {{-170.0, 10.0}, false},              // wide, but not across 180 degrees
        {{-179.5, 0.0, 179.5}, false},        // around the world
        {{170.0, 175.0}, false},              // east only
        {{-175.0, -170.0}, false},            // west only
        {{179.5, NAN, -179.5, INFINITY}, true},  // places that are no places do not count
    };
    for (const auto& c : cases) {
        // Positions are added one at a time and the question is asked at the end, as for a cell
        // whose nodes are read in turn. NaN and infinity are passed over and do not spoil the
        // answer.
        LongitudeRange range;
        for (const double lon : c.longitudes) range.Add(lon);
        EXPECT_EQ(range.CrossesAntimeridian(), c.crosses) << ::testing::PrintToString(c.longitudes);
    }
}

}  // namespace
}  // namespace qorvel
