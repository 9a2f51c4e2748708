/*
 * Creates a uniquely named file beside a target, reads and writes it at explicit offsets, and
 * either renames it over the target or deletes it. RenameOver sets kept_ as its last step, and the
 * destructor removes the file unless that happened.
 */
#include "tilearchive/TemporaryFile.h"

#include "mvt/TileError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qorvel {

namespace {

std::string Reason() { return std::strerror(errno); }

}  // namespace

TemporaryFile::TemporaryFile(const std::string& target) {
    // mkstemp writes the unique ending into the buffer it is given, so it needs a writable,
    // null-terminated copy, and path_ is taken only afterwards.
    std::vector<char> pattern(target.begin(), target.end());
    const std::string ending = ".tmp-XXXXXX";
    pattern.insert(pattern.end(), ending.begin(), ending.end());
    pattern.push_back('\0');
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) throw TileError("cannot make a temporary file beside " + target + ": " + Reason());
    path_ = pattern.data();
}

TemporaryFile::~TemporaryFile() {
    Close();
    if (!kept_) std::remove(path_.c_str());
}

void TemporaryFile::Close() {
    // Resetting fd_ makes a second call harmless, as when the destructor follows RenameOver.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TemporaryFile::WriteAt(uint64_t offset, std::string_view bytes) {
    if (fd_ < 0) throw TileError("cannot write " + path_ + ": it is closed");
    size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may take only part: if 60 of 100 bytes at offset 40 are written, the next round
        // writes 40 at offset 100.
        const ssize_t written = pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            throw TileError("cannot write " + std::to_string(bytes.size()) + " bytes at offset " +
                            std::to_string(offset) + " of " + path_ + ": " + Reason());
        }
        done += static_cast<size_t>(written);
    }
}

void TemporaryFile::Append(std::string_view bytes) {
    WriteAt(size_, bytes);
    // Counted only once all bytes are written, so after a failed append the next one starts at the
    // same offset.
    size_ += bytes.size();
}

std::string TemporaryFile::ReadAt(uint64_t offset, size_t length) const {
    std::string bytes(length, '\0');
    size_t done = 0;
    while (done < length) {
        const ssize_t read = pread(fd_, &bytes[done], length - done, static_cast<off_t>(offset + done));
        if (read < 0 && errno == EINTR) continue;
        // A result of 0 is the end of the file and sets no errno, hence its own message.
        if (read <= 0) {
            throw TileError("cannot read " + std::to_string(length) + " bytes at offset " + std::to_string(offset) +
                            " of " + path_ + ": " + (read == 0 ? std::string("the file ends before") : Reason()));
        }
        done += static_cast<size_t>(read);
    }
    return bytes;
}

void TemporaryFile::RenameOver(const std::string& target) {
    // Flushed before the rename, so that the target's name does not reach the disk ahead of its
    // contents.
    if (fd_ >= 0 && fsync(fd_) != 0) throw TileError("cannot flush " + path_ + " to the disk: " + Reason());
    Close();
    // mkstemp makes a file only its owner may read; the archive is for anyone who may read the folder.
    if (chmod(path_.c_str(), 0644) != 0) throw TileError("cannot make " + path_ + " readable: " + Reason());
    if (std::rename(path_.c_str(), target.c_str()) != 0) {
        throw TileError("cannot rename " + path_ + " to " + target + ": " + Reason());
    }
    kept_ = true;
}

}  // namespace qorvel
