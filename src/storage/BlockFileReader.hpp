// storage/BlockFileReader.hpp
//
// Read-only access to a binary file for the format checkers: positioned reads
// for headers and one sequential cursor that reads large blocks, so a scan of
// hundreds of megabytes of fixed-width records costs a few hundred system
// calls and no allocation per record. The buffer is allocated once, on the
// first sequential read, and is never larger than the file (a damaged header
// cannot make the reader allocate more than the bytes that exist).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace tav::storage {

class BlockFileReader {
public:
    static constexpr std::size_t DEFAULT_BLOCK_SIZE = 1 << 20;

    //! Opens `path` for reading and takes its size. FileNotFoundError when it
    //! does not exist, OsError for any other failure to open or inspect it.
    explicit BlockFileReader(const std::filesystem::path& path, std::size_t block_size = DEFAULT_BLOCK_SIZE);
    ~BlockFileReader();
    BlockFileReader(const BlockFileReader&) = delete;
    BlockFileReader& operator=(const BlockFileReader&) = delete;

    //! The size in bytes when the file was opened.
    [[nodiscard]] std::uint64_t size() const noexcept { return size_; }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

    //! Reads up to out.size() bytes at `offset`; fewer only at the end of the
    //! file. OsError on a read failure.
    std::size_t read_at(std::uint64_t offset, std::span<std::byte> out);

    //! Moves the sequential cursor; positions past the end read nothing.
    void seek(std::uint64_t offset);
    //! Advances the cursor without reading when the bytes are not buffered.
    void skip(std::uint64_t count);
    //! The next `count` bytes (at most the block size) as a view valid until
    //! the next call; shorter only at the end of the file. The cursor moves past them.
    [[nodiscard]] std::span<const std::byte> next(std::size_t count);

private:
    void refill(std::size_t count);

    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::size_t block_size_;
    std::unique_ptr<std::byte[]> buffer_;
    std::size_t capacity_ = 0;
    std::uint64_t buffer_offset_ = 0;  // file offset of buffer_[0]
    std::size_t begin_ = 0;            // cursor inside the buffer
    std::size_t end_ = 0;              // valid bytes in the buffer
};

}  // namespace tav::storage
