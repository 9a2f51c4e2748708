/*
 * Carries each line of the batch from the caller to the console, a log file or a list in memory.
 * The public methods of ReportChannel first make the text valid UTF-8 through WithValidText and
 * then call the private virtual method of the same kind, so a channel class never has to check its
 * input. LogFileReport also gathers notices next to what it writes, and they pile up until
 * TakeNotices is called. FormatText and the free function Say add printf-style formatting on top.
 */
#include "common/Report.h"

#include "common/Error.h"
#include "common/Utf8.h"

#include <cstdarg>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace qorvel {

namespace {

std::string FormatArguments(const char* format, va_list args) {
    va_list measuring;
    // vsnprintf uses up the argument list it is given, so the measuring pass works on a copy and
    // the writing pass on the original.
    va_copy(measuring, args);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // A negative length means the formatting failed; it gives an empty text, just as an empty
    // result does.
    if (length <= 0) return std::string();
    // vsnprintf also writes a closing zero, so "abc" needs 4 characters; the resize below cuts the
    // text back to 3.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

}  // namespace

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatArguments(format, args);
    va_end(args);
    return text;
}

void Say(ReportChannel& channel, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatArguments(format, args);
    va_end(args);
    channel.Say(text);
}

namespace {

// Hands the text on as it is when it is valid UTF-8 already, as almost every line is, else escaped.
template <class Put>
void WithValidText(const std::string& text, Put put) {
    if (IsValidUtf8(text)) {
        put(text);
    } else {
        put(EscapedUtf8(text));
    }
}

}  // namespace

void ReportChannel::Say(const std::string& text) {
    WithValidText(text, [this](const std::string& valid) { SayValid(valid); });
}

void ReportChannel::LoaderLine(const std::string& line) {
    WithValidText(line, [this](const std::string& valid) { LoaderLineValid(valid); });
}

void ReportChannel::ReaderReport(CPLErr reportClass, int number, const std::string& text) {
    WithValidText(text, [&](const std::string& valid) { ReaderReportValid(reportClass, number, valid); });
}

void ReportChannel::ReaderDebug(const std::string& text) {
    WithValidText(text, [this](const std::string& valid) { ReaderDebugValid(valid); });
}

void ConsoleReport::SayValid(const std::string& text) {
    // Written as bytes, every one that printf would have written.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void ConsoleReport::LoaderLineValid(const std::string& line) { std::cerr << line << std::endl; }

void ConsoleReport::ReaderReportValid(CPLErr reportClass, int number, const std::string& text) {
    // The text goes in as an argument, not as the format, so a '%' in it is printed as it stands.
    CPLError(reportClass, static_cast<CPLErrorNum>(number), "%s", text.c_str());
}

void ConsoleReport::ReaderDebugValid(const std::string& text) { CPLDebug("ISO8211", "%s", text.c_str()); }

// unique_ptr does not call its deleter on a null pointer, so fclose is not run when the open
// fails.
LogFileReport::LogFileReport(const std::string& path) : file_(std::fopen(path.c_str(), "a"), &std::fclose) {
    if (!file_) throw Error("cannot open the log file " + path + ": " + std::strerror(errno));
}

void LogFileReport::Write(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), file_.get());
    // Say lines bring their own '\n' while loader lines come without one; either way one line end
    // is written.
    if (line.empty() || line.back() != '\n') std::fputc('\n', file_.get());
    // Flushed line by line, so that the log tells what happened up to a crash.
    std::fflush(file_.get());
}

namespace {

// A line that tells how the batch goes, not what became of a chart: its "[DEBUG]" notes and the
// database's set-up lines.
bool IsProgressNote(const std::string& text) {
    for (const char* start : {"[DEBUG]", "SQLite version: ", "SpatiaLite version: ", "PostgreSQL server version: ",
                              "PostGIS version: ", "init chart level tables: "}) {
        // rfind with position 0 matches only at the start, so a line with "[DEBUG]" further in
        // still becomes a notice.
        if (text.rfind(start, 0) == 0) return true;
    }
    return false;
}

}  // namespace

void LogFileReport::SayValid(const std::string& text) {
    Write(text);
    if (!IsProgressNote(text)) Notice(text);
}

void LogFileReport::LoaderLineValid(const std::string& line) {
    Write(line);
    Notice(line);
}

void LogFileReport::ReaderReportValid(CPLErr reportClass, int number, const std::string& text) {
    // Every class but CE_Warning is labelled ERROR: a CE_Failure with number 3 and text "bad"
    // gives "ERROR 3: bad".
    const std::string line =
        FormatText("%s %d: %s", reportClass == CE_Warning ? "Warning" : "ERROR", number, text.c_str());
    Write(line);
    Notice(line);
}

void LogFileReport::ReaderDebugValid(const std::string& text) { Write("ISO8211: " + text); }

// Takes its own copy to trim, as the log has the line already. A text made only of line ends
// reaches the file but leaves no notice.
void LogFileReport::Notice(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) notices_.push_back(std::move(text));
}

std::vector<std::string> LogFileReport::TakeNotices() {
    std::vector<std::string> taken;
    // The swap empties notices_ in the same step, so no notice is handed out twice.
    taken.swap(notices_);
    return taken;
}

// The text is kept as said, '\n' included, and the class and number keep their defaults, which
// matters when recorded lines are compared.
void RecordingReport::SayValid(const std::string& text) { lines_.push_back({ReportStream::StandardOutput, text}); }

void RecordingReport::LoaderLineValid(const std::string& line) {
    lines_.push_back({ReportStream::StandardError, line});
}

void RecordingReport::ReaderReportValid(CPLErr reportClass, int number, const std::string& text) {
    lines_.push_back({ReportStream::ReaderReport, text, reportClass, number});
}

void RecordingReport::ReaderDebugValid(const std::string& text) { lines_.push_back({ReportStream::ReaderDebug, text}); }

std::vector<std::string> RecordingReport::TextsOf(ReportStream stream) const {
    std::vector<std::string> texts;
    for (const RecordedLine& line : lines_) {
        if (line.stream == stream) texts.push_back(line.text);
    }
    return texts;
}

}  // namespace qorvel
