#include "batch/ChartBuffer.h"

#include <stdexcept>

namespace qorvel {

void PhasedRecording::SayValid(const std::string& text) { Target().Say(text); }

void PhasedRecording::LoaderLineValid(const std::string& line) { Target().LoaderLine(line); }

void PhasedRecording::ReaderReportValid(CPLErr reportClass, int number, const std::string& text) {
    Target().ReaderReport(reportClass, number, text);
}

void PhasedRecording::ReaderDebugValid(const std::string& text) { Target().ReaderDebug(text); }

void ReplayLines(const std::vector<RecordedLine>& lines, size_t from, size_t to, ReportChannel& channel) {
    for (size_t i = from; i < to && i < lines.size(); ++i) {
        const RecordedLine& line = lines[i];
        switch (line.stream) {
            case ReportStream::StandardOutput: channel.Say(line.text); break;
            case ReportStream::StandardError: channel.LoaderLine(line.text); break;
            case ReportStream::ReaderReport: channel.ReaderReport(line.reportClass, line.number, line.text); break;
            case ReportStream::ReaderDebug: channel.ReaderDebug(line.text); break;
        }
    }
}

void RowBuffer::BeginTable(const TableDescription& table, int32_t level) {
    BufferedTable buffered;
    buffered.table = &table;
    buffered.level = level;
    tables_.push_back(std::move(buffered));
}

void RowBuffer::InsertRow(Row row) {
    if (tables_.empty()) throw std::logic_error("a row came to the row buffer with no table begun");
    BufferedTable& table = tables_.back();
    table.linesBefore.push_back(lines_.LinesSoFar());
    table.rows.push_back(std::move(row));
}

void RowBuffer::FinishTable() noexcept {
    if (!tables_.empty()) tables_.back().finished = true;
}

void RowBuffer::AbandonTable() noexcept {
    // A writer abandons its table only on a store error, which the buffer never throws; an
    // abandoned table keeps no rows, here as in a database.
    if (!tables_.empty()) tables_.back().rows.clear();
}

namespace {

// Where the column stands among the table's written columns; a table that writes none is a caller's mistake.
size_t WrittenColumn(const TableDescription& table, const char* name) {
    const std::optional<size_t> position = WrittenPosition(table, name);
    if (!position) throw std::invalid_argument(std::string("the table ") + table.prefix + " writes no column " + name);
    return *position;
}

}  // namespace

size_t WriteBufferedTable(TableSink& database, ReportChannel& channel, BufferedTable& buffered,
                          const std::vector<RecordedLine>& lines, int32_t chartUid) {
    const size_t chartId = WrittenColumn(*buffered.table, "CHARTID");
    TableInProgress table(database, *buffered.table, buffered.level);
    size_t said = 0;
    for (size_t i = 0; i < buffered.rows.size(); ++i) {
        ReplayLines(lines, said, buffered.linesBefore[i], channel);
        said = buffered.linesBefore[i];
        Row& row = buffered.rows[i];
        if (chartId < row.values.size()) row.values[chartId] = int64_t{chartUid};
        table.Insert(std::move(row));
    }
    ReplayLines(lines, said, lines.size(), channel);
    if (buffered.finished) table.Finish();
    return table.Inserted();
}

}  // namespace qorvel
