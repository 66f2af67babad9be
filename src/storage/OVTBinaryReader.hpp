// storage/OVTBinaryReader.hpp
//
// Random access to a VAZA container: open() loads only the header, the
// metadata and the chunk index; chunks are then read one at a time by their
// index entry, with one positioned read of the records straight into a packed
// array.
//
// Damaged or foreign files are expected here (the tick folder is browsed by
// the catalogue and the health check), so every region the header or the index
// points at is checked against the file's size before anything is read or
// allocated: no field of the file can make the reader allocate more than the
// file holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "storage/OVTBinaryFormatError.hpp"
#include "storage/TimeValue.hpp"
#include "storage/VAZALayout.hpp"
#include "storage/VAZATickFrame.hpp"

namespace tav::storage {

class OVTBinaryReader {
public:
    //! No file is opened yet; header, metadata and index are empty.
    explicit OVTBinaryReader(std::filesystem::path path);
    ~OVTBinaryReader();
    OVTBinaryReader(const OVTBinaryReader&) = delete;
    OVTBinaryReader& operator=(const OVTBinaryReader&) = delete;
    OVTBinaryReader(OVTBinaryReader&& other) noexcept;
    OVTBinaryReader& operator=(OVTBinaryReader&& other) noexcept;

    //! Reads and checks the header, then reads the metadata and the index.
    //! FileNotFoundError for a missing file; OVTBinaryFormatError
    //! "VAZA header is incomplete.", "File is not an VAZA container.",
    //! "Unsupported VAZA version: {version}"; VAZAMetadataReadError for a
    //! metadata block or index that runs past the end of the file or does not
    //! decode. On failure the file is closed again.
    void open();
    //! Safe to call twice.
    void close() noexcept;
    [[nodiscard]] bool is_open() const noexcept { return fd_ >= 0; }

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    [[nodiscard]] const VAZAHeader& header() const noexcept { return header_; }
    [[nodiscard]] const core::Json& metadata() const noexcept { return metadata_; }
    [[nodiscard]] const std::vector<VAZAIndexEntry>& index() const noexcept { return index_; }
    //! Size of the open file in bytes, taken at open.
    [[nodiscard]] std::uint64_t file_size() const noexcept { return file_size_; }

    //! The decoded records of one chunk, in an array of their own.
    //! OVTBinaryFormatError "Reader is not open.", "VAZA chunk out of range: {n}",
    //! "Chunk {n} header is incomplete.", "Invalid chunk marker at chunk {n}.",
    //! "VAZA chunk index mismatch: expected {n}, got {stored}.",
    //! "Chunk {n} has incomplete tick data." (also for a data length other
    //! than tick count x 32, refused before reading).
    [[nodiscard]] VAZATickArray read_chunk_array(std::int64_t chunk_number) const;
    //! As read_chunk_array, into `out` (its capacity is reused: no allocation
    //! once it has held a full chunk). On failure `out` is left empty.
    void read_chunk_into(std::int64_t chunk_number, VAZATickArray& out) const;
    //! Calls `visit` with each chunk's records in index order, one chunk at a
    //! time through one reused buffer. "Reader is not open." when not open.
    void iter_tick_arrays(const std::function<void(std::span<const VAZATickRecord>)>& visit) const;
    //! Every chunk concatenated in index order (empty columns for an empty index).
    [[nodiscard]] VAZATickFrame read_ticks() const;

    //! The chunk number to start a search for time `t` at: the chunk holding it,
    //! else the last chunk starting before it, else 0 (also for an empty index).
    //! When adjacent chunks share a boundary time either may be returned.
    [[nodiscard]] std::int64_t seek_chunk_for_timestamp(core::UtcTimeNs t) const noexcept;
    //! An integer counts as epoch nanoseconds, text is read as ISO 8601, a
    //! value without a zone counts as UTC. ValueError for anything unreadable.
    [[nodiscard]] std::int64_t seek_chunk_for_timestamp(const TimeValue& t) const;

    //! Records as a table (time, bid, ask, volume), as the streaming merge needs.
    [[nodiscard]] static VAZATickFrame records_to_frame(std::span<const VAZATickRecord> records);

private:
    void require_open() const;
    //! Reads up to `size` bytes at `offset`; the number read (short at EOF).
    std::size_t read_at(std::uint64_t offset, void* data, std::size_t size) const;
    void read_header();
    void read_metadata();
    void read_index();

    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t file_size_ = 0;
    VAZAHeader header_;
    core::Json metadata_ = core::Json::object();
    std::vector<VAZAIndexEntry> index_;
};

//! Epoch nanoseconds of a boundary time: an integer counts as nanoseconds, text
//! is trimmed and read as ISO 8601, a value without a zone counts as UTC.
//! Nothing for an empty, unreadable or out-of-range value.
[[nodiscard]] std::optional<std::int64_t> vaza_epoch_ns(const TimeValue& value) noexcept;

}  // namespace tav::storage
