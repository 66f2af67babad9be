// storage/ovttick_format.hpp
//
// OVTTICK version 1.0: the ticks of one instrument in time order as 40-byte
// fixed-point records behind a 256-byte header and a block of typed metadata
// entries. All integers are little-endian and nothing is aligned:
//
//   [0, 256)                          header (fields below, then 116 zero bytes)
//   [metadata_offset, +metadata_length)   TLV entries: u16 type, u32 length, value
//   [tick_data_offset, +40 * tick_count)  records: i64 us, i64 bid, i64 ask,
//                                         i64 volume, u32 flags, u32 zero
//
// Prices are the real price times the file's price scale. Record i sits at
// tick_data_offset + 40 * i, which the chunk index and the chunk cache rely on.
// A written file is exactly 256 + metadata_length + 40 * tick_count bytes.
//
// The layout constants are shared with the index module and the chunk decoder.
// Nothing here keeps state; every check raises OVTTICKValidationError on the
// first violated rule, in a fixed order, with a fixed message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Errors.hpp"
#include "storage/FileUuid.hpp"

namespace tav::storage {

//! Base of the OVTTICK format errors.
class OVTTICKError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! Every violated rule of the OVTTICK format.
class OVTTICKValidationError : public OVTTICKError {
public:
    using OVTTICKError::OVTTICKError;
};

//! The header fields after the magic, in file order.
struct OVTTICKHeader {
    std::uint16_t major_version = 0;
    std::uint16_t minor_version = 0;
    std::uint32_t header_size = 0;
    std::uint64_t header_flags = 0;
    FileUuid file_uuid;
    std::uint64_t metadata_offset = 0;
    std::uint64_t metadata_length = 0;
    std::uint64_t tick_data_offset = 0;
    std::uint32_t tick_record_size = 0;
    std::uint32_t tick_record_schema_id = 0;
    std::uint64_t tick_count = 0;
    std::int64_t first_timestamp_micros = 0;
    std::int64_t last_timestamp_micros = 0;
    std::uint64_t price_scale = 0;
    std::uint64_t index_offset = 0;
    std::uint64_t index_length = 0;
    std::uint64_t extension_directory_offset = 0;
    std::uint64_t extension_directory_length = 0;
    std::uint32_t reserved_checksum = 0;
    std::array<std::byte, 116> reserved{};

    friend bool operator==(const OVTTICKHeader&, const OVTTICKHeader&) = default;
};

struct OVTTICKValidationReport {
    std::filesystem::path path;
    OVTTICKHeader header;
    std::uint64_t file_size = 0;
    std::uint64_t metadata_entries = 0;
};

//! One decoded tick record.
struct OVTTICKRecord {
    std::int64_t timestamp_micros = 0;
    std::int64_t bid_price = 0;
    std::int64_t ask_price = 0;
    std::int64_t volume = 0;
    std::uint32_t record_flags = 0;
    std::uint32_t reserved = 0;
};

namespace ovttick_format {

inline constexpr std::string_view MAGIC{"OVTTICK\0", 8};
inline constexpr std::uint16_t MAJOR_VERSION = 1;
inline constexpr std::uint16_t MINOR_VERSION = 0;
inline constexpr std::uint32_t HEADER_SIZE = 256;
inline constexpr std::uint32_t TICK_RECORD_SIZE = 40;
inline constexpr std::uint32_t TICK_RECORD_SCHEMA_ID = 1;
inline constexpr std::size_t TLV_HEADER_SIZE = 6;
inline constexpr std::size_t RESERVED_HEADER_BYTES = 116;

//! Byte offsets of the header fields (HEADER_STRUCT).
namespace header_field {
inline constexpr std::size_t MAGIC = 0;
inline constexpr std::size_t MAJOR_VERSION = 8;
inline constexpr std::size_t MINOR_VERSION = 10;
inline constexpr std::size_t HEADER_SIZE = 12;
inline constexpr std::size_t HEADER_FLAGS = 16;
inline constexpr std::size_t FILE_UUID = 24;
inline constexpr std::size_t METADATA_OFFSET = 40;
inline constexpr std::size_t METADATA_LENGTH = 48;
inline constexpr std::size_t TICK_DATA_OFFSET = 56;
inline constexpr std::size_t TICK_RECORD_SIZE = 64;
inline constexpr std::size_t TICK_RECORD_SCHEMA_ID = 68;
inline constexpr std::size_t TICK_COUNT = 72;
inline constexpr std::size_t FIRST_TIMESTAMP = 80;
inline constexpr std::size_t LAST_TIMESTAMP = 88;
inline constexpr std::size_t PRICE_SCALE = 96;
inline constexpr std::size_t INDEX_OFFSET = 104;
inline constexpr std::size_t INDEX_LENGTH = 112;
inline constexpr std::size_t EXTENSION_DIRECTORY_OFFSET = 120;
inline constexpr std::size_t EXTENSION_DIRECTORY_LENGTH = 128;
inline constexpr std::size_t RESERVED_CHECKSUM = 136;
inline constexpr std::size_t RESERVED = 140;
}  // namespace header_field

//! Byte offsets of the record fields (TICK_RECORD_STRUCT).
namespace record_field {
inline constexpr std::size_t TIMESTAMP = 0;
inline constexpr std::size_t BID = 8;
inline constexpr std::size_t ASK = 16;
inline constexpr std::size_t VOLUME = 24;
inline constexpr std::size_t FLAGS = 32;
inline constexpr std::size_t RESERVED = 36;
}  // namespace record_field

inline constexpr std::uint64_t FLAG_HAS_INDEX = 1;
inline constexpr std::uint64_t FLAG_HAS_EXTENSION_DIRECTORY = 2;
inline constexpr std::uint64_t FLAG_BLOCK_COMPRESSED = 4;
inline constexpr std::uint64_t FLAG_WHOLE_FILE_COMPRESSED = 8;
inline constexpr std::uint64_t KNOWN_REQUIRED_FLAGS = 15;
//! The low 32 flag bits must all be known; the high 32 are not examined.
inline constexpr std::uint64_t REQUIRED_FLAG_MASK = 4294967295ULL;

inline constexpr std::uint32_t RECORD_FLAG_VOLUME_UNAVAILABLE = 1;
inline constexpr std::uint32_t RECORD_FLAG_SYNTHETIC_TICK = 2;
inline constexpr std::uint32_t RECORD_FLAG_CORRECTED_TICK = 4;
inline constexpr std::uint32_t RECORD_FLAG_SOURCE_ANOMALY = 8;
inline constexpr std::uint32_t KNOWN_RECORD_FLAGS = 15;

inline constexpr std::int64_t TLV_SYMBOL = 1;
inline constexpr std::int64_t TLV_DATA_SOURCE = 2;
inline constexpr std::int64_t TLV_SOURCE_TIMEZONE = 3;
inline constexpr std::int64_t TLV_CREATED_UTC_MICROS = 4;
inline constexpr std::int64_t TLV_DISPLAY_DIGITS = 5;
inline constexpr std::int64_t TLV_VOLUME_SEMANTICS = 6;
inline constexpr std::int64_t TLV_IMPORTER_NAME = 7;
inline constexpr std::int64_t TLV_IMPORTER_VERSION = 8;
inline constexpr std::int64_t TLV_SOURCE_HASH = 9;  // reserved: never written or read
inline constexpr std::int64_t TLV_NOTES = 10;       // reserved: never written or read
//! i64: what every record's volume was multiplied by (10 for tenths, 100 for
//! hundredths). Written only when it is above 1; a file without it holds
//! whole volumes, as every file written before it did.
inline constexpr std::int64_t TLV_VOLUME_SCALE = 11;

inline constexpr std::uint64_t UINT16_MAX_VALUE = std::numeric_limits<std::uint16_t>::max();
inline constexpr std::uint64_t UINT32_MAX_VALUE = std::numeric_limits<std::uint32_t>::max();
inline constexpr std::uint64_t UINT64_MAX_VALUE = std::numeric_limits<std::uint64_t>::max();

using HeaderBytes = std::array<std::byte, HEADER_SIZE>;
using RecordBytes = std::array<std::byte, TICK_RECORD_SIZE>;

//! The 6-byte entry header followed by the value. Raises "TLV field type out
//! of range: {field_type}" outside 0..65535 and "TLV value is too large." past
//! 4294967295 bytes. (The type is taken wide so a bad caller value is refused,
//! not silently truncated.)
[[nodiscard]] std::vector<std::byte> encode_tlv_entry(std::int64_t field_type, std::span<const std::byte> value);
//! The text's UTF-8 bytes as one entry.
[[nodiscard]] std::vector<std::byte> encode_tlv_text(std::int64_t field_type, std::string_view text);
//! A u16 value; outside 0..65535 raises "TLV uint16 value is outside unsigned range."
[[nodiscard]] std::vector<std::byte> encode_tlv_uint16(std::int64_t field_type, std::int64_t value);
//! An i64 value.
[[nodiscard]] std::vector<std::byte> encode_tlv_int64(std::int64_t field_type, std::int64_t value);
//! The entries of the pairs, in order.
[[nodiscard]] std::vector<std::byte> build_metadata_tlv(
    std::span<const std::pair<std::int64_t, std::vector<std::byte>>> entries);

//! The 256 header bytes of a written file (flags 0, metadata at 256, tick data
//! right after it). Raises "File UUID must be non-zero.", then the rules of
//! validate_header_values, then "Tick data offset is outside unsigned range.".
[[nodiscard]] HeaderBytes pack_header(const FileUuid& file_uuid, std::uint64_t metadata_length,
                                      std::uint64_t tick_count, std::int64_t first_timestamp_micros,
                                      std::int64_t last_timestamp_micros, std::uint64_t price_scale);

//! The 40 record bytes. Raises "Unknown v1 record flags set: {record_flags}"
//! for a flag outside KNOWN_RECORD_FLAGS; price and time order are the caller's.
[[nodiscard]] RecordBytes pack_tick_record(std::int64_t timestamp_micros, std::int64_t bid_price,
                                           std::int64_t ask_price, std::int64_t volume,
                                           std::uint32_t record_flags);
//! pack_tick_record into a caller's 40 bytes: the writer's hot path.
void pack_tick_record_into(std::span<std::byte, TICK_RECORD_SIZE> out, std::int64_t timestamp_micros,
                           std::int64_t bid_price, std::int64_t ask_price, std::int64_t volume,
                           std::uint32_t record_flags);

//! The header from the first 256 bytes. Raises "File is smaller than the v1
//! header." or "Invalid OVTTICK magic bytes."; nothing else is checked.
[[nodiscard]] OVTTICKHeader unpack_header(std::span<const std::byte> data);

//! One record from exactly 40 bytes; no rule is checked.
[[nodiscard]] OVTTICKRecord unpack_tick_record(std::span<const std::byte, TICK_RECORD_SIZE> data) noexcept;

//! The header value rules: "Price scale must be greater than zero.", then
//! "Zero-tick files must use zero first/last timestamps." or "First timestamp
//! must be less than or equal to last timestamp.". (Lengths and counts are
//! unsigned here, so the negative and range rules have nothing to check.)
void validate_header_values(std::uint64_t metadata_length, std::uint64_t tick_count,
                            std::int64_t first_timestamp_micros, std::int64_t last_timestamp_micros,
                            std::uint64_t price_scale);

//! The value of the first metadata entry of `field_type`; nothing when the
//! file has none. Raises as validate_ovttick_file does for a file whose
//! header or metadata block is broken.
[[nodiscard]] std::optional<std::vector<std::byte>> read_metadata_value(const std::filesystem::path& path,
                                                                        std::int64_t field_type);
//! The file's volume scale (TLV_VOLUME_SCALE), 1 without one.
[[nodiscard]] std::int64_t read_volume_scale(const std::filesystem::path& path);

//! Checks the header against the file size and walks the metadata block;
//! with `full`, checks every record too (read in large blocks). Raises
//! OVTTICKValidationError on the first violated rule; a missing or unreadable
//! file raises core::FileNotFoundError / core::OsError.
[[nodiscard]] OVTTICKValidationReport validate_ovttick_file(const std::filesystem::path& path, bool full = false);

}  // namespace ovttick_format

}  // namespace tav::storage
