// core/FileWriter.hpp
//
// A buffered writer over an owned POSIX file descriptor. Tick files run to
// hundreds of megabytes, so writes go through one fixed buffer straight to
// write(2): no iostream locale machinery, no allocation per write. Header
// fields that are only known at the end (counts, index offsets) are patched
// with write_at, which never disturbs the append position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

namespace tav::core {

class FileWriter {
public:
    static constexpr std::size_t DEFAULT_BUFFER_SIZE = 256 * 1024;

    //! Takes ownership of `fd`, a descriptor open for writing; `path` only names
    //! the file in error messages.
    FileWriter(int fd, std::filesystem::path path, std::size_t buffer_size = DEFAULT_BUFFER_SIZE);
    //! Closes the descriptor without flushing: an unfinished write is abandoned,
    //! never half-published. Call close() to keep the data.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    //! Appends bytes at the end position.
    void write(const void* data, std::size_t size);
    void write(std::span<const std::byte> bytes) { write(bytes.data(), bytes.size()); }
    void write(std::string_view text) { write(text.data(), text.size()); }

    //! Overwrites bytes at an absolute offset (flushing buffered data first);
    //! the append position stays where it was.
    void write_at(std::uint64_t offset, const void* data, std::size_t size);
    void write_at(std::uint64_t offset, std::span<const std::byte> bytes) {
        write_at(offset, bytes.data(), bytes.size());
    }

    //! Bytes appended so far, buffered ones included.
    [[nodiscard]] std::uint64_t position() const noexcept { return flushed_ + used_; }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    [[nodiscard]] bool is_open() const noexcept { return fd_ >= 0; }

    //! Hands buffered bytes to the operating system.
    void flush();
    //! flush() and then fsync(2): the bytes are on the disk when it returns.
    void sync();
    //! flush() and close the descriptor; further writes are refused.
    void close();

private:
    void require_open() const;
    void write_fully(const std::byte* data, std::size_t size);

    int fd_;
    std::filesystem::path path_;
    std::unique_ptr<std::byte[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    std::uint64_t flushed_ = 0;
};

}  // namespace tav::core
