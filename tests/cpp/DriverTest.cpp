#include "batch/ProcessCharts.h"

#include "batch/CellFiles.h"
#include "catalogue/AttributeNumbers.h"
#include "common/Error.h"
#include "store/postgis/PostgisChartRows.h"
#include "tables/StoreError.h"
#include "tables/ChartWriters.h"
#include "store/MemoryDatabase.h"
#include "store/spatialite/SpatialiteDatabase.h"
#include "store/sqlite/Statement.h"

#include "CatalogueFiles.h"
#include "CellBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using testing::Lines;
using testing::StdoutCapture;

std::vector<std::string> StandardOutputLines(const RecordingReport& channel) {
    std::string text;
    for (const std::string& said : channel.TextsOf(ReportStream::StandardOutput)) text += said;
    return Lines(text);
}

// An in-memory database that records every step of the chart work the driver asks for, and can be
// told to throw as one chart's first table begins; the batch run through it reports on its own
// channel.
class RecordingDatabase : public MemoryDatabase {
public:
    RecordingReport channel;
    std::vector<std::string> calls;
    int throwOnChart = -1;  // 0-based count of RegisterChart calls
    // What BeginTable throws on that chart: one of the project's errors, a standard exception, or
    // an object of no exception type.
    enum class Thrown { kProjectError, kStandard, kOther } thrown = Thrown::kStandard;
    bool throwOnOpen = false;

    // Itself, as the tests read its rows.
    const MemoryDatabase& memory = *this;

    std::string Open(const std::string& path) override {
        calls.push_back("Open");
        if (throwOnOpen) throw std::runtime_error("cannot open");
        return MemoryDatabase::Open(path);
    }
    void EnsureTables(TableKind kind, int32_t level) override {
        calls.push_back("EnsureTables");
        MemoryDatabase::EnsureTables(kind, level);
    }

private:
    // The chart's transaction, its commit and its roll back recorded.
    class RecordedTransaction final : public ChartTransaction {
    public:
        RecordedTransaction(std::unique_ptr<ChartTransaction> inner, std::vector<std::string>& calls)
            : inner_(std::move(inner)), calls_(calls) {}
        ~RecordedTransaction() override {
            if (!committed_) calls_.push_back("RollBackChart");
        }
        void Commit() override {
            calls_.push_back("CommitChart");
            inner_->Commit();
            committed_ = true;
        }

    private:
        std::unique_ptr<ChartTransaction> inner_;
        std::vector<std::string>& calls_;
        bool committed_ = false;
    };
    // A table's rows, its keeping and its abandoning recorded.
    class RecordedTable final : public TableFill {
    public:
        RecordedTable(std::unique_ptr<TableFill> inner, std::vector<std::string>& calls)
            : inner_(std::move(inner)), calls_(calls) {}
        ~RecordedTable() override {
            if (!kept_) calls_.push_back("AbandonTable");
        }
        void Insert(const Row& row) override { inner_->Insert(row); }
        void Keep() override {
            calls_.push_back("FinishTable");
            kept_ = true;
            inner_->Keep();
        }

    private:
        std::unique_ptr<TableFill> inner_;
        std::vector<std::string>& calls_;
        bool kept_ = false;
    };

    std::unique_ptr<ChartTransaction> BeginTransaction() override {
        calls.push_back("BeginChart");
        return std::make_unique<RecordedTransaction>(MemoryDatabase::BeginTransaction(), calls);
    }
    RegistryEntry RegisterName(const std::string& fileName, const ChartFacts& facts) override {
        calls.push_back("RegisterChart");
        ++registered_;
        return MemoryDatabase::RegisterName(fileName, facts);
    }
    std::unique_ptr<TableFill> FillTable(const TableDescription& table, int32_t level, bool chartRowsAbsent) override {
        calls.push_back("BeginTable " + table.Name(std::to_string(level)));
        if (registered_ - 1 == throwOnChart && table.Name("") == "AREA_COMMON_A_") {
            if (thrown == Thrown::kProjectError) throw AttributeNumberInvalid();
            if (thrown == Thrown::kStandard) throw std::invalid_argument("invalid stod argument");
            throw 42;
        }
        return std::make_unique<RecordedTable>(MemoryDatabase::FillTable(table, level, chartRowsAbsent), calls);
    }
    void CloseDatabase() override {
        calls.push_back("Close");
        MemoryDatabase::CloseDatabase();
    }

    int registered_ = 0;
};

class Driver : public ::testing::Test {
protected:
    Driver() {
        fs::create_directory(dir_ / "res");
        testing::WriteWholeCatalogue(dir_ / "res", {{42, "DEPARE"}}, {{87, "DRVAL1"}});
        for (const char* name : {"A.000", "B.000", "C.000"}) {
            std::ofstream(dir_ / name, std::ios::binary) << testing::SampleCellBytes();
        }
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::string Resources() const { return Path("res") + "/"; }

    // The lines the batch said on standard output.
    std::vector<std::string> Run(RecordingDatabase& database, const std::vector<std::string>& files) {
        processChartsWith(database, database.channel, Path("out.sqlite"), files, Resources());
        return StandardOutputLines(database.channel);
    }

    testing::TempDir folder_{"qorvel-driver"};
    const fs::path dir_ = folder_.Path();
};

size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST_F(Driver, CallsTheDatabaseInItsFixedOrder) {
    RecordingDatabase database;
    Run(database, {Path("A.000")});
    std::vector<std::string> expected = {"Open", "BeginChart", "RegisterChart", "EnsureTables"};
    for (const char* table : {"AREA_COMMON_A_10", "AREA_COMMON_L_10", "AREA_COMMON_M_10", "AREA_DEPARE_10",
                              "AREA_LNDARE_10", "AREA_DRGARE_10", "AREA_OBSTRN_10", "LINE_COMMON_ML_10",
                              "LINE_DEPTH_EDGE_10", "POINT_COMMON_ICON_10", "POINT_SOUNDG_10", "AREA_COVERAGE_10", "TEXT_FILE_10",
                              "FEATURE_TEXT_10"}) {
        expected.push_back(std::string("BeginTable ") + table);
        expected.push_back("FinishTable");
    }
    expected.insert(expected.end(), {"CommitChart", "Close"});
    EXPECT_EQ(database.calls, expected);
    // The sample cell's depth area, in the memory the driver wrote through.
    ASSERT_EQ(database.memory.RowsOf("AREA_DEPARE_10").size(), 1u);
    EXPECT_EQ(database.memory.Charts(), (std::vector<std::string>{"A.000"}));
}

TEST_F(Driver, TheResultTellsWhatBecameOfEachFile) {
    RecordingDatabase database;
    database.throwOnChart = 1;
    const BatchResult result = processChartsWith(database, database.channel, Path("out.sqlite"),
                                                 {Path("A.000"), Path("B.000"), Path("none.000")}, Resources());
    EXPECT_EQ(result.written, (std::vector<std::string>{Path("A.000")}));
    ASSERT_EQ(result.incomplete.size(), 1u);
    EXPECT_EQ(result.incomplete[0].path, Path("B.000"));
    EXPECT_EQ(result.incomplete[0].reason, "invalid stod argument");
    ASSERT_EQ(result.skipped.size(), 1u);
    EXPECT_EQ(result.skipped[0].path, Path("none.000"));
    EXPECT_TRUE(result.failed.empty());
    EXPECT_EQ(result.stopped, "");
    // The chart that threw is committed with what it wrote, explicitly.
    EXPECT_EQ(CountOf(database.calls, "CommitChart"), 2u);

    RecordingDatabase stopping;
    const BatchResult stopped = processChartsWith(stopping, stopping.channel, Path("out.sqlite"), {Path("A.000")}, "");
    EXPECT_EQ(stopped.stopped, "resource folder does not exist: ");
    EXPECT_TRUE(stopped.written.empty());
}

// An older or cancelled chart stops at its registration: no table is made or begun for it, and
// its one line is said where the tables' line would be.
TEST_F(Driver, AnOlderOrCancelledChartBeginsNoTable) {
    const struct {
        const char* edtn;
        const char* line;
        std::vector<std::string> BatchResult::*list;
    } cases[] = {
        {"1", "[INFO] Chart A.000 skipped: it is edition 1 update 0, the database holds edition 2 update 0",
         &BatchResult::older},
        {"0", "[INFO] Chart A.000 is cancelled (edition 0): its rows are deleted", &BatchResult::cancelled},
    };
    for (const auto& c : cases) {
        RecordingDatabase database;
        std::ofstream(Path("A.000"), std::ios::binary | std::ios::trunc)
            << testing::SquareFrame(testing::CellBuilder().Dsid("A.000", "2", "0").Dspm()).Bytes();
        Run(database, {Path("A.000")});
        std::ofstream(Path("A.000"), std::ios::binary | std::ios::trunc)
            << testing::SquareFrame(testing::CellBuilder().Dsid("A.000", c.edtn, "0").Dspm()).Bytes();
        database.calls.clear();
        const BatchResult result =
            processChartsWith(database, database.channel, Path("out.sqlite"), {Path("A.000")}, Resources());
        EXPECT_EQ(result.*c.list, std::vector<std::string>{Path("A.000")}) << c.edtn;
        EXPECT_TRUE(result.written.empty()) << c.edtn;
        const std::vector<std::string> lines = StandardOutputLines(database.channel);
        EXPECT_EQ(CountOf(lines, c.line), 1u) << c.edtn;
        EXPECT_EQ(CountOf(lines, "[DEBUG] Preparing chart tables..."), 1u) << c.edtn;  // the first batch's
        EXPECT_EQ(CountOf(database.calls, "EnsureTables"), 0u) << c.edtn;
        EXPECT_EQ(CountOf(database.calls, "RegisterChart"), 1u) << c.edtn;
    }
}

TEST_F(Driver, AnExceptionInAWriterEndsOnlyItsFile) {
    using Thrown = RecordingDatabase::Thrown;
    for (const Thrown thrown : {Thrown::kProjectError, Thrown::kStandard, Thrown::kOther}) {
        const int kind = static_cast<int>(thrown);
        RecordingDatabase database;
        database.throwOnChart = 1;
        database.thrown = thrown;
        const std::vector<std::string> lines = Run(database, {Path("A.000"), Path("B.000"), Path("C.000")});
        const std::string guardLine = thrown != Thrown::kOther
                                          ? "[EXCEPTION] std::exception caught: invalid stod argument"
                                          : "[EXCEPTION] Unknown exception caught while processing file: " + Path("B.000");
        EXPECT_EQ(CountOf(lines, guardLine), 1u) << kind;
        EXPECT_EQ(CountOf(database.calls, "RollBackChart"), 0u) << kind << ": what was written stays";
        EXPECT_EQ(CountOf(lines, "[DEBUG] Loading chart file (3/3): " + Path("C.000")), 1u);
        EXPECT_EQ(CountOf(lines, "[DEBUG] Processing point SOUNDG..."), 2u);
        EXPECT_EQ(lines.back(), "[DEBUG] Closing database...");
        EXPECT_EQ(CountOf(database.calls, "RegisterChart"), 3u);
        EXPECT_EQ(database.calls.back(), "Close");
    }
}

TEST_F(Driver, AnExceptionOutsideTheFileGuardEndsTheRun) {
    RecordingDatabase database;
    database.throwOnOpen = true;
    const std::vector<std::string> lines = Run(database, {Path("A.000")});
    EXPECT_EQ(lines, (std::vector<std::string>{"[EXCEPTION] std::exception caught in processCharts: cannot open"}));
    EXPECT_EQ(database.calls, (std::vector<std::string>{"Open"}));
}

TEST_F(Driver, ProgressCountsSkipUnreadableFiles) {
    RecordingDatabase database;
    const std::vector<std::string> lines = Run(database, {Path("A.000"), Path("missing.000"), Path("C.000")});
    EXPECT_EQ(CountOf(lines, "[DEBUG] Loading chart file (1/3): " + Path("A.000")), 1u);
    EXPECT_EQ(CountOf(lines, "[ERROR] Chart file does not exist: " + Path("missing.000")), 1u);
    EXPECT_EQ(CountOf(lines, "[DEBUG] Loading chart file (3/3): " + Path("C.000")), 1u);
    EXPECT_EQ(CountOf(database.calls, "RegisterChart"), 2u);
}

// After each file the caller hears its place in the batch, the list it joined and its rows; a
// caller that says stop ends the batch after that chart, committed, and the database is closed.
TEST_F(Driver, AfterEachChartTheCallerHearsItsOutcomeAndMayStopTheBatch) {
    RecordingDatabase database;
    database.throwOnChart = 1;
    std::vector<ChartProgress> heard;
    BatchOptions options;
    options.afterChart = [&](const ChartProgress& progress) {
        heard.push_back(progress);
        return heard.size() < 3;
    };
    const BatchResult result =
        processChartsWith(database, database.channel, Path("out.sqlite"),
                          {Path("A.000"), Path("B.000"), Path("none.000"), Path("C.000")}, Resources(), options);
    ASSERT_EQ(heard.size(), 3u);
    const struct {
        const char* name;
        ChartOutcome outcome;
    } expected[] = {{"A.000", ChartOutcome::kWritten},
                    {"B.000", ChartOutcome::kIncomplete},
                    {"none.000", ChartOutcome::kSkipped}};
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].index, i + 1);
        EXPECT_EQ(heard[i].total, 4u);
        EXPECT_EQ(heard[i].path, Path(expected[i].name));
        EXPECT_EQ(ChartOutcomeName(heard[i].outcome), std::string(ChartOutcomeName(expected[i].outcome)))
            << expected[i].name;
        EXPECT_TRUE(heard[i].notices.empty()) << "notices come only with a log file";
    }
    // The sample cell's rows: one depth area and whatever else its writers took.
    EXPECT_GE(heard[0].rows, 1u);
    EXPECT_EQ(heard[2].rows, 0u);
    EXPECT_TRUE(result.interrupted);
    EXPECT_EQ(result.written, (std::vector<std::string>{Path("A.000")}));
    EXPECT_EQ(CountOf(database.calls, "RegisterChart"), 2u) << "C.000 is never read";
    EXPECT_EQ(database.calls.back(), "Close");
}

// With a log file, every line goes into it and none to the console; the lines a user must see
// come with the progress of the chart they belong to.
TEST_F(Driver, WithALogFileEveryLineIsLoggedAndNoticesComeWithTheirChart) {
    const std::string log = Path("convert.log");
    std::vector<ChartProgress> heard;
    BatchOptions options;
    options.logPath = log;
    options.afterChart = [&](const ChartProgress& progress) {
        heard.push_back(progress);
        return true;
    };
    StdoutCapture console;
    const BatchResult result =
        processCharts(Path("out.sqlite"), {Path("A.000"), Path("missing.000")}, Resources(), options);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(result.written.size(), 1u);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[0].notices.empty()) << heard[0].notices.front();
    EXPECT_EQ(heard[1].notices, (std::vector<std::string>{"[ERROR] Chart file does not exist: " + Path("missing.000")}));
    std::ifstream logged(log);
    const std::string text((std::istreambuf_iterator<char>(logged)), std::istreambuf_iterator<char>());
    for (const std::string& line : {"[DEBUG] Preparing spatial database: " + Path("out.sqlite"),
                                    "[DEBUG] Loading chart file (1/2): " + Path("A.000"),
                                    "[ERROR] Chart file does not exist: " + Path("missing.000"),
                                    std::string("[DEBUG] Closing database...")}) {
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line;
    }

    const BatchResult unlogged = processCharts(Path("out.sqlite"), {Path("A.000")}, Resources(),
                                               [&] {
                                                   BatchOptions bad;
                                                   bad.logPath = Path("no-such-folder/convert.log");
                                                   return bad;
                                               }());
    EXPECT_EQ(unlogged.stopped.rfind("cannot open the log file " + Path("no-such-folder/convert.log"), 0), 0u)
        << unlogged.stopped;
}

TEST_F(Driver, ACatalogueFaultStopsTheBatchBeforeAnyChart) {
    std::ofstream(dir_ / "res" / "s57attributes.csv", std::ios::trunc).flush();
    RecordingDatabase database;
    const std::vector<std::string> lines = Run(database, {Path("A.000"), Path("B.000")});
    EXPECT_EQ(lines.back(), "[ERROR] Catalogue file " + Path("res") + "/s57attributes.csv: empty");
    EXPECT_EQ(CountOf(lines, "[DEBUG] LoadCodeNameSystem..."), 0u);
    EXPECT_EQ(database.calls, (std::vector<std::string>{"Open", "Close"}));
}

TEST_F(Driver, AMissingResourceFolderStopsTheBatchAndClosesTheDatabase) {
    RecordingDatabase database;
    processChartsWith(database, database.channel, Path("out.sqlite"), {Path("A.000")}, Path("no-such-folder"));
    const std::vector<std::string> lines = StandardOutputLines(database.channel);
    EXPECT_EQ(lines.back(), "[ERROR] resourceFolder does not exist: " + Path("no-such-folder"));
    EXPECT_EQ(database.calls, (std::vector<std::string>{"Open", "Close"}));
}

TEST_F(Driver, ADatabaseThatCannotBeOpenedStopsTheBatchBeforeAnyChartWithOneLine) {
    std::ofstream(dir_ / "notes.sqlite") << std::string(4096, 'x');
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {{Path("no-such-folder/out.sqlite"), "unable to open database file"},
                 {Path("notes.sqlite"), "file is not a database"}};
    for (const auto& unusable : cases) {
        RecordingReport channel;
        BatchResult result;
        {
            SpatialiteDatabase database(channel);
            result = processChartsWith(database, channel, unusable.path, {Path("A.000"), Path("B.000")}, Resources());
        }
        EXPECT_EQ(result.stopped, "cannot open the database " + unusable.path + ": " + unusable.reason);
        EXPECT_TRUE(result.written.empty() && result.failed.empty() && result.skipped.empty());
        EXPECT_EQ(StandardOutputLines(channel),
                  std::vector<std::string>{"[ERROR] Cannot open database " + unusable.path + ": " + unusable.reason});
    }
    EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));
}

// Each input is followed by a good cell, which must still be written.
TEST_F(Driver, AFileThatIsNotACellIsNoChartAndTheBatchGoesOn) {
    fs::create_directory(dir_ / "FOLDER.000");
    ASSERT_EQ(mkfifo(Path("PIPE.000").c_str(), 0600), 0);
    const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    std::ofstream(dir_ / "PICTURE.000", std::ios::binary) << std::string(png, sizeof png - 1);
    std::ofstream(dir_ / "EMPTY.000").flush();
    const struct {
        const char* name;
        std::string line;
        bool loaded;  // went as far as the loader
    } cases[] = {
        {"FOLDER.000", "[ERROR] Chart file is a directory, not a cell: ", false},
        {"PIPE.000", "[ERROR] Chart file is a FIFO, not a cell: ", false},
        {"PICTURE.000", "[ERROR] Chart file holds no data set identification (DSID), nothing written: ", true},
        {"EMPTY.000", "[ERROR] Chart file holds no data set identification (DSID), nothing written: ", true},
    };
    for (const auto& c : cases) {
        RecordingDatabase database;
        const std::vector<std::string> lines = Run(database, {Path(c.name), Path("A.000")});
        const auto errors = std::count_if(lines.begin(), lines.end(),
                                          [](const std::string& line) { return line.rfind("[ERROR]", 0) == 0; });
        EXPECT_EQ(errors, 1) << c.name;
        EXPECT_EQ(CountOf(lines, c.line + Path(c.name)), 1u) << c.name;
        EXPECT_EQ(CountOf(lines, "[DEBUG] Loading chart file (1/2): " + Path(c.name)), c.loaded ? 1u : 0u) << c.name;
        EXPECT_EQ(CountOf(lines, "[DEBUG] Processing point SOUNDG..."), 1u) << c.name;
        EXPECT_EQ(CountOf(database.calls, "RegisterChart"), 1u) << c.name;
        EXPECT_EQ(database.calls.back(), "Close") << c.name;
    }
}

// Bytes as an encrypted cell holds them: the whole file compressed and encrypted, random from
// its first byte; the same for a seed.
std::string EncryptedBytes(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(2048, '\0');
    for (char& c : bytes) c = static_cast<char>(byte(random));
    return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// An S-63 exchange set's cell gives one line and is skipped, its update file unread, on one thread and
// on two; a file that is no ISO 8211 without the set's marker files is what it was, and an ISO
// 8211 cell beside a permit file is converted.
TEST_F(Driver, AnEncryptedCellIsSkippedWithOneLineAndItsUpdateUnread) {
    const std::string kEncrypted = "[ERROR] Chart file is encrypted (S-63), decrypt it with the data provider's "
                                   "tools first: ";
    const std::string kNoDsid = "[ERROR] Chart file holds no data set identification (DSID), nothing written: ";
    const struct {
        const char* name;
        std::vector<const char*> markers;  // beside the set's folder
        const char* cell;
        bool encryptedBytes;
        const char* line;  // the one error line, empty when the cell is written
    } cases[] = {
        {"root", {"ENC_ROOT/SERIAL.ENC", "ENC_ROOT/PERMIT.TXT"}, "ENC_ROOT/US5TEST1/1/0/US5TEST1.000", true, "enc"},
        {"beside", {"permit.txt"}, "US5TEST1.000", true, "enc"},
        {"above", {"SERIAL.ENC"}, "ENC_ROOT/US/US5TEST1/1/0/US5TEST1.000", true, "enc"},
        {"none", {}, "ENC_ROOT/US5TEST1/1/0/US5TEST1.000", true, "dsid"},
        {"too far", {"SERIAL.ENC"}, "x/ENC_ROOT/US5TEST1/1/0/US5TEST1.000", true, "dsid"},
        {"plain", {"ENC_ROOT/PERMIT.TXT"}, "ENC_ROOT/US5TEST1/1/0/US5TEST1.000", false, ""},
    };
    for (const auto& c : cases) {
        const fs::path set = dir_ / c.name;
        for (const char* marker : c.markers) WriteFile(set / marker, "permits\n");
        const fs::path cell = set / c.cell;
        WriteFile(cell, c.encryptedBytes ? EncryptedBytes(1) : testing::SampleCellBytes());
        if (c.encryptedBytes) WriteFile(fs::path(cell).replace_extension(".001"), EncryptedBytes(2));
        const std::string expected = std::string(c.line) == "enc" ? kEncrypted : kNoDsid;
        for (const int threads : {1, 2}) {
            const std::string context = std::string(c.name) + " on " + std::to_string(threads);
            BatchOptions options;
            options.threads = threads;
            options.applyUpdates = true;
            RecordingDatabase database;
            const BatchResult result =
                processChartsWith(database, database.channel, Path("out.sqlite"), {cell.string(), Path("A.000")},
                                  Resources(), options);
            const std::vector<std::string> lines = StandardOutputLines(database.channel);
            const auto errors = std::count_if(lines.begin(), lines.end(),
                                              [](const std::string& line) { return line.rfind("[ERROR]", 0) == 0; });
            EXPECT_EQ(CountOf(database.calls, "RegisterChart"), std::string(c.line).empty() ? 2u : 1u) << context;
            if (std::string(c.line).empty()) {
                EXPECT_EQ(errors, 0) << context;
                EXPECT_EQ(result.written.size(), 2u) << context;
                continue;
            }
            EXPECT_EQ(errors, 1) << context;
            EXPECT_EQ(CountOf(lines, expected + cell.string()), 1u) << context;
            ASSERT_EQ(result.skipped.size(), 1u) << context;
            EXPECT_EQ(result.skipped[0].path, cell.string()) << context;
            EXPECT_EQ(result.written, std::vector<std::string>{Path("A.000")}) << context;
            EXPECT_TRUE(result.updatesApplied.empty()) << context;
            if (expected != kEncrypted) continue;
            EXPECT_EQ(result.skipped[0].reason, kEncryptedCellReason) << context;
            // Nothing of the cell or its update was read: the reader said nothing.
            EXPECT_TRUE(database.channel.TextsOf(ReportStream::ReaderReport).empty()) << context;
            EXPECT_EQ(CountOf(lines, "[DEBUG] Loading chart file (1/2): " + cell.string()), 0u) << context;
        }
    }
}

const char* StreamName(ReportStream stream) {
    switch (stream) {
        case ReportStream::StandardOutput: return "out";
        case ReportStream::StandardError: return "err";
        case ReportStream::ReaderReport: return "reader";
        case ReportStream::ReaderDebug: return "debug";
    }
    return "?";
}

}  // namespace

void PrintTo(const RecordedLine& line, std::ostream* out) {
    *out << StreamName(line.stream) << " " << line.reportClass << "/" << line.number << " \"" << line.text << "\"";
}

namespace {

RecordedLine Out(const std::string& text) { return {ReportStream::StandardOutput, text}; }
RecordedLine Err(const std::string& text) { return {ReportStream::StandardError, text}; }
RecordedLine ReaderFailure(int number, const std::string& text) {
    return {ReportStream::ReaderReport, text, CE_Failure, number};
}

// The lines of one chart's writers, from binding to the last writer; `between` comes before the soundings' line.
std::vector<RecordedLine> WriterLines(const std::vector<std::string>& between) {
    std::vector<RecordedLine> lines = {Out("[DEBUG] Binding chart loader to DB...\n"),
                                       Out("[DEBUG] Preparing chart tables...\n")};
    const char* steps[] = {"area common a", "area common l", "area common m", "area customize",
                           "line common ML", "point common icon", "point SOUNDG"};
    for (const char* step : steps) lines.push_back(Out(std::string("[DEBUG] Processing ") + step + "...\n"));
    for (const std::string& line : between) lines.insert(lines.end() - 1, Out(line));
    lines.push_back(Out("[DEBUG] Processing coverage...\n"));
    return lines;
}

void Append(std::vector<RecordedLine>& lines, const std::vector<RecordedLine>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
}

// Every line of a batch with faulty files, on its stream, in the order it was said: the
// loader's lines and the reader's reports fall between the driver's progress lines.
TEST_F(Driver, EveryLineGoesToItsStreamInOrder) {
    testing::CellBuilder broken;
    broken.Dsid().Dspm().Record({{"VRID", testing::CellBuilder::Vrid(110, 3)},
                                 {"VRPT", testing::CellBuilder::Vrpt(1, 2)},
                                 {"SG2D", testing::CellBuilder::Sg2d({{5, 6}})}});
    testing::CellBuilder longer = broken;
    longer.IsolatedNode(4, {7, 8});
    // The last record cut short: the reader stops there, the three before it are kept.
    const std::string cut = longer.Bytes().substr(0, longer.Bytes().size() - 5);
    std::ofstream(dir_ / "BROKEN.000", std::ios::binary) << cut;
    const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\0\0\0\0\0\0\0\0\0";
    std::ofstream(dir_ / "PICTURE.000", std::ios::binary) << std::string(png, sizeof png - 1);

    RecordingReport channel;
    SpatialiteDatabase database(channel);
    processChartsWith(database, channel, Path("out.sqlite"), {Path("BROKEN.000"), Path("PICTURE.000")}, Resources());
    const std::vector<RecordedLine>& said = channel.Lines();
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[0].text.rfind("SQLite version: ", 0), 0u);
    EXPECT_EQ(said[1].text.rfind("SpatiaLite version: ", 0), 0u);

    std::vector<RecordedLine> expected = {
        Out("[DEBUG] Loading chart file (1/2): " + Path("BROKEN.000") + "\n"),
        Out("[DEBUG] LoadCodeNameSystem...\n"),
        Out("[DEBUG] S57Load...\n"),
        Err("IsolatedNodeVector::Load(): Unknown field VRPT"),
        ReaderFailure(CPLE_FileIO, "Data record is short on DDF file."),
        Err("Chart::S57Load(): stopped at unreadable data record 4 of " + Path("BROKEN.000") +
            "; the 3 records before it are kept"),
        Out("[DEBUG] SetupFeatures...\n"),
        Out("[DEBUG] Chart level\n")};
    std::vector<RecordedLine> writers = WriterLines({});
    writers.insert(writers.begin() + 2, Out("init chart level tables: 10\n"));
    Append(expected, writers);
    Append(expected, {Out("[DEBUG] Loading chart file (2/2): " + Path("PICTURE.000") + "\n"),
                      Out("[DEBUG] LoadCodeNameSystem...\n"), Out("[DEBUG] S57Load...\n"),
                      ReaderFailure(CPLE_AppDefined, "File `" + Path("PICTURE.000") +
                                                         "' does not appear to have\na valid ISO 8211 header.\n"),
                      Err("Chart::S57Load(): Failed loading file " + Path("PICTURE.000")),
                      Out("[ERROR] Chart file holds no data set identification (DSID), nothing written: " +
                          Path("PICTURE.000") + "\n"),
                      Out("[DEBUG] Closing database...\n")});
    EXPECT_EQ(std::vector<RecordedLine>(said.begin() + 2, said.end()), expected);
}

// A colour list that loses values is said once per reading, right after the rule that read it,
// and before the line of the strict conversion that ends the writer in the same row.
TEST_F(Driver, ALostListValueIsSaidWhereTheRuleReadIt) {
    // A catalogue of its own: the database writes the fixture's when it opens the database.
    fs::create_directory(dir_ / "lights");
    testing::WriteWholeCatalogue(dir_ / "lights", {{75, "LIGHTS"}},
                                 {{75, "COLOUR"}, {136, "SECTR1"}, {137, "SECTR2"}});
    std::string colours;
    for (int i = 0; i < 1024; ++i) colours += i == 0 ? "1" : ",1";
    const struct {
        const char* what;
        std::vector<testing::Attribute> attributes;
        std::vector<std::string> lines;  // between the point icon writer and the sounding writer
    } cases[] = {
        {"all-round light", {{75, colours}},
         {"OVERFLOW --value in list lost!!\n", "OVERFLOW --value in list lost!!\n"}},
        {"sector light without limits", {{75, colours}, {136, "x"}, {137, "90"}},
         {"OVERFLOW --value in list lost!!\n", "[EXCEPTION] std::exception caught: invalid stod argument\n"}},
    };
    for (const auto& c : cases) {
        testing::CellBuilder cell;
        cell.Dsid().Dspm().IsolatedNode(21, {423500000, -708500000}).Feature({102, 1, 75, 1, c.attributes, {{110, 21}}, {}});
        std::ofstream(dir_ / "LIGHT.000", std::ios::binary | std::ios::trunc) << cell.Bytes();
        RecordingReport channel;
        SpatialiteDatabase database(channel);
        processChartsWith(database, channel, Path(std::string("out-") + c.what + ".sqlite"), {Path("LIGHT.000")},
                          Path("lights") + "/");
        const std::vector<std::string> lines = StandardOutputLines(channel);
        const auto icon = std::find(lines.begin(), lines.end(), "[DEBUG] Processing point common icon...");
        ASSERT_NE(icon, lines.end()) << c.what;
        std::vector<std::string> after(icon + 1, lines.end());
        std::vector<std::string> expected;
        for (const std::string& line : c.lines) expected.push_back(line.substr(0, line.size() - 1));
        after.resize(std::min(after.size(), expected.size()));
        EXPECT_EQ(after, expected) << c.what;
    }
}

TEST_F(Driver, TiledAreasRefuseWhatIsNotACellAlike) {
    fs::create_directory(dir_ / "FOLDER.000");
    std::ofstream(dir_ / "EMPTY.000").flush();
    StdoutCapture capture;
    testing::CerrCapture quiet;
    writeTiledAreas(Path("tiled.sqlite"), {Path("FOLDER.000"), Path("EMPTY.000"), Path("A.000")}, Path("res"));
    const std::vector<std::string> lines = Lines(capture.text());
    EXPECT_EQ(CountOf(lines, "[ERROR] Chart file is a directory, not a cell: " + Path("FOLDER.000")), 1u);
    EXPECT_EQ(CountOf(lines, "[ERROR] Chart file holds no data set identification (DSID), nothing written: " +
                                 Path("EMPTY.000")),
              1u);
    EXPECT_EQ(CountOf(lines, "[DEBUG] Binding chart loader to DB..."), 1u);
    EXPECT_EQ(lines.back(), "[DEBUG] Closing database...");
}

TEST_F(Driver, UnderTheCustomizeLineRunTheFourAreaWritersAndNoTiledOne) {
    const std::vector<WriterDescription>& writers = LevelWriters();
    const auto customize = std::find_if(writers.begin(), writers.end(), [](const WriterDescription& writer) {
        return writer.progressLine != nullptr && std::string(writer.progressLine) == "[DEBUG] Processing area customize...\n";
    });
    ASSERT_NE(customize, writers.end());
    std::vector<std::string> under = {customize->tablePrefix};
    for (auto next = customize + 1; next != writers.end() && next->progressLine == nullptr; ++next) {
        under.push_back(next->tablePrefix);
    }
    EXPECT_EQ(under, (std::vector<std::string>{"AREA_DEPARE_", "AREA_LNDARE_", "AREA_DRGARE_", "AREA_OBSTRN_"}));
    for (const WriterDescription& writer : writers) EXPECT_FALSE(DescribedTable(writer.tablePrefix).Tiled());
}

// Another writer that never lets go of its lock: once the wait runs out, each chart fails with one
// line and nothing of it stays; the chart written before the lock is whole and alone.
TEST_F(Driver, ALockNeverReleasedFailsEachChartWithOneLine) {
    {
        RecordingReport quiet;
        SpatialiteDatabase first(quiet);
        ASSERT_EQ(processChartsWith(first, quiet, Path("out.sqlite"), {Path("A.000")}, Resources()).written.size(), 1u);
    }
    Connection holder;
    ASSERT_EQ(holder.Open(Path("out.sqlite"), 0), "");
    ExecuteChecked(holder, "BEGIN IMMEDIATE", "the lock holder");

    RecordingReport channel;
    SpatialiteDatabase database(channel);
    database.WaitForLocksAtMost(200);
    const BatchResult result =
        processChartsWith(database, channel, Path("out.sqlite"), {Path("B.000"), Path("C.000")}, Resources());
    ExecuteChecked(holder, "ROLLBACK", "the lock holder");

    ASSERT_EQ(result.failed.size(), 2u);
    EXPECT_TRUE(result.written.empty());
    std::vector<std::string> failures;
    for (const std::string& line : StandardOutputLines(channel)) {
        if (line.find("not written, rolled back") != std::string::npos) failures.push_back(line);
    }
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].rfind("[ERROR] Chart B.000 not written, rolled back: ", 0), 0u) << failures[0];
    EXPECT_EQ(failures[1].rfind("[ERROR] Chart C.000 not written, rolled back: ", 0), 0u) << failures[1];
    for (const std::string& line : failures) EXPECT_NE(line.find("database is locked"), std::string::npos) << line;

    Statement names(holder, "SELECT group_concat(CHART_NAME) FROM CHART_FILE_NAME");
    ASSERT_TRUE(names.StepRow());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(names.get(), 0))), "A.000");
    Statement orphans(holder, "SELECT count(*) FROM AREA_DEPARE_10 WHERE CHARTID NOT IN (SELECT CHART_UID FROM "
                              "CHART_FILE_NAME)");
    ASSERT_TRUE(orphans.StepRow());
    EXPECT_EQ(orphans.ColumnInt(0), 0);
}

// The test support's temporary folder: a new one each time, gone with what it holds when its owner
// goes, also when the test stops early.
TEST(TestSupport, ATempDirIsFreshAndGoesWithItsContents) {
    fs::path kept;
    {
        const testing::TempDir first("qorvel-tempdir");
        const testing::TempDir second("qorvel-tempdir");
        EXPECT_NE(first.Path(), second.Path());
        EXPECT_TRUE(fs::is_directory(first.Path()));
        EXPECT_TRUE(fs::is_empty(first.Path()));
        fs::create_directory(first.Path() / "inner");
        std::ofstream(first.Path() / "inner" / "file.sqlite") << "bytes";
        kept = first.Path();
    }
    EXPECT_FALSE(fs::exists(kept));
}

// Every kind of error the project throws is one of its Errors, so that a caller that handles none
// of the kinds still tells the project's errors from the rest.
TEST(ProjectErrors, EveryKindIsAnError) {
    static_assert(std::is_base_of_v<Error, StoreError>);
    static_assert(std::is_base_of_v<Error, UnreadableDatabase>);
    static_assert(std::is_base_of_v<Error, AttributeNumberInvalid>);
    static_assert(std::is_base_of_v<Error, AttributeNumberOutOfRange>);
    static_assert(std::is_base_of_v<std::runtime_error, Error>);
    EXPECT_STREQ(AttributeNumberInvalid().what(), "invalid stod argument");
    EXPECT_STREQ(AttributeNumberOutOfRange().what(), "stod argument out of range");
    EXPECT_STREQ(StoreError("AREA_DEPARE_10", "disk I/O error").what(), "AREA_DEPARE_10: disk I/O error");
}

// The names callers read (the Python progress dict's 'outcome', the result's list keys): one each.
TEST(ChartOutcomes, EachHasTheNameCallersRead) {
    const struct {
        ChartOutcome outcome;
        const char* name;
        bool rowsChanged;
    } cases[] = {
        {ChartOutcome::kWritten, "written", true},       {ChartOutcome::kUnchanged, "unchanged", false},
        {ChartOutcome::kReplaced, "replaced", true},     {ChartOutcome::kOlder, "older", false},
        {ChartOutcome::kCancelled, "cancelled", true},   {ChartOutcome::kIncomplete, "incomplete", false},
        {ChartOutcome::kSkipped, "skipped", false},      {ChartOutcome::kFailed, "failed", false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(std::string(ChartOutcomeName(row.outcome)), row.name);
        EXPECT_EQ(RowsChanged(row.outcome), row.rowsChanged) << row.name;
    }
}

// Each outcome files the chart in its own list of the result, an unchanged one among the written
// too, and the lists that keep a reason keep it.
TEST(ChartOutcomes, EachFilesTheChartInItsList) {
    BatchResult result;
    const ChartOutcome all[] = {ChartOutcome::kWritten,    ChartOutcome::kUnchanged, ChartOutcome::kReplaced,
                                ChartOutcome::kOlder,      ChartOutcome::kCancelled, ChartOutcome::kIncomplete,
                                ChartOutcome::kSkipped,    ChartOutcome::kFailed};
    for (const ChartOutcome outcome : all) {
        EXPECT_EQ(AddToResult(result, outcome, ChartOutcomeName(outcome), "why"), outcome);
    }
    EXPECT_EQ(result.written, (std::vector<std::string>{"written", "unchanged"}));
    EXPECT_EQ(result.unchanged, (std::vector<std::string>{"unchanged"}));
    EXPECT_EQ(result.replaced, (std::vector<std::string>{"replaced"}));
    EXPECT_EQ(result.older, (std::vector<std::string>{"older"}));
    EXPECT_EQ(result.cancelled, (std::vector<std::string>{"cancelled"}));
    const std::pair<const std::vector<ChartNote>*, const char*> noted[] = {
        {&result.incomplete, "incomplete"}, {&result.skipped, "skipped"}, {&result.failed, "failed"}};
    for (const auto& [list, name] : noted) {
        ASSERT_EQ(list->size(), 1u) << name;
        EXPECT_EQ(list->front().path, name);
        EXPECT_EQ(list->front().reason, "why");
    }
}

// With updates applied, an update file stands for its base cell, read once where it first comes;
// without, every file is read as given.
TEST(ChartFiles, UpdateFilesStandForTheirBaseCell) {
    const std::vector<std::string> given = {"a/X.001", "b/Y.000", "a/X.000", "a/X.002", "c/Z.1", "d/W.0A1",
                                            "e.001/V"};
    BatchOptions withUpdates;
    withUpdates.applyUpdates = true;
    EXPECT_EQ(ChartFilesToRead(given, withUpdates),
              (std::vector<std::string>{"a/X.000", "b/Y.000", "c/Z.1", "d/W.0A1", "e.001/V"}));
    EXPECT_EQ(ChartFilesToRead(given, BatchOptions{}), given);
}

// Every row of every table of a SpatiaLite file, each as one text (blobs in hex), table by table
// in name order and rows in insertion order.
std::vector<std::string> EveryRowOf(const std::string& path) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << path;
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    std::vector<std::string> tables;
    {
        Statement names(db.get(),
                        "SELECT name FROM sqlite_master WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' "
                        "AND (name LIKE '%_10' OR name = 'CHART_FILE_NAME') ORDER BY name");
        while (names.StepRow()) tables.push_back(names.ColumnText(0));
    }
    std::vector<std::string> rows;
    for (const std::string& table : tables) {
        Statement select(db.get(), "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        sqlite3_stmt* statement = select.get();
        while (select.StepRow()) {
            std::string text = table + ":";
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, i));
                const int size = sqlite3_column_bytes(statement, i);
                text += " |";
                if (sqlite3_column_type(statement, i) == SQLITE_BLOB) {
                    static const char kDigits[] = "0123456789abcdef";
                    for (int b = 0; b < size; ++b) {
                        text += kDigits[bytes[b] >> 4];
                        text += kDigits[bytes[b] & 15];
                    }
                } else if (sqlite3_column_type(statement, i) != SQLITE_NULL) {
                    text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
                }
            }
            rows.push_back(text);
        }
    }
    return rows;
}

// The sample cell's buoy renamed by an update file.
std::string RenamedBuoyUpdate() {
    testing::CellBuilder update(testing::UpdateDescriptions());
    update.UpdateDsid("TEST0001.001", "1", "1");
    update.Record({{"FRID", testing::CellBuilder::VersionedFrid(102, 1, 17, 2, 3)},
                   {"ATTF", testing::CellBuilder::Attf({{116, "Buoy B"}})}});
    return update.Bytes();
}

// What a batch said, wrote and told, to hold a run on two threads against a run on one.
struct BatchRecord {
    std::vector<RecordedLine> lines;
    std::vector<std::string> rows;
    std::vector<std::string> heard;  // index, path, outcome and rows of each chart
    BatchResult result;
};

// With threads preparing the next charts, a batch says the same lines in the same order, writes the
// same rows and tells the same outcomes as on one thread: a cell with an update, one whose light
// rule throws after losing list values, a missing file, a file that is no cell, and a caller that
// stops the batch. Three and four threads prepare several charts at once.
TEST_F(Driver, MoreThreadsChangeNoLineRowOrOutcome) {
    fs::create_directory(dir_ / "both");
    testing::WriteWholeCatalogue(dir_ / "both",
                                 {{17, "BOYLAT"}, {30, "COALNE"}, {42, "DEPARE"}, {75, "LIGHTS"}, {129, "SOUNDG"}},
                                 {{4, "BOYSHP"}, {75, "COLOUR"}, {87, "DRVAL1"}, {88, "DRVAL2"}, {116, "OBJNAM"},
                                  {136, "SECTR1"}, {137, "SECTR2"}});
    fs::create_directory(dir_ / "upd");
    std::ofstream(dir_ / "upd" / "TEST0001.000", std::ios::binary) << testing::SampleCellBytes();
    std::ofstream(dir_ / "upd" / "TEST0001.001", std::ios::binary) << RenamedBuoyUpdate();
    std::string colours;
    for (int i = 0; i < 1024; ++i) colours += i == 0 ? "1" : ",1";
    testing::CellBuilder light;
    light.Dsid().Dspm().IsolatedNode(21, {423500000, -708500000})
        .Feature({102, 1, 75, 1, {{75, colours}, {136, "x"}, {137, "90"}}, {{110, 21}}, {}});
    std::ofstream(dir_ / "LIGHT.000", std::ios::binary) << light.Bytes();
    std::ofstream(dir_ / "EMPTY.000").flush();
    const std::vector<std::string> files = {Path("A.000"),   Path("upd/TEST0001.000"), Path("LIGHT.000"),
                                            Path("none.000"), Path("EMPTY.000"),        Path("B.000"),
                                            Path("C.000")};

    const auto run = [&](int threads, size_t stopAfter) {
        BatchRecord record;
        BatchOptions options;
        options.threads = threads;
        options.applyUpdates = true;
        options.afterChart = [&](const ChartProgress& progress) {
            record.heard.push_back(std::to_string(progress.index) + "/" + std::to_string(progress.total) + " " +
                                   progress.path + " " + ChartOutcomeName(progress.outcome) + " " +
                                   std::to_string(progress.rows));
            return record.heard.size() < stopAfter;
        };
        const std::string db = Path("out-" + std::to_string(threads) + "-" + std::to_string(stopAfter) + ".sqlite");
        RecordingReport channel;
        {
            SpatialiteDatabase database(channel);
            record.result = processChartsWith(database, channel, db, files, Path("both") + "/", options);
        }
        record.lines = channel.Lines();
        record.rows = EveryRowOf(db);
        return record;
    };
    // Never stopped, then stopped after the third file.
    for (const size_t stopAfter : {files.size() + 1, size_t{3}}) {
        const BatchRecord one = run(1, stopAfter);
        for (const int threads : {2, 3, 4}) {
            const std::string context =
                std::to_string(threads) + " threads, stopped after " + std::to_string(stopAfter);
            const BatchRecord many = run(threads, stopAfter);
            EXPECT_EQ(many.lines, one.lines) << context;
            EXPECT_EQ(many.rows, one.rows) << context;
            EXPECT_EQ(many.heard, one.heard) << context;
            EXPECT_EQ(many.result.written, one.result.written) << context;
            EXPECT_EQ(many.result.unchanged, one.result.unchanged) << context;
            EXPECT_EQ(many.result.updatesApplied, one.result.updatesApplied) << context;
            EXPECT_EQ(many.result.interrupted, one.result.interrupted) << context;
            ASSERT_EQ(many.result.incomplete.size(), one.result.incomplete.size()) << context;
            ASSERT_EQ(many.result.skipped.size(), one.result.skipped.size()) << context;
            for (size_t i = 0; i < one.result.skipped.size(); ++i) {
                EXPECT_EQ(many.result.skipped[i].path, one.result.skipped[i].path) << context;
                EXPECT_EQ(many.result.skipped[i].reason, one.result.skipped[i].reason) << context;
            }
        }
        // The batch holds what it is to show: every kind of file, and rows.
        EXPECT_EQ(one.result.updatesApplied, std::vector<std::string>{"TEST0001.001"}) << stopAfter;
        EXPECT_FALSE(one.rows.empty());
        if (stopAfter > files.size()) {
            ASSERT_EQ(one.result.incomplete.size(), 1u);
            EXPECT_EQ(one.result.incomplete[0].reason, "invalid stod argument");
            EXPECT_EQ(one.result.skipped.size(), 2u);
            EXPECT_EQ(one.result.written.size(), 4u);
            EXPECT_FALSE(one.result.interrupted);
        } else {
            EXPECT_TRUE(one.result.interrupted);
            EXPECT_EQ(one.heard.size(), 3u);
        }
    }
}

// A cell of many buoys, more rows than a chart keeps in flight between threads.
std::string ManyBuoysCell(const std::string& name, const std::string& edtn) {
    testing::CellBuilder cell;
    cell.Dsid(name, edtn, "0").Dspm();
    constexpr int32_t kBuoys = 3000;
    for (int32_t i = 0; i < kBuoys; ++i) cell.IsolatedNode(1000 + i, {423500000 + i * 100, -708500000});
    for (int32_t i = 0; i < kBuoys; ++i) {
        cell.Feature({5000 + i, 1, 17, 1, {{4, "2"}, {116, "Buoy " + std::to_string(i)}}, {{110, 1000 + i}}, {}});
    }
    return cell.Bytes();
}

// A database slow to register a chart, beside a caller slow to hear of one: meanwhile the next
// chart's preparation hands over what it may and waits.
class SlowToRegister final : public MemoryDatabase {
public:
    static constexpr std::chrono::milliseconds kPause{300};

protected:
    RegistryEntry RegisterName(const std::string& fileName, const ChartFacts& facts) override {
        std::this_thread::sleep_for(kPause);
        return MemoryDatabase::RegisterName(fileName, facts);
    }
};

// Charts larger than the rows in flight: one older than the database's is let go while its
// preparation waits to hand rows over, and a caller that stops the batch leaves the next one
// waiting so. Either way the batch ends, and as on one thread.
TEST_F(Driver, ChartsLargerThanTheRowsInFlightEndAsOnOneThread) {
    fs::create_directories(dir_ / "many" / "new");
    fs::create_directories(dir_ / "many" / "old");
    testing::WriteWholeCatalogue(dir_ / "many", {{17, "BOYLAT"}, {42, "DEPARE"}},
                                 {{4, "BOYSHP"}, {87, "DRVAL1"}, {116, "OBJNAM"}});
    std::ofstream(dir_ / "many" / "new" / "BIG.000", std::ios::binary) << ManyBuoysCell("BIG.000", "2");
    std::ofstream(dir_ / "many" / "old" / "BIG.000", std::ios::binary) << ManyBuoysCell("BIG.000", "1");
    std::ofstream(dir_ / "many" / "NEXT.000", std::ios::binary) << ManyBuoysCell("NEXT.000", "1");
    const std::string resources = Path("many") + "/";
    const std::vector<std::string> files = {Path("many/old/BIG.000"), Path("A.000"), Path("many/NEXT.000")};
    struct Record {
        std::vector<RecordedLine> lines;
        std::vector<std::string> heard;
        size_t buoys = 0;
        BatchResult result;
    };
    const auto run = [&](int threads) {
        SlowToRegister database;
        RecordingReport held;
        const BatchResult first = processChartsWith(database, held, Path("out.sqlite"), {Path("many/new/BIG.000")},
                                                    resources);
        EXPECT_EQ(first.written.size(), 1u);
        Record record;
        BatchOptions options;
        options.threads = threads;
        options.afterChart = [&](const ChartProgress& progress) {
            record.heard.push_back(progress.path + " " + ChartOutcomeName(progress.outcome) + " " +
                                   std::to_string(progress.rows));
            if (record.heard.size() < 2) return true;
            std::this_thread::sleep_for(SlowToRegister::kPause);
            return false;
        };
        RecordingReport channel;
        record.result = processChartsWith(database, channel, Path("out.sqlite"), files, resources, options);
        record.lines = channel.Lines();
        record.buoys = database.RowsOf("POINT_COMMON_ICON_10").size();
        return record;
    };
    const Record one = run(1);
    EXPECT_EQ(one.result.older, std::vector<std::string>{Path("many/old/BIG.000")});
    EXPECT_EQ(one.result.written, std::vector<std::string>{Path("A.000")});
    EXPECT_TRUE(one.result.interrupted);
    EXPECT_GT(one.buoys, 3000u);  // the held chart's, and A's
    for (const int threads : {2, 3}) {
        const Record many = run(threads);
        EXPECT_EQ(many.lines, one.lines) << threads;
        EXPECT_EQ(many.heard, one.heard) << threads;
        EXPECT_EQ(many.buoys, one.buoys) << threads;
        EXPECT_EQ(many.result.older, one.result.older) << threads;
        EXPECT_EQ(many.result.written, one.result.written) << threads;
        EXPECT_EQ(many.result.interrupted, one.result.interrupted) << threads;
    }
}

// An exception as a chart's first table begins (the project's, a standard one, or one of no kind) ends that
// chart alike on one thread and on several: the same calls of the database, the same lines.
TEST_F(Driver, AnExceptionAsATableBeginsEndsItsChartAlikeOnMoreThreads) {
    using Thrown = RecordingDatabase::Thrown;
    for (const Thrown thrown : {Thrown::kProjectError, Thrown::kStandard, Thrown::kOther}) {
        for (const int threads : {2, 3}) {
            const int kind = static_cast<int>(thrown) * 10 + threads;
            RecordingDatabase single;
            RecordingDatabase many;
            for (RecordingDatabase* database : {&single, &many}) {
                database->throwOnChart = 1;
                database->thrown = thrown;
            }
            BatchOptions options;
            options.threads = threads;
            const std::vector<std::string> files = {Path("A.000"), Path("B.000"), Path("C.000")};
            const BatchResult one = processChartsWith(single, single.channel, Path("out.sqlite"), files, Resources());
            const BatchResult more =
                processChartsWith(many, many.channel, Path("out.sqlite"), files, Resources(), options);
            EXPECT_EQ(many.calls, single.calls) << kind;
            EXPECT_EQ(many.channel.Lines(), single.channel.Lines()) << kind;
            EXPECT_EQ(more.written, one.written) << kind;
            ASSERT_EQ(more.incomplete.size(), 1u) << kind;
            EXPECT_EQ(more.incomplete[0].reason, one.incomplete[0].reason) << kind;
            EXPECT_EQ(many.memory.RowsOf("AREA_DEPARE_10").size(), single.memory.RowsOf("AREA_DEPARE_10").size());
        }
    }
}

// Rows go in behind a unique key index. A table made before, with a plain key index, gets a
// unique one when its rows allow; one whose rows hold a key twice keeps its plain index, says so
// once, and takes the rows of the batch as before: each key's first row only.
TEST_F(Driver, KeysAreUniqueWhereTheRowsAllowAndLookedForWhereNot) {
    const std::string db = Path("keys.sqlite");
    RecordingReport first;
    {
        SpatialiteDatabase database(first);
        processChartsWith(database, first, db, {Path("A.000")}, Resources());
    }
    {
        // As a batch made before the unique keys would have left them, one table with a key twice.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> connection(raw, sqlite3_close);
        EXPECT_EQ(FirstText(raw, "SELECT sql FROM sqlite_master WHERE name = 'AREA_LNDARE_10_KEY'"),
                  "CREATE UNIQUE INDEX \"AREA_LNDARE_10_KEY\" ON \"AREA_LNDARE_10\" (CHARTID, RCID)");
        for (const char* table : {"AREA_DEPARE_10", "AREA_LNDARE_10"}) {
            const std::string name(table);
            ExecuteChecked(raw, "DROP INDEX \"" + name + "_KEY\"; CREATE INDEX \"" + name + "_KEY\" ON \"" + name +
                                    "\" (CHARTID, RCID)", name);
        }
        // Without SpatiaLite's functions, which its triggers call: the copy gets no index entry.
        sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        ExecuteChecked(raw, "INSERT INTO AREA_DEPARE_10 (CHARTID, RCID, OBJL, DRVAL1, DRVAL2) "
                            "SELECT CHARTID, RCID, OBJL, DRVAL1, DRVAL2 FROM AREA_DEPARE_10", "AREA_DEPARE_10");
    }
    RecordingReport second;
    {
        SpatialiteDatabase database(second);
        processChartsWith(database, second, db, {Path("A.000"), Path("B.000"), Path("C.000")}, Resources());
    }
    const std::vector<std::string> lines = StandardOutputLines(second);
    EXPECT_EQ(CountOf(lines, "[INFO] Table AREA_DEPARE_10 holds rows of the same key (CHARTID, RCID) from an "
                             "earlier batch: its rows go in after a look for their key"),
              1u);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> connection(raw, sqlite3_close);
    EXPECT_EQ(FirstText(raw, "SELECT sql FROM sqlite_master WHERE name = 'AREA_DEPARE_10_KEY'"),
              "CREATE INDEX \"AREA_DEPARE_10_KEY\" ON \"AREA_DEPARE_10\" (CHARTID, RCID)");
    EXPECT_EQ(FirstText(raw, "SELECT sql FROM sqlite_master WHERE name = 'AREA_LNDARE_10_KEY'"),
              "CREATE UNIQUE INDEX \"AREA_LNDARE_10_KEY\" ON \"AREA_LNDARE_10\" (CHARTID, RCID)");
    // A's two rows of before stay, and B and C add one each; nothing of A is added again.
    EXPECT_EQ(FirstText(raw, "SELECT group_concat(CHARTID, ',') FROM "
                             "(SELECT CHARTID FROM AREA_DEPARE_10 ORDER BY PK_UID)"),
              "1,1,2,3");
    EXPECT_EQ(FirstText(raw, "SELECT count(*) FROM idx_AREA_DEPARE_10_Geometry"), "3");
    EXPECT_EQ(FirstText(raw, "SELECT count(*) FROM AREA_COMMON_A_10 GROUP BY CHARTID HAVING count(*) > 1"), "");
}

// SpatiaLite's set-up gives a connection a busy timeout of its own (5 s); ours must be the one that holds.
TEST(Database, WaitsForAnotherWritersChartAsLongAsTold) {
    const testing::TempDir folder("qorvel-busy");
    const std::string path = (folder.Path() / "busy.sqlite").string();
    for (const int wait : {kBusyTimeoutMilliseconds, 250}) {
        RecordingReport quiet;
        SpatialiteDatabase database(quiet);
        if (wait != kBusyTimeoutMilliseconds) database.WaitForLocksAtMost(wait);
        database.Open(path);
        Statement timeout(database.db, "PRAGMA busy_timeout");
        ASSERT_TRUE(timeout.StepRow());
        EXPECT_EQ(timeout.ColumnInt(0), wait);
        timeout = Statement();
        database.Close();
    }
}

TEST(Database, FreshSpatialiteDatabaseIsUnbound) {
    SpatialiteDatabase database;
    EXPECT_EQ(database.ChartUid(), -1);
    EXPECT_TRUE(database.ChartUidText().empty());
    EXPECT_EQ(database.db, nullptr);
}

}  // namespace
}  // namespace qorvel
