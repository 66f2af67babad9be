// storage/ovtindex_format.hpp
//
// OVTINDEX version 1.0: the side-car chunk index of exactly one OVTTICK file.
// It splits the OVTTICK records into consecutive chunks of at most
// `chunk_size` ticks and gives each chunk's first and last timestamp, the
// byte offset of its first record and its tick count, so a reader finds the
// chunk of a tick number or a time without reading ticks. Little-endian,
// packed:
//
//   [0, 116)    header fields      [116, 128)  zero padding
//   [128, 128 + 40 * entry_count)  entries: u64 chunk id, i64 first us,
//                                  i64 last us, u64 byte offset, u64 tick count
//
// The header binds the index to its source by the source's UUID, size in
// bytes, tick count and first and last timestamps: any rewrite of the OVTTICK
// file (the importer gives each file a fresh UUID) or change of its size makes
// the old index fail the cross-check against its source.
//
// Every rule raises OVTINDEXValidationError on the first violation, in a
// fixed order, with a fixed message; file-system failures are core::OsError
// (core::FileNotFoundError for a missing file).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/Errors.hpp"
#include "core/FileWriter.hpp"
#include "storage/FileUuid.hpp"
#include "storage/ovttick_format.hpp"

namespace tav::storage {

class BlockFileReader;

//! Base of the OVTINDEX errors.
class OVTINDEXError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! Every violated rule of the index format, the source check and the cross-check.
class OVTINDEXValidationError : public OVTINDEXError {
public:
    using OVTINDEXError::OVTINDEXError;
};

//! An index build that would overwrite its own source.
class OVTINDEXSourceProtectionError : public OVTINDEXError {
public:
    using OVTINDEXError::OVTINDEXError;
};

struct OVTIndexEntry {
    std::uint64_t chunk_id = 0;
    std::int64_t first_timestamp_micros = 0;
    std::int64_t last_timestamp_micros = 0;
    std::uint64_t byte_offset = 0;
    std::uint64_t tick_count = 0;

    friend bool operator==(const OVTIndexEntry&, const OVTIndexEntry&) = default;
};

//! The header fields after the magic, in file order; the padding is not kept.
struct OVTIndexHeader {
    std::uint16_t major_version = 0;
    std::uint16_t minor_version = 0;
    std::uint32_t header_size = 0;
    std::uint32_t entry_size = 0;
    FileUuid source_file_uuid;
    std::uint64_t source_file_size = 0;
    std::uint64_t source_tick_count = 0;
    std::int64_t source_first_timestamp_micros = 0;
    std::int64_t source_last_timestamp_micros = 0;
    std::uint64_t chunk_size = 0;
    std::uint64_t entry_count = 0;
    std::uint64_t entries_offset = 0;
    std::uint64_t reserved_checksum = 0;
    std::array<std::byte, 16> reserved{};

    friend bool operator==(const OVTIndexHeader&, const OVTIndexHeader&) = default;
};

struct OVTIndex {
    std::filesystem::path path;
    OVTIndexHeader header;
    std::vector<OVTIndexEntry> entries;
};

//! The result of the source check: the OVTTICK report fields.
using OVTTICKSourceReport = OVTTICKValidationReport;

namespace ovtindex_format {

inline constexpr std::string_view MAGIC{"OVTINDEX", 8};
inline constexpr std::uint16_t MAJOR_VERSION = 1;
inline constexpr std::uint16_t MINOR_VERSION = 0;
inline constexpr std::uint32_t HEADER_SIZE = 128;
//! The packed fields; the rest of the header is zero padding.
inline constexpr std::size_t HEADER_FIELDS_SIZE = 116;
inline constexpr std::uint32_t INDEX_ENTRY_SIZE = 40;
inline constexpr std::uint64_t DEFAULT_CHUNK_SIZE = 100000;
inline constexpr std::string_view INDEX_EXTENSION = ".ovtindex";

using HeaderFieldBytes = std::array<std::byte, HEADER_FIELDS_SIZE>;
using EntryBytes = std::array<std::byte, INDEX_ENTRY_SIZE>;

//! 0 for no ticks, else the ceiling of ticks / chunk size (chunk size > 0).
[[nodiscard]] constexpr std::uint64_t expected_entry_count(std::uint64_t tick_count,
                                                           std::uint64_t chunk_size) noexcept {
    // Not (n + c - 1) / c: that wraps for counts near the 64-bit limit.
    return tick_count / chunk_size + (tick_count % chunk_size != 0 ? 1 : 0);
}

//! The 116 header field bytes. Raises "Source file UUID must be non-zero.",
//! "Chunk size must be greater than zero.", the "source" timestamp pair rule,
//! then "Entry count {entry_count} does not match source tick count.".
[[nodiscard]] HeaderFieldBytes pack_index_header(const FileUuid& source_file_uuid, std::uint64_t source_file_size,
                                                 std::uint64_t source_tick_count,
                                                 std::int64_t source_first_timestamp_micros,
                                                 std::int64_t source_last_timestamp_micros,
                                                 std::uint64_t chunk_size, std::uint64_t entry_count);

//! The header from up to 128 bytes. Raises "File is smaller than the OVTINDEX
//! v1 header." below 116 bytes, "Reserved header padding must be zero in v1."
//! (only when 128 bytes are given; checked before the magic), then "Invalid
//! OVTINDEX magic bytes.".
[[nodiscard]] OVTIndexHeader unpack_index_header(std::span<const std::byte> data);

//! The 40 entry bytes after the "entry" timestamp pair rule.
[[nodiscard]] EntryBytes pack_index_entry(const OVTIndexEntry& entry);
//! An entry from exactly 40 bytes, else "Index entry is truncated."
[[nodiscard]] OVTIndexEntry unpack_index_entry(std::span<const std::byte> data);

//! The index path beside an OVTTICK file: its last extension replaced by
//! ".ovtindex" (added when it has none).
[[nodiscard]] std::filesystem::path default_index_path(const std::filesystem::path& ovttick_path);

//! The OVTTICK header of an open source, with this module's two unpacking
//! messages ("File is smaller than the OVTTICK v1 header.", "Invalid OVTTICK
//! magic bytes."); no other rule is checked.
[[nodiscard]] OVTTICKHeader read_source_header(BlockFileReader& file);

//! The source check: the OVTTICK header rules (with this module's messages)
//! and the metadata walk; tick records are not read.
[[nodiscard]] OVTTICKSourceReport validate_source(const std::filesystem::path& path);

//! Reads the index with every reader check; with a source path, also runs the
//! source check and the cross-check of the index against that file.
[[nodiscard]] OVTIndex validate_ovtindex_file(const std::filesystem::path& path,
                                              const std::optional<std::filesystem::path>& source_ovttick_path = {});

//! The cross-check alone, for an index and a source report already in hand.
void check_index_against_source(const OVTIndex& index, const OVTTICKSourceReport& source);

}  // namespace ovtindex_format

//! Writes an index file as given: no validation of the entries against a
//! source, no sync, no atomic replace (publication belongs to the builder).
class OVTIndexWriter {
public:
    //! Creates the parent folders, then the file (truncating), and returns its
    //! size as the file system reports it. A header that does not match the
    //! entries raises before the file is touched; an entry that fails its value
    //! check raises and leaves a partial file.
    std::uint64_t write(const std::filesystem::path& output_path, const FileUuid& source_file_uuid,
                        std::uint64_t source_file_size, std::uint64_t source_tick_count,
                        std::int64_t source_first_timestamp_micros, std::int64_t source_last_timestamp_micros,
                        std::uint64_t chunk_size, std::span<const OVTIndexEntry> entries) const;

    //! The same bytes into an open writer (a publication's temporary file);
    //! returns the number of bytes written.
    std::uint64_t write_to(core::FileWriter& out, const FileUuid& source_file_uuid, std::uint64_t source_file_size,
                           std::uint64_t source_tick_count, std::int64_t source_first_timestamp_micros,
                           std::int64_t source_last_timestamp_micros, std::uint64_t chunk_size,
                           std::span<const OVTIndexEntry> entries) const;
};

//! Reads an index and checks its header against the file size and its entries
//! against the header. Allocates at most one entry per 40 bytes of file.
class OVTIndexReader {
public:
    [[nodiscard]] OVTIndex read(const std::filesystem::path& path) const;
};

}  // namespace tav::storage
