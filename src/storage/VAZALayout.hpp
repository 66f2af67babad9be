// storage/VAZALayout.hpp
//
// The packed, little-endian layout of a VAZA tick container, shared by its
// writer, its reader and its checks:
//
//   header (64 B) | metadata JSON | chunk* | index record (44 B) * chunk count
//   chunk = chunk header (36 B) + tick count * tick record (32 B)
//
// The tick record is also the in-memory layout of a decoded chunk, so a chunk
// is read with one positioned read straight into an array of VAZATickRecord,
// never parsed field by field (on a big-endian host each field is swapped
// after the read).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tav::storage {

namespace vaza {

inline constexpr std::string_view MAGIC = "VAZA";
inline constexpr std::string_view CHUNK_MARKER = "CHNK";
inline constexpr std::uint16_t FORMAT_VERSION = 1;
inline constexpr std::uint16_t HEADER_SIZE = 64;
inline constexpr std::uint16_t TICK_RECORD_SIZE = 32;
inline constexpr std::uint32_t CHUNK_HEADER_SIZE = 36;
inline constexpr std::uint32_t INDEX_RECORD_SIZE = 44;
inline constexpr std::uint32_t DEFAULT_CHUNK_SIZE = 8192;

// Field offsets of the header.
inline constexpr std::size_t HEADER_VERSION = 4;
inline constexpr std::size_t HEADER_HEADER_SIZE = 6;
inline constexpr std::size_t HEADER_METADATA_LENGTH = 8;
inline constexpr std::size_t HEADER_CHUNK_SIZE = 12;
inline constexpr std::size_t HEADER_TICK_RECORD_SIZE = 16;
inline constexpr std::size_t HEADER_FLAGS = 18;
inline constexpr std::size_t HEADER_TICK_COUNT = 24;
inline constexpr std::size_t HEADER_INDEX_OFFSET = 32;
inline constexpr std::size_t HEADER_INDEX_COUNT = 40;

// Field offsets of the chunk header.
inline constexpr std::size_t CHUNK_NUMBER = 4;
inline constexpr std::size_t CHUNK_TICK_COUNT = 8;
inline constexpr std::size_t CHUNK_START_NS = 12;
inline constexpr std::size_t CHUNK_END_NS = 20;
inline constexpr std::size_t CHUNK_DATA_LENGTH = 28;

}  // namespace vaza

//! One tick as stored: epoch nanoseconds (UTC), bid, ask, and volume (NaN when unknown).
struct VAZATickRecord {
    std::int64_t timestamp_ns;
    double bid;
    double ask;
    double volume;
};
static_assert(sizeof(VAZATickRecord) == vaza::TICK_RECORD_SIZE);
static_assert(std::is_trivially_copyable_v<VAZATickRecord>);

//! The header fields, as the reader found them.
struct VAZAHeader {
    std::uint16_t version = 0;
    std::uint16_t header_size = 0;
    std::uint32_t metadata_length = 0;
    std::uint32_t chunk_size = 0;
    std::uint16_t tick_record_size = 0;
    std::uint16_t flags = 0;
    std::uint64_t tick_count = 0;
    std::uint64_t index_offset = 0;
    std::uint64_t index_count = 0;

    friend bool operator==(const VAZAHeader&, const VAZAHeader&) = default;
};

//! One index record: where a chunk lies and what it covers.
struct VAZAIndexEntry {
    std::uint32_t chunk_number = 0;
    //! Global index of the chunk's first tick, as stored (readers that must be
    //! robust count the tick counts themselves).
    std::uint64_t tick_start = 0;
    std::uint32_t tick_count = 0;
    std::int64_t start_ns = 0;
    std::int64_t end_ns = 0;
    //! Byte offset of the chunk header.
    std::uint64_t file_offset = 0;
    std::uint32_t data_bytes = 0;

    friend bool operator==(const VAZAIndexEntry&, const VAZAIndexEntry&) = default;
};

//! A packed array of tick records that owns its memory. Unlike std::vector it
//! does not zero what it is about to overwrite, and clearing keeps the
//! capacity, so a reused array decodes chunk after chunk without allocating.
class VAZATickArray {
public:
    VAZATickArray() noexcept = default;
    explicit VAZATickArray(std::span<const VAZATickRecord> records) { assign(records); }
    VAZATickArray(const VAZATickArray& other) { assign(other.records()); }
    VAZATickArray& operator=(const VAZATickArray& other) {
        if (this != &other) {
            assign(other.records());
        }
        return *this;
    }
    VAZATickArray(VAZATickArray&& other) noexcept
        : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    VAZATickArray& operator=(VAZATickArray&& other) noexcept {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }
    [[nodiscard]] VAZATickRecord* data() noexcept { return data_.get(); }
    [[nodiscard]] const VAZATickRecord* data() const noexcept { return data_.get(); }
    [[nodiscard]] const VAZATickRecord& operator[](std::size_t i) const noexcept { return data_[i]; }
    [[nodiscard]] std::span<const VAZATickRecord> records() const noexcept { return {data_.get(), size_}; }
    [[nodiscard]] const VAZATickRecord* begin() const noexcept { return data_.get(); }
    [[nodiscard]] const VAZATickRecord* end() const noexcept { return data_.get() + size_; }
    //! The packed bytes, in the file's record layout (on a little-endian host).
    [[nodiscard]] std::span<const std::byte> bytes() const noexcept { return std::as_bytes(records()); }

    void clear() noexcept { size_ = 0; }
    //! Sets the size to `count`; records beyond the old size are left
    //! uninitialised for the caller to overwrite.
    void resize_for_overwrite(std::size_t count) {
        reserve(count);
        size_ = count;
    }
    void reserve(std::size_t count) {
        if (count > capacity_) {
            auto grown = std::make_unique_for_overwrite<VAZATickRecord[]>(count);
            if (size_ > 0) {
                std::memcpy(grown.get(), data_.get(), size_ * sizeof(VAZATickRecord));
            }
            data_ = std::move(grown);
            capacity_ = count;
        }
    }
    void assign(std::span<const VAZATickRecord> records) {
        size_ = 0;
        append(records);
    }
    //! Appends records, growing geometrically.
    void append(std::span<const VAZATickRecord> records) {
        if (records.empty()) {
            return;
        }
        if (size_ + records.size() > capacity_) {
            reserve(std::max(size_ + records.size(), capacity_ * 2));
        }
        std::memcpy(data_.get() + size_, records.data(), records.size() * sizeof(VAZATickRecord));
        size_ += records.size();
    }

private:
    std::unique_ptr<VAZATickRecord[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace tav::storage
