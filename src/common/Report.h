// The one channel through which a batch tells what it does: the driver owns it and hands a
// reference to every part that has something to say.
#pragma once

#include <cpl_error.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qorvel {

// Where a line goes. The reader's reports and debug notes go to GDAL's error facility, which
// prints them (or hands them to a caller's handler) as it sees fit.
enum class ReportStream { StandardOutput, StandardError, ReaderReport, ReaderDebug };

class ReportChannel {
public:
    virtual ~ReportChannel() = default;

    // Every text is made valid UTF-8 here, once for every channel (\xNN for a byte that is not):
    // a line may quote a cell's bytes or a file name, which may be anything, and what reads the
    // lines (Python, a log reader, a terminal) takes only UTF-8.

    // A line of the driver or the store, its '\n' included: standard output, flushed at once
    // so that it keeps its place among the loader's lines on standard error.
    void Say(const std::string& text);
    // A loader line, without its end: standard error, one line each.
    void LoaderLine(const std::string& line);
    // A report of the ISO 8211 reader: class (failure or warning), error number and text.
    void ReaderReport(CPLErr reportClass, int number, const std::string& text);
    // A debug note of the ISO 8211 reader, shown only when GDAL's debug output is on.
    void ReaderDebug(const std::string& text);

private:
    // What a channel does with each kind of line; the text is valid UTF-8.
    virtual void SayValid(const std::string& text) = 0;
    virtual void LoaderLineValid(const std::string& line) = 0;
    virtual void ReaderReportValid(CPLErr reportClass, int number, const std::string& text) = 0;
    virtual void ReaderDebugValid(const std::string& text) = 0;
};

// The console: printf-style lines on standard output, loader lines on std::cerr, the reader's
// reports through CPLError and CPLDebug, each on the stream a reader of the output looks to.
class ConsoleReport final : public ReportChannel {
private:
    void SayValid(const std::string& text) override;
    void LoaderLineValid(const std::string& line) override;
    void ReaderReportValid(CPLErr reportClass, int number, const std::string& text) override;
    void ReaderDebugValid(const std::string& text) override;
};

// Every line into a log file, as the console would show it. The lines a user must see (all but
// "[DEBUG]" notes, the database's set-up lines and the reader's debug notes) are also kept as
// notices, which the caller takes after each chart and shows as it sees fit (above a progress
// bar, say).
class LogFileReport final : public ReportChannel {
public:
    // Opens the log file to append to, created where missing; throws Error naming
    // it when it cannot.
    explicit LogFileReport(const std::string& path);

    // The notices said since the last call, each without its line end.
    std::vector<std::string> TakeNotices();

private:
    void SayValid(const std::string& text) override;
    void LoaderLineValid(const std::string& line) override;
    void ReaderReportValid(CPLErr reportClass, int number, const std::string& text) override;
    void ReaderDebugValid(const std::string& text) override;
    void Write(const std::string& line);
    void Notice(std::string text);

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::vector<std::string> notices_;
};

// One line as a recording channel keeps it.
struct RecordedLine {
    ReportStream stream;
    std::string text;
    CPLErr reportClass = CE_None;  // reader reports only
    int number = 0;                // reader reports only

    bool operator==(const RecordedLine& other) const {
        return stream == other.stream && text == other.text && reportClass == other.reportClass &&
               number == other.number;
    }
};

// Keeps every line with its stream, in the order they came; prints nothing.
class RecordingReport final : public ReportChannel {
public:
    const std::vector<RecordedLine>& Lines() const { return lines_; }
    // The texts that went to one stream, in order.
    std::vector<std::string> TextsOf(ReportStream stream) const;

private:
    void SayValid(const std::string& text) override;
    void LoaderLineValid(const std::string& line) override;
    void ReaderReportValid(CPLErr reportClass, int number, const std::string& text) override;
    void ReaderDebugValid(const std::string& text) override;
    std::vector<RecordedLine> lines_;
};

// A part's way to the channel: the batch's, or a console of its own when the part stands
// alone (a tool, a test). Copies of a part that uses its own console use their own in turn.
class ReportLink {
public:
    ReportLink() : target_(&console_) {}
    explicit ReportLink(ReportChannel& channel) : target_(&channel) {}
    ReportLink(const ReportLink& other) : target_(other.OwnsConsole() ? &console_ : other.target_) {}
    ReportLink& operator=(const ReportLink& other) {
        target_ = other.OwnsConsole() ? &console_ : other.target_;
        return *this;
    }

    ReportChannel& operator*() const { return *target_; }
    ReportChannel* operator->() const { return target_; }

private:
    bool OwnsConsole() const { return target_ == &console_; }

    ConsoleReport console_;
    ReportChannel* target_;
};

// The text of a printf-style format and its arguments.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Says a printf-style line on the channel's standard output.
void Say(ReportChannel& channel, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Builds one line from stream insertions, formatted as std::cerr would format them.
class LineText {
public:
    template <class T>
    LineText& operator<<(const T& value) {
        text_ << value;
        return *this;
    }
    std::string str() const { return text_.str(); }

private:
    std::ostringstream text_;
};

}  // namespace qorvel
