// storage/ovtindex_format.cpp
#include "storage/ovtindex_format.hpp"

#include <limits>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>

#include "core/LittleEndian.hpp"
#include "storage/BlockFileReader.hpp"
#include "storage/ovt_layout_rules.hpp"

namespace tav::storage::ovtindex_format {

namespace le = core::little_endian;
using Error = OVTINDEXValidationError;

namespace {

bool all_zero(std::span<const std::byte> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
}

//! The timestamp pair rule; `name` is "source", "entry" or "OVTTICK source".
//! (The i64 range rules have nothing to check on i64 values.)
// Tick times are read at nanoseconds: a time beyond their range is no tick time.
constexpr std::int64_t MAX_TIMESTAMP_MICROS = std::numeric_limits<std::int64_t>::max() / 1000;

void check_timestamp_pair(std::string_view name, std::uint64_t count, std::int64_t first, std::int64_t last) {
    if (count == 0) {
        if (first != 0 || last != 0) {
            std::string message = "Zero-tick ";
            message += name;
            message += " metadata must use zero first/last timestamps.";
            throw Error(message);
        }
    } else if (first > last) {
        ovt_layout::raise<Error>(name, " first timestamp must be less than or equal to last timestamp.");
    } else if (first < -MAX_TIMESTAMP_MICROS || last > MAX_TIMESTAMP_MICROS) {
        ovt_layout::raise<Error>(name, " timestamps must lie between the years 1677 and 2262.");
    }
}

// The end of a run of records, in 128 bits: entry fields come from the file
// and their 64-bit sum or product may wrap.
using Wide = unsigned __int128;
Wide record_end(std::uint64_t offset, std::uint64_t count, std::uint64_t record_size) {
    return Wide{offset} + Wide{count} * record_size;
}

}  // namespace

HeaderFieldBytes pack_index_header(const FileUuid& source_file_uuid, std::uint64_t source_file_size,
                                   std::uint64_t source_tick_count, std::int64_t source_first_timestamp_micros,
                                   std::int64_t source_last_timestamp_micros, std::uint64_t chunk_size,
                                   std::uint64_t entry_count) {
    if (source_file_uuid.is_nil()) {
        throw Error("Source file UUID must be non-zero.");
    }
    if (chunk_size == 0) {
        throw Error("Chunk size must be greater than zero.");
    }
    check_timestamp_pair("source", source_tick_count, source_first_timestamp_micros, source_last_timestamp_micros);
    if (entry_count != expected_entry_count(source_tick_count, chunk_size)) {
        throw Error("Entry count " + std::to_string(entry_count) + " does not match source tick count.");
    }
    HeaderFieldBytes bytes{};
    core::SpanByteWriter out(bytes);
    out.write_bytes(MAGIC);
    out.write_u16(MAJOR_VERSION);
    out.write_u16(MINOR_VERSION);
    out.write_u32(HEADER_SIZE);
    out.write_u32(INDEX_ENTRY_SIZE);
    out.write_bytes(std::as_bytes(std::span(source_file_uuid.bytes)));
    out.write_u64(source_file_size);
    out.write_u64(source_tick_count);
    out.write_i64(source_first_timestamp_micros);
    out.write_i64(source_last_timestamp_micros);
    out.write_u64(chunk_size);
    out.write_u64(entry_count);
    out.write_u64(HEADER_SIZE);  // entries offset
    // Reserved checksum and reserved bytes stay zero.
    return bytes;
}

OVTIndexHeader unpack_index_header(std::span<const std::byte> data) {
    if (data.size() < HEADER_FIELDS_SIZE) {
        throw Error("File is smaller than the OVTINDEX v1 header.");
    }
    if (data.size() >= HEADER_SIZE && !all_zero(data.subspan(HEADER_FIELDS_SIZE, HEADER_SIZE - HEADER_FIELDS_SIZE))) {
        throw Error("Reserved header padding must be zero in v1.");
    }
    if (std::memcmp(data.data(), MAGIC.data(), MAGIC.size()) != 0) {
        throw Error("Invalid OVTINDEX magic bytes.");
    }
    core::ByteReader in(data.first(HEADER_FIELDS_SIZE));
    in.skip(MAGIC.size());
    OVTIndexHeader header;
    header.major_version = in.read_u16();
    header.minor_version = in.read_u16();
    header.header_size = in.read_u32();
    header.entry_size = in.read_u32();
    header.source_file_uuid = FileUuid::from_bytes(in.read_bytes(16));
    header.source_file_size = in.read_u64();
    header.source_tick_count = in.read_u64();
    header.source_first_timestamp_micros = in.read_i64();
    header.source_last_timestamp_micros = in.read_i64();
    header.chunk_size = in.read_u64();
    header.entry_count = in.read_u64();
    header.entries_offset = in.read_u64();
    header.reserved_checksum = in.read_u64();
    const auto reserved = in.read_bytes(header.reserved.size());
    std::copy(reserved.begin(), reserved.end(), header.reserved.begin());
    return header;
}

EntryBytes pack_index_entry(const OVTIndexEntry& entry) {
    check_timestamp_pair("entry", entry.tick_count, entry.first_timestamp_micros, entry.last_timestamp_micros);
    EntryBytes bytes{};
    core::SpanByteWriter out(bytes);
    out.write_u64(entry.chunk_id);
    out.write_i64(entry.first_timestamp_micros);
    out.write_i64(entry.last_timestamp_micros);
    out.write_u64(entry.byte_offset);
    out.write_u64(entry.tick_count);
    return bytes;
}

OVTIndexEntry unpack_index_entry(std::span<const std::byte> data) {
    if (data.size() != INDEX_ENTRY_SIZE) {
        throw Error("Index entry is truncated.");
    }
    OVTIndexEntry entry;
    entry.chunk_id = le::load<std::uint64_t>(data, 0);
    entry.first_timestamp_micros = le::load<std::int64_t>(data, 8);
    entry.last_timestamp_micros = le::load<std::int64_t>(data, 16);
    entry.byte_offset = le::load<std::uint64_t>(data, 24);
    entry.tick_count = le::load<std::uint64_t>(data, 32);
    return entry;
}

std::filesystem::path default_index_path(const std::filesystem::path& ovttick_path) {
    std::filesystem::path path = ovttick_path;
    path.replace_extension(INDEX_EXTENSION);
    return path;
}

namespace {

void check_index_header(const OVTIndexHeader& h, std::uint64_t file_size) {
    if (h.major_version != MAJOR_VERSION) {
        throw Error("Unsupported OVTINDEX major version: " + std::to_string(h.major_version));
    }
    if (h.header_size != HEADER_SIZE) {
        throw Error("Invalid OVTINDEX header size.");
    }
    if (h.entry_size != INDEX_ENTRY_SIZE) {
        throw Error("Invalid OVTINDEX entry size.");
    }
    if (h.entries_offset != HEADER_SIZE) {
        throw Error("Invalid OVTINDEX entries offset.");
    }
    if (h.reserved_checksum != 0) {
        throw Error("Reserved checksum field must be zero in v1.");
    }
    if (!all_zero(h.reserved)) {
        throw Error("Reserved header bytes must be zero in v1.");
    }
    if (h.source_file_uuid.is_nil()) {
        throw Error("Source file UUID must be non-zero.");
    }
    if (h.chunk_size == 0) {
        throw Error("Chunk size must be greater than zero.");
    }
    check_timestamp_pair("source", h.source_tick_count, h.source_first_timestamp_micros,
                         h.source_last_timestamp_micros);
    if (h.entry_count != expected_entry_count(h.source_tick_count, h.chunk_size)) {
        throw Error("Entry count does not match chunk metadata.");
    }
    if (Wide{file_size} != record_end(h.entries_offset, h.entry_count, h.entry_size)) {
        throw Error("OVTINDEX file size does not match metadata.");
    }
}

void check_entries(const OVTIndexHeader& h, const std::vector<OVTIndexEntry>& entries) {
    if (entries.size() != h.entry_count) {
        throw Error("Entry count does not match header.");
    }
    Wide covered = 0;
    for (std::size_t position = 0; position < entries.size(); ++position) {
        const OVTIndexEntry& entry = entries[position];
        check_timestamp_pair("entry", entry.tick_count, entry.first_timestamp_micros, entry.last_timestamp_micros);
        if (entry.chunk_id != position) {
            throw Error("Chunk IDs must be contiguous from zero.");
        }
        if (entry.tick_count > h.chunk_size) {
            throw Error("Index entry tick count exceeds chunk size.");
        }
        if (entry.tick_count == 0) {
            throw Error("Index entry tick count must be non-zero.");
        }
        if (position > 0) {
            const OVTIndexEntry& previous = entries[position - 1];
            if (entry.first_timestamp_micros < previous.last_timestamp_micros) {
                throw Error("Index entry timestamps are not monotonic.");
            }
            if (Wide{entry.byte_offset} !=
                record_end(previous.byte_offset, previous.tick_count, ovttick_format::TICK_RECORD_SIZE)) {
                throw Error("Index entry byte offsets are not contiguous.");
            }
        }
        covered += entry.tick_count;
    }
    if (covered != h.source_tick_count) {
        throw Error("Index entries do not cover all source ticks.");
    }
    if (!entries.empty()) {
        if (entries.front().first_timestamp_micros != h.source_first_timestamp_micros) {
            throw Error("First entry timestamp does not match header.");
        }
        if (entries.back().last_timestamp_micros != h.source_last_timestamp_micros) {
            throw Error("Last entry timestamp does not match header.");
        }
    }
}

void check_source_header(const OVTTICKHeader& h, std::uint64_t file_size) {
    using namespace ovttick_format;
    using ovt_layout::check_no_overlap;
    using ovt_layout::check_present_range;
    using ovt_layout::check_range;
    if (h.major_version != ovttick_format::MAJOR_VERSION) {
        throw Error("Unsupported OVTTICK major version: " + std::to_string(h.major_version));
    }
    if (h.header_size < ovttick_format::HEADER_SIZE) {
        throw Error("OVTTICK header size is smaller than v1 minimum.");
    }
    if (h.header_size > file_size) {
        throw Error("OVTTICK header size is larger than the file.");
    }
    if (h.file_uuid.is_nil()) {
        throw Error("OVTTICK file UUID must be non-zero.");
    }
    const std::uint64_t unknown_required = h.header_flags & REQUIRED_FLAG_MASK & ~KNOWN_REQUIRED_FLAGS;
    if (unknown_required != 0) {
        throw Error("Unknown required OVTTICK header flags set: " + std::to_string(unknown_required));
    }
    if ((h.header_flags & (FLAG_BLOCK_COMPRESSED | FLAG_WHOLE_FILE_COMPRESSED)) != 0) {
        throw Error("OVTTICK v1 tick records must be uncompressed.");
    }
    const bool has_index = (h.header_flags & FLAG_HAS_INDEX) != 0;
    const bool has_extensions = (h.header_flags & FLAG_HAS_EXTENSION_DIRECTORY) != 0;
    constexpr std::string_view INDEX = "OVTTICK index";
    constexpr std::string_view EXTENSIONS = "OVTTICK extension directory";
    if (has_index) {
        check_present_range<Error>(INDEX, h.index_offset, h.index_length, file_size);
    } else if (h.index_offset != 0 || h.index_length != 0) {
        throw Error("OVTTICK index offset/length must be zero when absent.");
    }
    if (has_extensions) {
        check_present_range<Error>(EXTENSIONS, h.extension_directory_offset, h.extension_directory_length, file_size);
    } else if (h.extension_directory_offset != 0 || h.extension_directory_length != 0) {
        throw Error("OVTTICK extension directory offset/length must be zero when absent.");
    }
    if (h.tick_record_schema_id != TICK_RECORD_SCHEMA_ID) {
        throw Error("Unsupported OVTTICK tick record schema: " + std::to_string(h.tick_record_schema_id));
    }
    if (h.tick_record_size != TICK_RECORD_SIZE) {
        throw Error("Invalid OVTTICK v1 tick record size: " + std::to_string(h.tick_record_size));
    }
    if (h.reserved_checksum != 0) {
        throw Error("OVTTICK reserved checksum field must be zero.");
    }
    if (!all_zero(h.reserved)) {
        throw Error("OVTTICK reserved header bytes must be zero.");
    }
    if (h.price_scale == 0) {
        throw Error("OVTTICK price scale must be greater than zero.");
    }
    check_timestamp_pair("OVTTICK source", h.tick_count, h.first_timestamp_micros, h.last_timestamp_micros);
    check_range<Error>("OVTTICK metadata", h.metadata_offset, h.metadata_length, 1, file_size);
    check_range<Error>("OVTTICK tick data", h.tick_data_offset, h.tick_count, h.tick_record_size, file_size);
    const std::uint64_t tick_bytes = h.tick_count * h.tick_record_size;  // fits: inside the file
    if (h.metadata_offset < h.header_size) {
        throw Error("OVTTICK metadata overlaps the fixed header.");
    }
    if (ovt_layout::overlaps(h.metadata_offset, h.metadata_length, h.tick_data_offset, tick_bytes)) {
        throw Error("OVTTICK metadata overlaps tick data.");
    }
    if (has_index) {
        check_no_overlap<Error>(INDEX, h.index_offset, h.index_length, "header", 0, h.header_size);
        check_no_overlap<Error>(INDEX, h.index_offset, h.index_length, "metadata", h.metadata_offset,
                                h.metadata_length);
        check_no_overlap<Error>(INDEX, h.index_offset, h.index_length, "tick data", h.tick_data_offset, tick_bytes);
    }
    if (has_extensions) {
        const auto offset = h.extension_directory_offset;
        const auto length = h.extension_directory_length;
        check_no_overlap<Error>(EXTENSIONS, offset, length, "header", 0, h.header_size);
        check_no_overlap<Error>(EXTENSIONS, offset, length, "metadata", h.metadata_offset, h.metadata_length);
        check_no_overlap<Error>(EXTENSIONS, offset, length, "tick data", h.tick_data_offset, tick_bytes);
        if (has_index) {
            check_no_overlap<Error>(EXTENSIONS, offset, length, "index", h.index_offset, h.index_length);
        }
    }
}

}  // namespace

OVTTICKHeader read_source_header(BlockFileReader& file) {
    ovttick_format::HeaderBytes bytes{};
    const std::size_t got = file.read_at(0, bytes);
    if (got < ovttick_format::HEADER_SIZE) {
        throw Error("File is smaller than the OVTTICK v1 header.");
    }
    if (std::memcmp(bytes.data(), ovttick_format::MAGIC.data(), ovttick_format::MAGIC.size()) != 0) {
        throw Error("Invalid OVTTICK magic bytes.");
    }
    return ovttick_format::unpack_header(bytes);
}

OVTTICKSourceReport validate_source(const std::filesystem::path& path) {
    BlockFileReader file(path);
    OVTTICKSourceReport report;
    report.path = path;
    report.file_size = file.size();
    report.header = read_source_header(file);
    check_source_header(report.header, report.file_size);
    report.metadata_entries = ovt_layout::walk_metadata<Error>(
        file, report.header.metadata_offset, report.header.metadata_length,
        "OVTTICK metadata TLV entry header is truncated.", "OVTTICK metadata TLV field ", " extends beyond metadata.");
    return report;
}

void check_index_against_source(const OVTIndex& index, const OVTTICKSourceReport& source) {
    const OVTIndexHeader& h = index.header;
    const OVTTICKHeader& s = source.header;
    if (h.source_file_uuid != s.file_uuid) {
        throw Error("Index source UUID does not match OVTTICK.");
    }
    if (h.source_file_size != source.file_size) {
        throw Error("Index source file size does not match OVTTICK.");
    }
    if (h.source_tick_count != s.tick_count) {
        throw Error("Index source tick count does not match OVTTICK.");
    }
    if (h.source_first_timestamp_micros != s.first_timestamp_micros) {
        throw Error("Index first timestamp does not match OVTTICK.");
    }
    if (h.source_last_timestamp_micros != s.last_timestamp_micros) {
        throw Error("Index last timestamp does not match OVTTICK.");
    }
    if (!index.entries.empty()) {
        if (index.entries.front().byte_offset != s.tick_data_offset) {
            throw Error("Index first byte offset does not match OVTTICK.");
        }
        const OVTIndexEntry& last = index.entries.back();
        if (record_end(last.byte_offset, last.tick_count, ovttick_format::TICK_RECORD_SIZE) !=
            record_end(s.tick_data_offset, s.tick_count, s.tick_record_size)) {
            throw Error("Index byte range does not cover OVTTICK ticks.");
        }
    }
}

OVTIndex validate_ovtindex_file(const std::filesystem::path& path,
                                const std::optional<std::filesystem::path>& source_ovttick_path) {
    OVTIndex index = OVTIndexReader{}.read(path);
    if (source_ovttick_path) {
        check_index_against_source(index, validate_source(*source_ovttick_path));
    }
    return index;
}

}  // namespace tav::storage::ovtindex_format

namespace tav::storage {

std::uint64_t OVTIndexWriter::write_to(core::FileWriter& out, const FileUuid& source_file_uuid,
                                       std::uint64_t source_file_size, std::uint64_t source_tick_count,
                                       std::int64_t source_first_timestamp_micros,
                                       std::int64_t source_last_timestamp_micros, std::uint64_t chunk_size,
                                       std::span<const OVTIndexEntry> entries) const {
    using namespace ovtindex_format;
    const auto header = pack_index_header(source_file_uuid, source_file_size, source_tick_count,
                                          source_first_timestamp_micros, source_last_timestamp_micros, chunk_size,
                                          entries.size());
    const std::uint64_t start = out.position();
    out.write(header);
    static constexpr std::array<std::byte, HEADER_SIZE - HEADER_FIELDS_SIZE> PADDING{};
    out.write(PADDING);
    for (const OVTIndexEntry& entry : entries) {
        out.write(pack_index_entry(entry));
    }
    return out.position() - start;
}

std::uint64_t OVTIndexWriter::write(const std::filesystem::path& output_path, const FileUuid& source_file_uuid,
                                    std::uint64_t source_file_size, std::uint64_t source_tick_count,
                                    std::int64_t source_first_timestamp_micros,
                                    std::int64_t source_last_timestamp_micros, std::uint64_t chunk_size,
                                    std::span<const OVTIndexEntry> entries) const {
    // The header is checked against the entries before anything is created.
    (void)ovtindex_format::pack_index_header(source_file_uuid, source_file_size, source_tick_count,
                                             source_first_timestamp_micros, source_last_timestamp_micros,
                                             chunk_size, entries.size());
    if (output_path.has_parent_path()) {
        std::filesystem::create_directories(output_path.parent_path());
    }
    const int fd = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        core::throw_os_error("Could not create", output_path.string(), errno);
    }
    core::FileWriter out(fd, output_path);
    write_to(out, source_file_uuid, source_file_size, source_tick_count, source_first_timestamp_micros,
             source_last_timestamp_micros, chunk_size, entries);
    out.close();
    return std::filesystem::file_size(output_path);
}

OVTIndex OVTIndexReader::read(const std::filesystem::path& path) const {
    using namespace ovtindex_format;
    BlockFileReader file(path);
    std::array<std::byte, HEADER_SIZE> header_bytes{};
    const std::size_t got = file.read_at(0, header_bytes);
    OVTIndex index;
    index.path = path;
    index.header = unpack_index_header(std::span(header_bytes).first(got));
    check_index_header(index.header, file.size());
    // The file size matched 128 + 40 * entry_count, so this allocation is
    // bounded by the bytes that actually exist.
    const std::uint64_t entry_count = index.header.entry_count;
    std::vector<std::byte> raw(static_cast<std::size_t>(entry_count * INDEX_ENTRY_SIZE));
    const std::size_t read = file.read_at(index.header.entries_offset, raw);
    const std::size_t whole = read / INDEX_ENTRY_SIZE;
    index.entries.reserve(whole);
    for (std::size_t k = 0; k < whole; ++k) {
        index.entries.push_back(unpack_index_entry(std::span(raw).subspan(k * INDEX_ENTRY_SIZE, INDEX_ENTRY_SIZE)));
    }
    if (read % INDEX_ENTRY_SIZE != 0) {
        throw OVTINDEXValidationError("Index entry is truncated.");  // the file shrank while being read
    }
    check_entries(index.header, index.entries);
    return index;
}

}  // namespace tav::storage
