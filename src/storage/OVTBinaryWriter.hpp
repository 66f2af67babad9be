// storage/OVTBinaryWriter.hpp
//
// Writes a VAZA container in one forward pass: a provisional header and the
// metadata on open, chunks as ticks arrive, and on close the index plus the
// final header (total tick count, index offset, index count) patched in place.
// The writer never holds more than one call's ticks.
//
// Every call of a write operation starts new chunks, so a file built from
// several pieces has a short chunk at the end of each piece; readers locate
// ticks through the index, never by multiplying chunk numbers.
//
// The writer neither sorts nor de-duplicates: callers pass time-ordered ticks.
// A writer destroyed while open closes itself, so a file cut short by an error
// is still structurally complete; that is why publishers validate before they
// publish (see publish_vaza in storage/ovt_binary_storage.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "core/FileWriter.hpp"
#include "core/Json.hpp"
#include "storage/OVTBinaryFormatError.hpp"
#include "storage/Tick.hpp"
#include "storage/VAZALayout.hpp"
#include "storage/VAZATickFrame.hpp"

namespace tav::storage {

class OVTBinaryWriter {
public:
    static constexpr std::string_view MAGIC = vaza::MAGIC;
    static constexpr std::uint16_t FORMAT_VERSION = vaza::FORMAT_VERSION;
    static constexpr std::uint16_t HEADER_SIZE = vaza::HEADER_SIZE;
    static constexpr std::uint16_t TICK_RECORD_SIZE = vaza::TICK_RECORD_SIZE;
    static constexpr std::uint32_t DEFAULT_CHUNK_SIZE = vaza::DEFAULT_CHUNK_SIZE;
    //! The most ticks whose data length (count x 32) a chunk header can hold.
    static constexpr std::uint32_t MAX_CHUNK_SIZE = 0xFFFFFFFFu / vaza::TICK_RECORD_SIZE;

    //! Keeps a copy of `metadata` (a JSON object; TypeError otherwise) and adds
    //! "format_version" 1, "chunk_size" and "creation_timestamp" (now, whole
    //! seconds, "+00:00") when absent. A chunk size of 0 becomes 8192; one
    //! above MAX_CHUNK_SIZE is a ValueError.
    //! Nothing touches the disk yet.
    explicit OVTBinaryWriter(std::filesystem::path path, core::Json metadata = core::Json::object(),
                             std::uint32_t chunk_size = DEFAULT_CHUNK_SIZE);
    //! A writer that fills a file someone else owns and publishes (an
    //! AtomicFile's temporary file): `target` must be empty, and close()
    //! finalises and flushes it but leaves closing it to its owner.
    OVTBinaryWriter(core::FileWriter& target, core::Json metadata = core::Json::object(),
                    std::uint32_t chunk_size = DEFAULT_CHUNK_SIZE);
    //! Closes the writer if open; errors of that close are swallowed.
    ~OVTBinaryWriter();
    OVTBinaryWriter(const OVTBinaryWriter&) = delete;
    OVTBinaryWriter& operator=(const OVTBinaryWriter&) = delete;

    //! Creates the parent folders, creates or truncates the file and writes the
    //! provisional header and the metadata. On failure the writer closes
    //! (finalising whatever was written) and the error propagates.
    void open();
    //! Appends the frame's rows, in order, as chunks of at most chunk_size
    //! ticks. An empty frame writes nothing. OVTBinaryFormatError "Writer is
    //! not open." when not open; ValueError when the columns differ in length.
    void write_dataframe(const VAZATickFrame& ticks);
    //! As write_dataframe, from records.
    void write_records(std::span<const VAZATickRecord> records);
    //! As write_dataframe, from ticks (their mid and flags are not stored).
    void write_ticks(std::span<const Tick> ticks);
    //! Writes the index and the final header and closes the file; nothing when
    //! not open. The writer is closed afterwards even when this throws.
    void close();

    [[nodiscard]] bool is_open() const noexcept { return open_; }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    //! The metadata as it will be (or was) written, defaults included.
    [[nodiscard]] const core::Json& metadata() const noexcept { return metadata_; }
    [[nodiscard]] std::uint32_t chunk_size() const noexcept { return chunk_size_; }
    [[nodiscard]] std::uint64_t tick_count() const noexcept { return tick_count_; }
    //! Index entries of the chunks written so far.
    [[nodiscard]] const std::vector<VAZAIndexEntry>& index() const noexcept { return index_; }

private:
    void require_open() const;
    void write_chunk(std::span<const VAZATickRecord> slice);
    void finalise();

    std::filesystem::path path_;
    core::Json metadata_;
    std::uint32_t chunk_size_;
    std::optional<core::FileWriter> owned_;
    core::FileWriter* out_ = nullptr;
    core::FileWriter* attached_ = nullptr;
    bool open_ = false;
    std::uint32_t metadata_length_ = 0;
    std::uint64_t tick_count_ = 0;
    std::vector<VAZAIndexEntry> index_;
    //! Conversion buffer of write_dataframe and write_ticks, reused across calls.
    std::vector<VAZATickRecord> scratch_;
};

}  // namespace tav::storage
