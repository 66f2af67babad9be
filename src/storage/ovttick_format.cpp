// storage/ovttick_format.cpp
#include "storage/ovttick_format.hpp"

#include <algorithm>
#include <cstring>

#include "core/LittleEndian.hpp"
#include "storage/BlockFileReader.hpp"
#include "storage/ovt_layout_rules.hpp"

namespace tav::storage::ovttick_format {

namespace le = core::little_endian;
using Error = OVTTICKValidationError;

namespace {

[[noreturn]] void raise_unsigned_range(std::string_view name) {
    ovt_layout::raise<Error>(name, " is outside unsigned range.");
}

}  // namespace

std::vector<std::byte> encode_tlv_entry(std::int64_t field_type, std::span<const std::byte> value) {
    if (field_type < 0 || static_cast<std::uint64_t>(field_type) > UINT16_MAX_VALUE) {
        throw Error("TLV field type out of range: " + std::to_string(field_type));
    }
    if (value.size() > UINT32_MAX_VALUE) {
        throw Error("TLV value is too large.");
    }
    std::vector<std::byte> out;
    out.reserve(TLV_HEADER_SIZE + value.size());
    core::ByteWriter writer(out);
    writer.write_u16(static_cast<std::uint16_t>(field_type));
    writer.write_u32(static_cast<std::uint32_t>(value.size()));
    writer.write_bytes(value);
    return out;
}

std::vector<std::byte> encode_tlv_text(std::int64_t field_type, std::string_view text) {
    return encode_tlv_entry(field_type, std::as_bytes(std::span(text.data(), text.size())));
}

std::vector<std::byte> encode_tlv_uint16(std::int64_t field_type, std::int64_t value) {
    if (value < 0 || static_cast<std::uint64_t>(value) > UINT16_MAX_VALUE) {
        raise_unsigned_range("TLV uint16 value");
    }
    std::array<std::byte, 2> bytes{};
    le::store(std::span(bytes), 0, static_cast<std::uint16_t>(value));
    return encode_tlv_entry(field_type, bytes);
}

std::vector<std::byte> encode_tlv_int64(std::int64_t field_type, std::int64_t value) {
    std::array<std::byte, 8> bytes{};
    le::store(std::span(bytes), 0, value);
    return encode_tlv_entry(field_type, bytes);
}

std::vector<std::byte> build_metadata_tlv(std::span<const std::pair<std::int64_t, std::vector<std::byte>>> entries) {
    std::vector<std::byte> out;
    for (const auto& [field_type, value] : entries) {
        const auto entry = encode_tlv_entry(field_type, value);
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

void validate_header_values(std::uint64_t /*metadata_length*/, std::uint64_t tick_count,
                            std::int64_t first_timestamp_micros, std::int64_t last_timestamp_micros,
                            std::uint64_t price_scale) {
    if (price_scale == 0) {
        throw Error("Price scale must be greater than zero.");
    }
    if (tick_count == 0) {
        if (first_timestamp_micros != 0 || last_timestamp_micros != 0) {
            throw Error("Zero-tick files must use zero first/last timestamps.");
        }
    } else if (first_timestamp_micros > last_timestamp_micros) {
        throw Error("First timestamp must be less than or equal to last timestamp.");
    }
}

HeaderBytes pack_header(const FileUuid& file_uuid, std::uint64_t metadata_length, std::uint64_t tick_count,
                        std::int64_t first_timestamp_micros, std::int64_t last_timestamp_micros,
                        std::uint64_t price_scale) {
    if (file_uuid.is_nil()) {
        throw Error("File UUID must be non-zero.");
    }
    validate_header_values(metadata_length, tick_count, first_timestamp_micros, last_timestamp_micros, price_scale);
    if (metadata_length > UINT64_MAX_VALUE - HEADER_SIZE) {
        raise_unsigned_range("Tick data offset");
    }
    HeaderBytes bytes{};
    core::SpanByteWriter out(bytes);
    out.write_bytes(MAGIC);
    out.write_u16(MAJOR_VERSION);
    out.write_u16(MINOR_VERSION);
    out.write_u32(HEADER_SIZE);
    out.write_u64(0);  // header flags
    out.write_bytes(std::as_bytes(std::span(file_uuid.bytes)));
    out.write_u64(HEADER_SIZE);
    out.write_u64(metadata_length);
    out.write_u64(HEADER_SIZE + metadata_length);
    out.write_u32(TICK_RECORD_SIZE);
    out.write_u32(TICK_RECORD_SCHEMA_ID);
    out.write_u64(tick_count);
    out.write_i64(first_timestamp_micros);
    out.write_i64(last_timestamp_micros);
    out.write_u64(price_scale);
    // Index, extension directory, checksum and reserved bytes stay zero.
    return bytes;
}

void pack_tick_record_into(std::span<std::byte, TICK_RECORD_SIZE> out, std::int64_t timestamp_micros,
                           std::int64_t bid_price, std::int64_t ask_price, std::int64_t volume,
                           std::uint32_t record_flags) {
    if ((record_flags & ~KNOWN_RECORD_FLAGS) != 0) {
        throw Error("Unknown v1 record flags set: " + std::to_string(record_flags));
    }
    le::store(out, record_field::TIMESTAMP, timestamp_micros);
    le::store(out, record_field::BID, bid_price);
    le::store(out, record_field::ASK, ask_price);
    le::store(out, record_field::VOLUME, volume);
    le::store(out, record_field::FLAGS, record_flags);
    le::store(out, record_field::RESERVED, std::uint32_t{0});
}

RecordBytes pack_tick_record(std::int64_t timestamp_micros, std::int64_t bid_price, std::int64_t ask_price,
                             std::int64_t volume, std::uint32_t record_flags) {
    RecordBytes bytes{};
    pack_tick_record_into(bytes, timestamp_micros, bid_price, ask_price, volume, record_flags);
    return bytes;
}

OVTTICKHeader unpack_header(std::span<const std::byte> data) {
    if (data.size() < HEADER_SIZE) {
        throw Error("File is smaller than the v1 header.");
    }
    if (std::memcmp(data.data(), MAGIC.data(), MAGIC.size()) != 0) {
        throw Error("Invalid OVTTICK magic bytes.");
    }
    core::ByteReader in(data.first(HEADER_SIZE));
    in.skip(MAGIC.size());
    OVTTICKHeader header;
    header.major_version = in.read_u16();
    header.minor_version = in.read_u16();
    header.header_size = in.read_u32();
    header.header_flags = in.read_u64();
    header.file_uuid = FileUuid::from_bytes(in.read_bytes(16));
    header.metadata_offset = in.read_u64();
    header.metadata_length = in.read_u64();
    header.tick_data_offset = in.read_u64();
    header.tick_record_size = in.read_u32();
    header.tick_record_schema_id = in.read_u32();
    header.tick_count = in.read_u64();
    header.first_timestamp_micros = in.read_i64();
    header.last_timestamp_micros = in.read_i64();
    header.price_scale = in.read_u64();
    header.index_offset = in.read_u64();
    header.index_length = in.read_u64();
    header.extension_directory_offset = in.read_u64();
    header.extension_directory_length = in.read_u64();
    header.reserved_checksum = in.read_u32();
    const auto reserved = in.read_bytes(RESERVED_HEADER_BYTES);
    std::copy(reserved.begin(), reserved.end(), header.reserved.begin());
    return header;
}

OVTTICKRecord unpack_tick_record(std::span<const std::byte, TICK_RECORD_SIZE> data) noexcept {
    OVTTICKRecord record;
    record.timestamp_micros = le::load<std::int64_t>(data, record_field::TIMESTAMP);
    record.bid_price = le::load<std::int64_t>(data, record_field::BID);
    record.ask_price = le::load<std::int64_t>(data, record_field::ASK);
    record.volume = le::load<std::int64_t>(data, record_field::VOLUME);
    record.record_flags = le::load<std::uint32_t>(data, record_field::FLAGS);
    record.reserved = le::load<std::uint32_t>(data, record_field::RESERVED);
    return record;
}

namespace {

void check_header(const OVTTICKHeader& h, std::uint64_t file_size) {
    using ovt_layout::check_no_overlap;
    using ovt_layout::check_present_range;
    using ovt_layout::check_range;
    if (h.major_version != MAJOR_VERSION) {
        throw Error("Unsupported OVTTICK major version: " + std::to_string(h.major_version));
    }
    if (h.header_size < HEADER_SIZE) {
        throw Error("Header size is smaller than the v1 minimum.");
    }
    if (h.header_size > file_size) {
        throw Error("Header size is larger than the file.");
    }
    if (h.file_uuid.is_nil()) {
        throw Error("File UUID must be non-zero.");
    }
    const std::uint64_t unknown_required = h.header_flags & REQUIRED_FLAG_MASK & ~KNOWN_REQUIRED_FLAGS;
    if (unknown_required != 0) {
        throw Error("Unknown required header flags set: " + std::to_string(unknown_required));
    }
    if ((h.header_flags & (FLAG_BLOCK_COMPRESSED | FLAG_WHOLE_FILE_COMPRESSED)) != 0) {
        throw Error("OVTTICK v1 tick records must be uncompressed.");
    }
    const bool has_index = (h.header_flags & FLAG_HAS_INDEX) != 0;
    const bool has_extensions = (h.header_flags & FLAG_HAS_EXTENSION_DIRECTORY) != 0;
    if (has_index) {
        check_present_range<Error>("index", h.index_offset, h.index_length, file_size);
        check_no_overlap<Error>("index", h.index_offset, h.index_length, "header", 0, h.header_size);
    } else if (h.index_offset != 0 || h.index_length != 0) {
        throw Error("Index offset/length must be zero when absent.");
    }
    if (has_extensions) {
        check_present_range<Error>("extension directory", h.extension_directory_offset,
                                   h.extension_directory_length, file_size);
        check_no_overlap<Error>("extension directory", h.extension_directory_offset, h.extension_directory_length,
                                "header", 0, h.header_size);
    } else if (h.extension_directory_offset != 0 || h.extension_directory_length != 0) {
        throw Error("Extension directory offset/length must be zero when absent.");
    }
    if (h.tick_record_schema_id != TICK_RECORD_SCHEMA_ID) {
        throw Error("Unsupported tick record schema: " + std::to_string(h.tick_record_schema_id));
    }
    if (h.tick_record_size != TICK_RECORD_SIZE) {
        throw Error("Invalid v1 tick record size: " + std::to_string(h.tick_record_size));
    }
    if (h.reserved_checksum != 0) {
        throw Error("Reserved checksum field must be zero in v1.");
    }
    if (std::any_of(h.reserved.begin(), h.reserved.end(), [](std::byte b) { return b != std::byte{0}; })) {
        throw Error("Reserved header bytes must be zero in v1.");
    }
    validate_header_values(h.metadata_length, h.tick_count, h.first_timestamp_micros, h.last_timestamp_micros,
                           h.price_scale);
    check_range<Error>("metadata", h.metadata_offset, h.metadata_length, 1, file_size);
    check_range<Error>("tick data", h.tick_data_offset, h.tick_count, h.tick_record_size, file_size);
    // Both ranges are inside the file now, so their byte lengths fit in 64 bits.
    const std::uint64_t tick_bytes = h.tick_count * h.tick_record_size;
    if (h.metadata_offset < h.header_size) {
        throw Error("Metadata block overlaps the fixed header.");
    }
    if (ovt_layout::overlaps(h.metadata_offset, h.metadata_length, h.tick_data_offset, tick_bytes)) {
        throw Error("Metadata block overlaps tick data.");
    }
    if (has_index) {
        check_no_overlap<Error>("index", h.index_offset, h.index_length, "metadata", h.metadata_offset,
                                h.metadata_length);
        check_no_overlap<Error>("index", h.index_offset, h.index_length, "tick data", h.tick_data_offset, tick_bytes);
    }
    if (has_extensions) {
        const auto offset = h.extension_directory_offset;
        const auto length = h.extension_directory_length;
        check_no_overlap<Error>("extension directory", offset, length, "metadata", h.metadata_offset,
                                h.metadata_length);
        check_no_overlap<Error>("extension directory", offset, length, "tick data", h.tick_data_offset, tick_bytes);
        if (has_index) {
            check_no_overlap<Error>("extension directory", offset, length, "index", h.index_offset, h.index_length);
        }
    }
}

}  // namespace

OVTTICKValidationReport validate_ovttick_file(const std::filesystem::path& path, bool full) {
    BlockFileReader file(path);
    HeaderBytes bytes{};
    const std::size_t got = file.read_at(0, bytes);
    OVTTICKValidationReport report;
    report.path = path;
    report.file_size = file.size();
    report.header = unpack_header(std::span(bytes).first(got));
    const OVTTICKHeader& header = report.header;
    check_header(header, report.file_size);
    report.metadata_entries = ovt_layout::walk_metadata<Error>(
        file, header.metadata_offset, header.metadata_length, "Metadata TLV entry header is truncated.",
        "Metadata TLV field ", " extends beyond the metadata block.");
    if (full) {
        ovt_layout::scan_records<Error>(file, header.tick_data_offset, header.tick_count,
                                        [](std::uint64_t, std::int64_t) {});
    }
    return report;
}

std::optional<std::vector<std::byte>> read_metadata_value(const std::filesystem::path& path, std::int64_t field_type) {
    BlockFileReader file(path);
    HeaderBytes bytes{};
    const std::size_t got = file.read_at(0, bytes);
    const OVTTICKHeader header = unpack_header(std::span(bytes).first(got));
    check_header(header, file.size());
    file.seek(header.metadata_offset);
    std::uint64_t remaining = header.metadata_length;
    while (remaining >= TLV_HEADER_SIZE) {
        const auto entry = file.next(TLV_HEADER_SIZE);
        if (entry.size() < TLV_HEADER_SIZE) {
            break;
        }
        const auto type = le::load<std::uint16_t>(entry, 0);
        const auto length = le::load<std::uint32_t>(entry, 2);
        remaining -= TLV_HEADER_SIZE;
        if (length > remaining) {
            throw Error("Metadata TLV field " + std::to_string(type) + " extends beyond the metadata block.");
        }
        if (type == field_type) {
            const auto value = file.next(length);
            return std::vector<std::byte>(value.begin(), value.end());
        }
        file.skip(length);
        remaining -= length;
    }
    return std::nullopt;
}

std::int64_t read_volume_scale(const std::filesystem::path& path) {
    const auto value = read_metadata_value(path, TLV_VOLUME_SCALE);
    if (!value || value->size() != sizeof(std::int64_t)) {
        return 1;
    }
    const auto scale = le::load<std::int64_t>(*value, 0);
    return scale > 1 ? scale : 1;
}

}  // namespace tav::storage::ovttick_format
