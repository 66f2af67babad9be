// storage/OVTIndexBuilder.cpp
#include "storage/OVTIndexBuilder.hpp"

#include <algorithm>
#include <system_error>

#include "core/AtomicFile.hpp"
#include "storage/BlockFileReader.hpp"
#include "storage/ovt_layout_rules.hpp"

namespace tav::storage {

namespace fs = std::filesystem;

namespace ovtindex_format {

std::vector<OVTIndexEntry> build_index_entries(const fs::path& source_path, std::uint64_t chunk_size) {
    using Error = OVTINDEXValidationError;
    BlockFileReader file(source_path);
    const OVTTICKHeader header = read_source_header(file);
    if (header.tick_record_size != ovttick_format::TICK_RECORD_SIZE) {
        // Only if the file was rewritten since its check.
        throw Error("Invalid OVTTICK v1 tick record size: " + std::to_string(header.tick_record_size));
    }
    std::vector<OVTIndexEntry> entries;
    // One entry per chunk; never reserve for more records than the file can hold.
    const std::uint64_t possible_ticks = std::min(header.tick_count, file.size() / ovttick_format::TICK_RECORD_SIZE);
    entries.reserve(static_cast<std::size_t>(expected_entry_count(possible_ticks, chunk_size)));
    OVTIndexEntry chunk;
    ovt_layout::scan_records<Error>(
        file, header.tick_data_offset, header.tick_count, [&](std::uint64_t tick_index, std::int64_t timestamp) {
            if (chunk.tick_count == 0) {
                chunk.first_timestamp_micros = timestamp;
                chunk.byte_offset = header.tick_data_offset + tick_index * ovttick_format::TICK_RECORD_SIZE;
            }
            chunk.last_timestamp_micros = timestamp;
            if (++chunk.tick_count == chunk_size) {
                entries.push_back(chunk);
                chunk = OVTIndexEntry{};
                chunk.chunk_id = entries.size();
            }
        });
    if (chunk.tick_count > 0) {
        entries.push_back(chunk);
    }
    return entries;
}

fs::path index_temp_path(const fs::path& index_path) {
    std::string name(1, '.');
    name += index_path.filename().native();
    name += '.';
    name += FileUuid::random().to_hex();
    name += ".tmp";
    return index_path.parent_path() / name;
}

}  // namespace ovtindex_format

namespace {

// Both paths absolute with links resolved; a path that exists is also
// compared by identity, which catches hard links and bind mounts too.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const fs::path resolved_a = fs::weakly_canonical(fs::absolute(a), error);
    if (error) {
        return false;
    }
    const fs::path resolved_b = fs::weakly_canonical(fs::absolute(b), error);
    if (error) {
        return false;
    }
    if (resolved_a == resolved_b) {
        return true;
    }
    return fs::exists(resolved_a, error) && fs::exists(resolved_b, error) && fs::equivalent(resolved_a, resolved_b, error);
}

}  // namespace

OVTIndexBuildStatistics OVTIndexBuilder::build(const fs::path& input_path, const std::optional<fs::path>& output_path,
                                               std::uint64_t chunk_size) const {
    using namespace ovtindex_format;
    if (chunk_size == 0) {
        throw OVTINDEXValidationError("Chunk size must be greater than zero.");
    }
    const fs::path index_path = output_path ? *output_path : default_index_path(input_path);
    if (same_file(input_path, index_path)) {
        throw OVTINDEXSourceProtectionError("OVTINDEX output path must not be the source OVTTICK file.");
    }
    if (index_path.has_parent_path()) {
        fs::create_directories(index_path.parent_path());
    }
    const OVTTICKSourceReport source = validate_source(input_path);
    const OVTTICKHeader& header = source.header;

    const std::vector<OVTIndexEntry> entries = build_index_entries(input_path, chunk_size);
    std::uint64_t index_size = 0;
    const auto options = core::AtomicFileOptions{}
                             .with_temp_name(index_temp_path)
                             .with_validator([&](const fs::path& temp_path) {
                                 (void)validate_ovtindex_file(temp_path, input_path);
                                 index_size = fs::file_size(temp_path);
                             });
    core::AtomicFile file(index_path, options);
    writer_.write_to(file.writer(), header.file_uuid, source.file_size, header.tick_count,
                     header.first_timestamp_micros, header.last_timestamp_micros, chunk_size, entries);
    file.commit();

    OVTIndexBuildStatistics statistics;
    statistics.input_path = input_path;
    statistics.output_path = index_path;
    statistics.source_file_uuid = header.file_uuid;
    statistics.source_ticks_read = header.tick_count;
    statistics.chunks_written = entries.size();
    statistics.chunk_size = chunk_size;
    statistics.first_timestamp_micros = header.first_timestamp_micros;
    statistics.last_timestamp_micros = header.last_timestamp_micros;
    statistics.index_size_bytes = index_size;
    return statistics;
}

}  // namespace tav::storage
