#include "common/Report.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>

namespace qorvel {

namespace {

std::string FormatArguments(const char* format, va_list args) {
    va_list measuring;
    va_copy(measuring, args);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length <= 0) return std::string();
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

void ConsoleReport::Say(const std::string& text) {
    // Written as bytes, every one that printf would have written.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void ConsoleReport::LoaderLine(const std::string& line) { std::cerr << line << std::endl; }

void ConsoleReport::ReaderReport(CPLErr reportClass, int number, const std::string& text) {
    CPLError(reportClass, static_cast<CPLErrorNum>(number), "%s", text.c_str());
}

void ConsoleReport::ReaderDebug(const std::string& text) { CPLDebug("ISO8211", "%s", text.c_str()); }

void RecordingReport::Say(const std::string& text) { lines_.push_back({ReportStream::StandardOutput, text}); }

void RecordingReport::LoaderLine(const std::string& line) { lines_.push_back({ReportStream::StandardError, line}); }

void RecordingReport::ReaderReport(CPLErr reportClass, int number, const std::string& text) {
    lines_.push_back({ReportStream::ReaderReport, text, reportClass, number});
}

void RecordingReport::ReaderDebug(const std::string& text) { lines_.push_back({ReportStream::ReaderDebug, text}); }

std::vector<std::string> RecordingReport::TextsOf(ReportStream stream) const {
    std::vector<std::string> texts;
    for (const RecordedLine& line : lines_) {
        if (line.stream == stream) texts.push_back(line.text);
    }
    return texts;
}

}  // namespace qorvel
