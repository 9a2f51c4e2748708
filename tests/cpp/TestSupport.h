// Test helpers: in-memory files, temporary folders, captured GDAL reports and captured standard streams.
#pragma once

#include <cpl_error.h>
#include <cpl_vsi.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace qorvel::testing {

// A file under GDAL's /vsimem/ holding the given bytes, removed when the object dies.
class MemFile {
public:
    MemFile(const std::string& name, const std::string& bytes) : path_("/vsimem/" + name) {
        VSILFILE* file = VSIFOpenL(path_.c_str(), "wb");
        VSIFWriteL(bytes.data(), 1, bytes.size(), file);
        VSIFCloseL(file);
    }
    ~MemFile() { VSIUnlink(path_.c_str()); }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Report {
    CPLErr errorClass;
    int number;
    std::string message;
};

// Collects every CPLError report made while it lives, instead of printing them.
class ReportCollector {
public:
    ReportCollector() { CPLPushErrorHandlerEx(&ReportCollector::Handle, this); }
    ~ReportCollector() { CPLPopErrorHandler(); }
    ReportCollector(const ReportCollector&) = delete;
    ReportCollector& operator=(const ReportCollector&) = delete;

    const std::vector<Report>& reports() const { return reports_; }
    bool Has(int number, const std::string& message) const {
        for (const Report& r : reports_) {
            if (r.number == number && r.message == message) return true;
        }
        return false;
    }
    std::string All() const {
        std::string text;
        for (const Report& r : reports_) text += std::to_string(r.number) + ": " + r.message + "\n";
        return text;
    }

private:
    static void CPL_STDCALL Handle(CPLErr errorClass, CPLErrorNum number, const char* message) {
        auto* self = static_cast<ReportCollector*>(CPLGetErrorHandlerUserData());
        if (errorClass == CE_Debug) return;
        self->reports_.push_back({errorClass, number, message});
    }
    std::vector<Report> reports_;
};

// Captures what is written to std::cerr while it lives.
class CerrCapture {
public:
    CerrCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(previous_); }
    CerrCapture(const CerrCapture&) = delete;
    CerrCapture& operator=(const CerrCapture&) = delete;
    std::string text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

// A fresh folder of its own in the system's temporary folder, named after the prefix, made on
// construction and removed with everything in it on destruction: a test that stops at a failed
// assertion leaves no folder behind.
class TempDir {
public:
    explicit TempDir(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;  // a destructor must not throw; what cannot be removed stays
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Captures the process's standard output (printf included) while it lives.
class StdoutCapture {
public:
    StdoutCapture() {
        std::fflush(stdout);
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            throw std::runtime_error("cannot capture standard output in " + path_ + ": " + std::strerror(errno));
        }
        saved_ = dup(fileno(stdout));
        dup2(fd, fileno(stdout));
        close(fd);
    }
    ~StdoutCapture() { Restore(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string text() {
        Restore();
        std::ifstream in(path_);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, fileno(stdout));
        close(saved_);
        saved_ = -1;
    }
    TempDir folder_{"qorvel-stdout"};
    const std::string path_ = (folder_.Path() / "stdout").string();
    int saved_ = -1;
};

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace qorvel::testing
