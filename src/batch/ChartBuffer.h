// What a second thread prepares of the next chart while the first writes the current one: the
// lines said on the way, each kept where it belongs, and every writer's rows. The database and
// the batch's channel stay with the thread that writes; it says the kept lines and inserts the
// kept rows in the order a single thread would have said and inserted them.
#pragma once

#include "common/Report.h"
#include "tables/TableSink.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorvel {

// A channel that keeps its lines in phases: the chart's load first, then one phase per writer,
// so that each phase can be said again where its work lands. Once the preparing thread is done,
// PassTo sends whatever comes later straight to the batch's channel.
class PhasedRecording final : public ReportChannel {
public:
    PhasedRecording() : phases_(1) {}

    // Lines from now on belong to a new phase.
    void BeginPhase() { phases_.emplace_back(); }
    size_t Phases() const { return phases_.size(); }
    const std::vector<RecordedLine>& LinesOf(size_t phase) const { return phases_.at(phase).Lines(); }
    // The lines of the current phase so far.
    size_t LinesSoFar() const { return phases_.back().Lines().size(); }
    // Every line from now on goes to the channel, none is kept.
    void PassTo(ReportChannel& channel) { passTo_ = &channel; }

private:
    void SayValid(const std::string& text) override;
    void LoaderLineValid(const std::string& line) override;
    void ReaderReportValid(CPLErr reportClass, int number, const std::string& text) override;
    void ReaderDebugValid(const std::string& text) override;
    ReportChannel& Target() { return passTo_ != nullptr ? *passTo_ : phases_.back(); }

    std::vector<RecordingReport> phases_;
    ReportChannel* passTo_ = nullptr;
};

// Says the recorded lines [from, to) on the channel as they were first said: standard output,
// loader lines, and the reader's reports and debug notes as the channel reports them.
void ReplayLines(const std::vector<RecordedLine>& lines, size_t from, size_t to, ReportChannel& channel);

// One writer's table as the preparing thread filled it.
struct BufferedTable {
    const TableDescription* table = nullptr;
    int32_t level = 0;
    std::vector<Row> rows;
    // How many lines of the writer's phase were said before each row went in.
    std::vector<size_t> linesBefore;
    bool finished = false;
};

// A table sink that only keeps the rows handed to it, table by table, each row with the count of
// lines said before it; it never refuses a row. The rows carry a chart number to come: the
// writing thread sets their CHARTID once the chart is registered.
class RowBuffer final : public TableSink {
public:
    explicit RowBuffer(const PhasedRecording& lines) : lines_(lines) {}

    void BeginTable(const TableDescription& table, int32_t level) override;
    void InsertRow(Row row) override;
    void FinishTable() noexcept override;
    void AbandonTable() noexcept override;

    std::vector<BufferedTable>& Tables() { return tables_; }

private:
    const PhasedRecording& lines_;
    std::vector<BufferedTable> tables_;
};

// Inserts the kept rows of the table into the database, each with the chart's number as its
// CHARTID and after the writer's lines said before it (lines = its phase), then the lines said
// after the last row, and keeps the table. A row the database refuses throws as a writer's
// insert would, with the lines after it unsaid. Returns the rows handed to the database.
size_t WriteBufferedTable(TableSink& database, ReportChannel& channel, BufferedTable& buffered,
                          const std::vector<RecordedLine>& lines, int32_t chartUid);

}  // namespace qorvel
