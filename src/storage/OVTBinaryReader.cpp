// storage/OVTBinaryReader.cpp
#include "storage/OVTBinaryReader.hpp"

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/IsoTime.hpp"
#include "core/LittleEndian.hpp"

namespace tav::storage {

namespace {

std::string chunk_text(std::int64_t chunk_number) { return std::to_string(chunk_number); }

//! Whether `size` bytes at `offset` lie inside a file of `file_size` bytes.
bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) noexcept {
    return offset <= file_size && size <= file_size - offset;
}

void swap_records_if_needed(VAZATickRecord* records, std::size_t count) noexcept {
    if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < count; ++i) {
            auto& r = records[i];
            r.timestamp_ns = core::little_endian::byteswap_if_needed(r.timestamp_ns);
            r.bid = core::little_endian::byteswap_if_needed(r.bid);
            r.ask = core::little_endian::byteswap_if_needed(r.ask);
            r.volume = core::little_endian::byteswap_if_needed(r.volume);
        }
    } else {
        (void)records;
        (void)count;
    }
}

std::optional<std::int64_t> scaled_to_ns(long long count, long long factor) noexcept {
    long long ns = 0;
    if (__builtin_mul_overflow(count, factor, &ns)) {
        return std::nullopt;
    }
    return ns;
}

}  // namespace

std::optional<std::int64_t> vaza_epoch_ns(const TimeValue& value) noexcept {
    using Result = std::optional<std::int64_t>;
    return std::visit(
        [](const auto& v) -> Result {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                const auto parsed = core::parse_iso_datetime(core::trim_ascii(v));
                if (!parsed) {
                    return std::nullopt;
                }
                const auto ns = parsed->utc_ns();
                return ns ? Result(core::epoch_ns(*ns)) : std::nullopt;
            } else if constexpr (std::is_same_v<T, TimeValue::Date>) {
                if (!v.ok()) {
                    return std::nullopt;
                }
                return scaled_to_ns(std::chrono::sys_days{v}.time_since_epoch().count(), 86'400'000'000'000LL);
            } else if constexpr (std::is_same_v<T, core::LocalTime> || std::is_same_v<T, core::UtcTime>) {
                return scaled_to_ns(v.time_since_epoch().count(), 1000);
            } else if constexpr (std::is_same_v<T, core::UtcTimeNs>) {
                return core::epoch_ns(v);
            } else if constexpr (std::is_same_v<T, OffsetDateTime>) {
                const auto local = scaled_to_ns(v.local.time_since_epoch().count(), 1000);
                long long ns = 0;
                if (!local || __builtin_sub_overflow(*local, v.utc_offset.count() * 1'000'000'000LL, &ns)) {
                    return std::nullopt;
                }
                return ns;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return v;
            } else {
                return std::nullopt;  // nothing, or a float: never a time here
            }
        },
        value.storage());
}

OVTBinaryReader::OVTBinaryReader(std::filesystem::path path) : path_(std::move(path)) {}

OVTBinaryReader::~OVTBinaryReader() { close(); }

OVTBinaryReader::OVTBinaryReader(OVTBinaryReader&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      file_size_(other.file_size_),
      header_(other.header_),
      metadata_(std::move(other.metadata_)),
      index_(std::move(other.index_)) {}

OVTBinaryReader& OVTBinaryReader::operator=(OVTBinaryReader&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        file_size_ = other.file_size_;
        header_ = other.header_;
        metadata_ = std::move(other.metadata_);
        index_ = std::move(other.index_);
    }
    return *this;
}

void OVTBinaryReader::open() {
    close();
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        core::throw_os_error("Could not open", path_.string(), errno);
    }
    try {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            core::throw_os_error("Could not inspect", path_.string(), errno);
        }
        if (!S_ISREG(info.st_mode)) {
            throw core::OsError("Not a regular file: '" + path_.string() + "'");
        }
        file_size_ = static_cast<std::uint64_t>(info.st_size);
        read_header();
        read_metadata();
        read_index();
    } catch (...) {
        close();
        throw;
    }
}

void OVTBinaryReader::close() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    file_size_ = 0;
}

std::size_t OVTBinaryReader::read_at(std::uint64_t offset, void* data, std::size_t size) const {
    auto* bytes = static_cast<std::byte*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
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

void OVTBinaryReader::read_header() {
    std::array<std::byte, vaza::HEADER_SIZE> bytes{};
    if (read_at(0, bytes.data(), bytes.size()) < bytes.size()) {
        throw OVTBinaryFormatError("VAZA header is incomplete.");
    }
    if (std::memcmp(bytes.data(), vaza::MAGIC.data(), vaza::MAGIC.size()) != 0) {
        throw OVTBinaryFormatError("File is not an VAZA container.");
    }
    core::ByteReader in{std::span<const std::byte>(bytes)};
    in.skip(vaza::MAGIC.size());
    VAZAHeader header;
    header.version = in.read_u16();
    header.header_size = in.read_u16();
    header.metadata_length = in.read_u32();
    header.chunk_size = in.read_u32();
    header.tick_record_size = in.read_u16();
    header.flags = in.read_u16();
    in.skip(4);  // reserved
    header.tick_count = in.read_u64();
    header.index_offset = in.read_u64();
    header.index_count = in.read_u64();
    if (header.version > vaza::FORMAT_VERSION) {
        throw OVTBinaryFormatError("Unsupported VAZA version: " + std::to_string(header.version));
    }
    header_ = header;
}

void OVTBinaryReader::read_metadata() {
    const std::uint64_t length = header_.metadata_length;
    if (!fits(vaza::HEADER_SIZE, length, file_size_)) {
        throw VAZAMetadataReadError("VAZA metadata is incomplete: " + std::to_string(length) +
                                    " bytes declared, file holds " + std::to_string(file_size_) + " bytes.");
    }
    std::string text(length, '\0');
    if (read_at(vaza::HEADER_SIZE, text.data(), text.size()) < text.size()) {
        throw VAZAMetadataReadError("VAZA metadata is incomplete.");
    }
    core::Json metadata;
    try {
        metadata = core::parse_json(text);
    } catch (const core::ValueError& error) {
        throw VAZAMetadataReadError(std::string("VAZA metadata could not be decoded: ") + error.what());
    }
    if (!metadata.is_object()) {
        throw VAZAMetadataReadError("VAZA metadata is not a JSON object.");
    }
    metadata_ = std::move(metadata);
}

void OVTBinaryReader::read_index() {
    const std::uint64_t count = header_.index_count;
    if (count == 0) {
        return;
    }
    // Checked by division first: count * 44 can overflow 64 bits in a damaged header.
    if (header_.index_offset > file_size_ || count > (file_size_ - header_.index_offset) / vaza::INDEX_RECORD_SIZE) {
        throw VAZAMetadataReadError("VAZA index is incomplete: " + std::to_string(count) + " records at offset " +
                                    std::to_string(header_.index_offset) + " exceed the file's " +
                                    std::to_string(file_size_) + " bytes.");
    }
    std::vector<std::byte> bytes(count * vaza::INDEX_RECORD_SIZE);
    if (read_at(header_.index_offset, bytes.data(), bytes.size()) < bytes.size()) {
        throw VAZAMetadataReadError("VAZA index is incomplete.");
    }
    std::vector<VAZAIndexEntry> index;
    index.reserve(count);
    core::ByteReader in(bytes);
    for (std::uint64_t i = 0; i < count; ++i) {
        VAZAIndexEntry entry;
        entry.chunk_number = in.read_u32();
        entry.tick_start = in.read_u64();
        entry.tick_count = in.read_u32();
        entry.start_ns = in.read_i64();
        entry.end_ns = in.read_i64();
        entry.file_offset = in.read_u64();
        entry.data_bytes = in.read_u32();
        index.push_back(entry);
    }
    index_ = std::move(index);
}

void OVTBinaryReader::require_open() const {
    if (!is_open()) {
        throw OVTBinaryFormatError("Reader is not open.");
    }
}

VAZATickArray OVTBinaryReader::read_chunk_array(std::int64_t chunk_number) const {
    VAZATickArray records;
    read_chunk_into(chunk_number, records);
    return records;
}

void OVTBinaryReader::read_chunk_into(std::int64_t chunk_number, VAZATickArray& out) const {
    out.clear();
    require_open();
    if (chunk_number < 0 || static_cast<std::uint64_t>(chunk_number) >= index_.size()) {
        throw OVTBinaryFormatError("VAZA chunk out of range: " + chunk_text(chunk_number));
    }
    const VAZAIndexEntry& entry = index_[static_cast<std::size_t>(chunk_number)];
    std::array<std::byte, vaza::CHUNK_HEADER_SIZE> header{};
    if (!fits(entry.file_offset, header.size(), file_size_) ||
        read_at(entry.file_offset, header.data(), header.size()) < header.size()) {
        throw OVTBinaryFormatError("Chunk " + chunk_text(chunk_number) + " header is incomplete.");
    }
    if (std::memcmp(header.data(), vaza::CHUNK_MARKER.data(), vaza::CHUNK_MARKER.size()) != 0) {
        throw OVTBinaryFormatError("Invalid chunk marker at chunk " + chunk_text(chunk_number) + ".");
    }
    const std::span<const std::byte> fields(header);
    const auto stored = core::little_endian::load<std::uint32_t>(fields, vaza::CHUNK_NUMBER);
    if (stored != static_cast<std::uint64_t>(chunk_number)) {
        throw OVTBinaryFormatError("VAZA chunk index mismatch: expected " + chunk_text(chunk_number) + ", got " +
                                   std::to_string(stored) + ".");
    }
    const std::uint64_t tick_count = core::little_endian::load<std::uint32_t>(fields, vaza::CHUNK_TICK_COUNT);
    const std::uint64_t data_length = core::little_endian::load<std::uint32_t>(fields, vaza::CHUNK_DATA_LENGTH);
    const std::uint64_t data_offset = entry.file_offset + vaza::CHUNK_HEADER_SIZE;
    // Refused before reading: a data length other than count x 32, or one that
    // runs past the end of the file, would otherwise size the buffer.
    if (data_length != tick_count * vaza::TICK_RECORD_SIZE || !fits(data_offset, data_length, file_size_)) {
        throw OVTBinaryFormatError("Chunk " + chunk_text(chunk_number) + " has incomplete tick data.");
    }
    out.resize_for_overwrite(static_cast<std::size_t>(tick_count));
    if (read_at(data_offset, out.data(), static_cast<std::size_t>(data_length)) < data_length) {
        out.clear();
        throw OVTBinaryFormatError("Chunk " + chunk_text(chunk_number) + " has incomplete tick data.");
    }
    swap_records_if_needed(out.data(), out.size());
}

void OVTBinaryReader::iter_tick_arrays(const std::function<void(std::span<const VAZATickRecord>)>& visit) const {
    require_open();
    VAZATickArray buffer;
    for (std::size_t i = 0; i < index_.size(); ++i) {
        read_chunk_into(static_cast<std::int64_t>(i), buffer);
        visit(buffer.records());
    }
}

VAZATickFrame OVTBinaryReader::read_ticks() const {
    require_open();
    VAZATickArray all;
    iter_tick_arrays([&all](std::span<const VAZATickRecord> records) { all.append(records); });
    return records_to_frame(all.records());
}

std::int64_t OVTBinaryReader::seek_chunk_for_timestamp(core::UtcTimeNs t) const noexcept {
    const std::int64_t target = core::epoch_ns(t);
    std::int64_t low = 0;
    std::int64_t high = static_cast<std::int64_t>(index_.size()) - 1;
    std::int64_t candidate = 0;
    while (low <= high) {
        const std::int64_t mid = low + (high - low) / 2;
        const VAZAIndexEntry& entry = index_[static_cast<std::size_t>(mid)];
        if (entry.start_ns <= target && target <= entry.end_ns) {
            return entry.chunk_number;
        }
        if (entry.start_ns < target) {
            candidate = entry.chunk_number;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return candidate;
}

std::int64_t OVTBinaryReader::seek_chunk_for_timestamp(const TimeValue& t) const {
    const auto ns = vaza_epoch_ns(t);
    if (!ns) {
        throw core::ValueError("Invalid timestamp: " + t.repr());
    }
    return seek_chunk_for_timestamp(core::from_epoch_ns(*ns));
}

VAZATickFrame OVTBinaryReader::records_to_frame(std::span<const VAZATickRecord> records) {
    VAZATickFrame frame;
    frame.time.reserve(records.size());
    frame.bid.reserve(records.size());
    frame.ask.reserve(records.size());
    frame.volume.emplace();
    frame.volume->reserve(records.size());
    for (const auto& record : records) {
        frame.time.push_back(core::from_epoch_ns(record.timestamp_ns));
        frame.bid.push_back(record.bid);
        frame.ask.push_back(record.ask);
        frame.volume->push_back(record.volume);
    }
    return frame;
}

}  // namespace tav::storage
