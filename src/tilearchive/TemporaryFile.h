// A file made beside a target under a name of its own, removed when its owner goes unless it was
// renamed over the target: a writer that fails or is abandoned leaves the target as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qorvel {

class TemporaryFile {
public:
    // Makes an empty file named after the target with a unique ending, in the target's folder, so
    // that the rename stays on one file system. Throws TileError when it cannot.
    explicit TemporaryFile(const std::string& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& Path() const { return path_; }
    // The bytes written so far by Append.
    uint64_t Size() const { return size_; }

    // Appends the bytes at the end. Throws TileError naming the file when they cannot all be written.
    void Append(std::string_view bytes);
    // Overwrites bytes already written, from that offset.
    void WriteAt(uint64_t offset, std::string_view bytes);
    // The bytes from offset; throws TileError when fewer are there.
    std::string ReadAt(uint64_t offset, size_t length) const;

    // Flushes the file to the disk, closes it and renames it over the target, which it then is;
    // nothing is removed afterwards. Throws TileError when any step fails, and the file is then removed.
    void RenameOver(const std::string& target);

    // Closes the file without renaming it, for a library that writes it by its name; it is still
    // removed when its owner goes.
    void Close();

private:
    std::string path_;
    int fd_ = -1;
    uint64_t size_ = 0;
    bool kept_ = false;
};

}  // namespace qorvel
