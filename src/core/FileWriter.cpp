// core/FileWriter.cpp
#include "core/FileWriter.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

#include "core/Errors.hpp"

namespace tav::core {

FileWriter::FileWriter(int fd, std::filesystem::path path, std::size_t buffer_size)
    : fd_(fd),
      path_(std::move(path)),
      buffer_(std::make_unique<std::byte[]>(buffer_size == 0 ? 1 : buffer_size)),
      capacity_(buffer_size == 0 ? 1 : buffer_size) {}

FileWriter::~FileWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void FileWriter::require_open() const {
    if (fd_ < 0) {
        throw OsError("File is already closed: '" + path_.string() + "'");
    }
}

void FileWriter::write(const void* data, std::size_t size) {
    require_open();
    if (size == 0) {
        return;  // an empty span may carry a null pointer, which memcpy must not see
    }
    const auto* bytes = static_cast<const std::byte*>(data);
    if (size <= capacity_ - used_) {
        std::memcpy(buffer_.get() + used_, bytes, size);
        used_ += size;
        return;
    }
    flush();
    if (size >= capacity_) {
        // Large blocks (a whole decoded chunk) skip the copy into the buffer.
        write_fully(bytes, size);
        flushed_ += size;
        return;
    }
    std::memcpy(buffer_.get(), bytes, size);
    used_ = size;
}

void FileWriter::write_at(std::uint64_t offset, const void* data, std::size_t size) {
    require_open();
    flush();
    const auto* bytes = static_cast<const std::byte*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_os_error("Could not write to", path_.string(), errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
}

void FileWriter::write_fully(const std::byte* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_os_error("Could not write to", path_.string(), errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void FileWriter::flush() {
    require_open();
    if (used_ == 0) {
        return;
    }
    write_fully(buffer_.get(), used_);
    flushed_ += used_;
    used_ = 0;
}

void FileWriter::sync() {
    flush();
    if (::fsync(fd_) != 0) {
        throw_os_error("Could not sync", path_.string(), errno);
    }
}

void FileWriter::close() {
    flush();
    const int fd = fd_;
    fd_ = -1;
    // POSIX leaves the descriptor state unspecified after a failed close, so it
    // is never retried; the error still fails the write (NFS reports late here).
    if (::close(fd) != 0 && errno != EINTR) {
        throw_os_error("Could not close", path_.string(), errno);
    }
}

}  // namespace tav::core
