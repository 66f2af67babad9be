// storage/BlockFileReader.cpp
#include "storage/BlockFileReader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Errors.hpp"

namespace tav::storage {

BlockFileReader::BlockFileReader(const std::filesystem::path& path, std::size_t block_size)
    : path_(path), block_size_(std::max<std::size_t>(block_size, 4096)) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        core::throw_os_error("Could not open", path_.string(), errno);
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        ::close(fd_);
        core::throw_os_error("Could not inspect", path_.string(), error);
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd_);
        core::throw_os_error("Could not read", path_.string(), EISDIR);
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
}

BlockFileReader::~BlockFileReader() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::size_t BlockFileReader::read_at(std::uint64_t offset, std::span<std::byte> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            core::throw_os_error("Could not read", path_.string(), errno);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void BlockFileReader::seek(std::uint64_t offset) {
    buffer_offset_ = offset;
    begin_ = 0;
    end_ = 0;
}

void BlockFileReader::skip(std::uint64_t count) {
    if (count <= end_ - begin_) {
        begin_ += static_cast<std::size_t>(count);
        return;
    }
    const std::uint64_t position = buffer_offset_ + begin_;
    seek(count > UINT64_MAX - position ? UINT64_MAX : position + count);
}

void BlockFileReader::refill(std::size_t count) {
    if (!buffer_) {
        // Large enough for any single request, never larger than the file.
        capacity_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(size_, 4096, block_size_));
        buffer_ = std::make_unique_for_overwrite<std::byte[]>(capacity_);
    }
    const std::size_t kept = end_ - begin_;
    if (kept > 0 && begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
    }
    buffer_offset_ += begin_;
    begin_ = 0;
    end_ = kept;
    if (buffer_offset_ >= size_ || end_ >= size_ - buffer_offset_) {
        return;  // nothing more to read: at or past the end
    }
    while (end_ < count) {
        const std::size_t got = read_at(buffer_offset_ + end_, std::span(buffer_.get() + end_, capacity_ - end_));
        if (got == 0) {
            break;
        }
        end_ += got;
    }
}

std::span<const std::byte> BlockFileReader::next(std::size_t count) {
    if (end_ - begin_ < count) {
        if (count > block_size_) {
            throw core::ValueError("Block read of " + std::to_string(count) + " bytes exceeds the block size");
        }
        refill(count);
    }
    const std::size_t available = std::min(count, end_ - begin_);
    const std::span<const std::byte> view(buffer_.get() + begin_, available);
    begin_ += available;
    return view;
}

}  // namespace tav::storage
