#include "module/ProcessCharts.h"
#include "store/DBHandler_Spatialite.h"

#include "CatalogueFiles.h"
#include "CellBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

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

// Constructed before the handler that reports on it.
struct OwnChannel {
    RecordingReport channel;
};

// A handler that records every operation and can be told to throw in one writer; it and the
// batch run through it report on its own recording channel.
class RecordingHandler : public OwnChannel, public DBHandler_Spatialite {
public:
    RecordingHandler() : DBHandler_Spatialite(OwnChannel::channel) {}

    std::vector<std::string> calls;
    int throwOnChart = -1;  // 0-based count of BindChart calls
    bool throwStandard = true;
    bool throwOnOpen = false;

    void OpenDatabase(const std::string& path) override {
        calls.push_back("OpenDatabase");
        if (throwOnOpen) throw std::runtime_error("cannot open");
        DBHandler_Spatialite::OpenDatabase(path);
    }
    void BeginChart() override {
        calls.push_back("BeginChart");
        DBHandler_Spatialite::BeginChart();
    }
    bool CommitChart() override {
        calls.push_back("CommitChart");
        return DBHandler_Spatialite::CommitChart();
    }
    void RollBackChart() override {
        calls.push_back("RollBackChart");
        DBHandler_Spatialite::RollBackChart();
    }
    void BindChart(Chart& c) override {
        calls.push_back("BindChart");
        ++bound_;
        DBHandler_Spatialite::BindChart(c);
    }
    void InitChartLevelTables() override { calls.push_back("InitChartLevelTables"); }
    void ProcessAreaCommonA() override {
        calls.push_back("ProcessAreaCommonA");
        if (bound_ - 1 == throwOnChart) {
            if (throwStandard) throw std::invalid_argument("invalid stod argument");
            throw 42;
        }
    }
    void ProcessAreaCommonL() override { calls.push_back("ProcessAreaCommonL"); }
    void ProcessAreaCommonM() override { calls.push_back("ProcessAreaCommonM"); }
    void ProcessAreaDEPARE() override { calls.push_back("ProcessAreaDEPARE"); }
    void ProcessAreaLNDARE() override { calls.push_back("ProcessAreaLNDARE"); }
    void ProcessAreaDEPARETiled() override { calls.push_back("ProcessAreaDEPARETiled"); }
    void ProcessAreaLNDARETiled() override { calls.push_back("ProcessAreaLNDARETiled"); }
    void ProcessAreaDRGARE() override { calls.push_back("ProcessAreaDRGARE"); }
    void ProcessAreaOBSTRN() override { calls.push_back("ProcessAreaOBSTRN"); }
    void ProcessLineCommonML() override { calls.push_back("ProcessLineCommonML"); }
    void ProcessPointCommonIcon() override { calls.push_back("ProcessPointCommonIcon"); }
    void ProcessPointSOUNDG() override { calls.push_back("ProcessPointSOUNDG"); }
    void CloseDatabase() override {
        calls.push_back("CloseDatabase");
        DBHandler_Spatialite::CloseDatabase();
    }

private:
    int bound_ = 0;
};

class Driver : public ::testing::Test {
protected:
    Driver() {
        char pattern[] = "/tmp/qorvel-driver-XXXXXX";
        dir_ = mkdtemp(pattern);
        fs::create_directory(dir_ / "res");
        testing::WriteWholeCatalogue(dir_ / "res", {{42, "DEPARE"}}, {{87, "DRVAL1"}});
        for (const char* name : {"A.000", "B.000", "C.000"}) {
            std::ofstream(dir_ / name, std::ios::binary) << testing::SampleCellBytes();
        }
    }
    ~Driver() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::string Resources() const { return Path("res") + "/"; }

    // The lines the batch said on standard output.
    std::vector<std::string> Run(RecordingHandler& handler, const std::vector<std::string>& files) {
        processChartsWith(handler, handler.channel, Path("out.sqlite"), files, Resources());
        return StandardOutputLines(handler.channel);
    }

    fs::path dir_;
};

size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST_F(Driver, CallsTheHandlerInItsFixedOrder) {
    RecordingHandler handler;
    Run(handler, {Path("A.000")});
    EXPECT_EQ(handler.calls,
              (std::vector<std::string>{"OpenDatabase", "BeginChart", "BindChart", "InitChartLevelTables",
                                        "ProcessAreaCommonA", "ProcessAreaCommonL", "ProcessAreaCommonM",
                                        "ProcessAreaDEPARE", "ProcessAreaLNDARE", "ProcessAreaDRGARE",
                                        "ProcessAreaOBSTRN", "ProcessLineCommonML", "ProcessPointCommonIcon",
                                        "ProcessPointSOUNDG", "CommitChart", "CloseDatabase"}));
}

TEST_F(Driver, TheResultTellsWhatBecameOfEachFile) {
    RecordingHandler handler;
    handler.throwOnChart = 1;
    const BatchResult result = processChartsWith(handler, handler.channel, Path("out.sqlite"),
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
    EXPECT_EQ(CountOf(handler.calls, "CommitChart"), 2u);

    RecordingHandler stopping;
    const BatchResult stopped = processChartsWith(stopping, stopping.channel, Path("out.sqlite"), {Path("A.000")}, "");
    EXPECT_EQ(stopped.stopped, "resource folder does not exist: ");
    EXPECT_TRUE(stopped.written.empty());
}

TEST_F(Driver, AnExceptionInAWriterEndsOnlyItsFile) {
    for (const bool standard : {true, false}) {
        RecordingHandler handler;
        handler.throwOnChart = 1;
        handler.throwStandard = standard;
        const std::vector<std::string> lines = Run(handler, {Path("A.000"), Path("B.000"), Path("C.000")});
        const std::string guardLine = standard
                                          ? "[EXCEPTION] std::exception caught: invalid stod argument"
                                          : "[EXCEPTION] Unknown exception caught while processing file: " + Path("B.000");
        EXPECT_EQ(CountOf(lines, guardLine), 1u) << standard;
        EXPECT_EQ(CountOf(lines, "[DEBUG] Loading chart file (3/3): " + Path("C.000")), 1u);
        EXPECT_EQ(CountOf(lines, "[DEBUG] Processing point SOUNDG..."), 2u);
        EXPECT_EQ(lines.back(), "[DEBUG] Closing database...");
        EXPECT_EQ(CountOf(handler.calls, "BindChart"), 3u);
        EXPECT_EQ(handler.calls.back(), "CloseDatabase");
    }
}

TEST_F(Driver, AnExceptionOutsideTheFileGuardEndsTheRun) {
    RecordingHandler handler;
    handler.throwOnOpen = true;
    const std::vector<std::string> lines = Run(handler, {Path("A.000")});
    EXPECT_EQ(lines, (std::vector<std::string>{"[EXCEPTION] std::exception caught in processCharts: cannot open"}));
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"OpenDatabase"}));
}

TEST_F(Driver, ProgressCountsSkipUnreadableFiles) {
    RecordingHandler handler;
    const std::vector<std::string> lines = Run(handler, {Path("A.000"), Path("missing.000"), Path("C.000")});
    EXPECT_EQ(CountOf(lines, "[DEBUG] Loading chart file (1/3): " + Path("A.000")), 1u);
    EXPECT_EQ(CountOf(lines, "[ERROR] Chart file does not exist: " + Path("missing.000")), 1u);
    EXPECT_EQ(CountOf(lines, "[DEBUG] Loading chart file (3/3): " + Path("C.000")), 1u);
    EXPECT_EQ(CountOf(handler.calls, "BindChart"), 2u);
}

TEST_F(Driver, ACatalogueFaultStopsTheBatchBeforeAnyChart) {
    std::ofstream(dir_ / "res" / "s57attributes.csv", std::ios::trunc).flush();
    RecordingHandler handler;
    const std::vector<std::string> lines = Run(handler, {Path("A.000"), Path("B.000")});
    EXPECT_EQ(lines.back(), "[ERROR] Catalogue file " + Path("res") + "/s57attributes.csv: empty");
    EXPECT_EQ(CountOf(lines, "[DEBUG] LoadCodeNameSystem..."), 0u);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"OpenDatabase", "CloseDatabase"}));
}

TEST_F(Driver, AMissingResourceFolderStopsTheBatchAndClosesTheDatabase) {
    RecordingHandler handler;
    processChartsWith(handler, handler.channel, Path("out.sqlite"), {Path("A.000")}, Path("no-such-folder"));
    const std::vector<std::string> lines = StandardOutputLines(handler.channel);
    EXPECT_EQ(lines.back(), "[ERROR] resourceFolder does not exist: " + Path("no-such-folder"));
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"OpenDatabase", "CloseDatabase"}));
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
        RecordingHandler handler;
        const std::vector<std::string> lines = Run(handler, {Path(c.name), Path("A.000")});
        const auto errors = std::count_if(lines.begin(), lines.end(),
                                          [](const std::string& line) { return line.rfind("[ERROR]", 0) == 0; });
        EXPECT_EQ(errors, 1) << c.name;
        EXPECT_EQ(CountOf(lines, c.line + Path(c.name)), 1u) << c.name;
        EXPECT_EQ(CountOf(lines, "[DEBUG] Loading chart file (1/2): " + Path(c.name)), c.loaded ? 1u : 0u) << c.name;
        EXPECT_EQ(CountOf(lines, "[DEBUG] Processing point SOUNDG..."), 1u) << c.name;
        EXPECT_EQ(CountOf(handler.calls, "BindChart"), 1u) << c.name;
        EXPECT_EQ(handler.calls.back(), "CloseDatabase") << c.name;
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

// The lines of one chart's writers, from binding to the last writer.
std::vector<RecordedLine> WriterLines(const std::vector<std::string>& between) {
    std::vector<RecordedLine> lines = {Out("[DEBUG] Binding chart loader to DB...\n"),
                                       Out("[DEBUG] Preparing chart tables...\n")};
    const char* steps[] = {"area common a", "area common l", "area common m", "area customize",
                           "line common ML", "point common icon", "point SOUNDG"};
    for (const char* step : steps) lines.push_back(Out(std::string("[DEBUG] Processing ") + step + "...\n"));
    for (const std::string& line : between) lines.insert(lines.end() - 1, Out(line));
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
    DBHandler_Spatialite handler(channel);
    processChartsWith(handler, channel, Path("out.sqlite"), {Path("BROKEN.000"), Path("PICTURE.000")}, Resources());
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
    // A catalogue of its own: the handler writes the fixture's when it opens the database.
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
        DBHandler_Spatialite handler(channel);
        processChartsWith(handler, channel, Path(std::string("out-") + c.what + ".sqlite"), {Path("LIGHT.000")},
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

TEST_F(Driver, CustomizeRunsTheFourAreaWritersThroughTheInterface) {
    RecordingHandler handler;
    DBH_Base& base = handler;
    base.ProcessAreaCustomize();
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"ProcessAreaDEPARE", "ProcessAreaLNDARE", "ProcessAreaDRGARE",
                                                       "ProcessAreaOBSTRN"}));
}

TEST(Handler, FreshHandlerIsUnbound) {
    DBHandler_Spatialite handler;
    EXPECT_EQ(handler.chartUid, -1);
    EXPECT_TRUE(handler.chartUidText.empty());
    EXPECT_FALSE(handler.tablesCreated);
    EXPECT_EQ(handler.chart, nullptr);
    EXPECT_EQ(handler.db, nullptr);
}

}  // namespace
}  // namespace qorvel
