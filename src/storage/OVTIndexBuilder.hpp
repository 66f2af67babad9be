// storage/OVTIndexBuilder.hpp
//
// Builds the OVTINDEX of an OVTTICK file in one sequential pass over its
// records and publishes it atomically: the index is written to a hidden
// temporary file beside the final one (".<name>.<32 hex digits>.tmp"),
// checked against its source, then renamed over the index path. An earlier
// index stays untouched until that rename, so a failed build leaves it (stale
// or not) in place and removes its temporary file. No sync: an index can
// always be rebuilt from its source.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "storage/FileUuid.hpp"
#include "storage/ovtindex_format.hpp"

namespace tav::storage {

struct OVTIndexBuildStatistics {
    std::filesystem::path input_path;
    std::filesystem::path output_path;
    FileUuid source_file_uuid;
    std::uint64_t source_ticks_read = 0;
    std::uint64_t chunks_written = 0;
    std::uint64_t chunk_size = 0;
    std::int64_t first_timestamp_micros = 0;
    std::int64_t last_timestamp_micros = 0;
    std::uint64_t index_size_bytes = 0;
};

class OVTIndexBuilder {
public:
    explicit OVTIndexBuilder(OVTIndexWriter writer = {}) : writer_(writer) {}

    //! Builds the index of `input_path` at `output_path` (default: beside the
    //! source with the extension ".ovtindex"). Raises "Chunk size must be
    //! greater than zero." for chunk size 0; OVTINDEXSourceProtectionError
    //! when the index path is the source itself (after resolving links);
    //! OVTINDEXValidationError for a bad source or a failed final check;
    //! core::OsError for file-system failures.
    OVTIndexBuildStatistics build(const std::filesystem::path& input_path,
                                  const std::optional<std::filesystem::path>& output_path = {},
                                  std::uint64_t chunk_size = ovtindex_format::DEFAULT_CHUNK_SIZE) const;

private:
    OVTIndexWriter writer_;
};

namespace ovtindex_format {

//! The entries of one pass over the records of a checked source; raises the
//! record rules as OVTINDEXValidationError. No source ticks give no entries.
[[nodiscard]] std::vector<OVTIndexEntry> build_index_entries(const std::filesystem::path& source_path,
                                                             std::uint64_t chunk_size);

//! The hidden temporary name of an index being published.
[[nodiscard]] std::filesystem::path index_temp_path(const std::filesystem::path& index_path);

}  // namespace ovtindex_format

}  // namespace tav::storage
