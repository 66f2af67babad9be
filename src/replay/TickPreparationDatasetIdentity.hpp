// replay/TickPreparationDatasetIdentity.hpp
//
// Which state of which VAZA file a prepared history was built from, formed
// from the file's status, header, metadata and index alone (no tick is read):
// a file rewritten in place changes its size, time or index, and so its identity.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tav::storage {
class OVTBinaryReader;
}

namespace tav::replay {

struct TickPreparationDatasetIdentity {
    //! Absolute, symbolic links resolved (the file need not exist).
    std::string canonical_path;
    std::int64_t file_size = 0;
    std::int64_t file_mtime_ns = 0;
    std::int64_t format_version = 0;
    std::int64_t tick_count = 0;
    std::int64_t index_count = 0;
    //! Start of the first and end of the last index record; 0 without records.
    std::int64_t first_index_start_ns = 0;
    std::int64_t last_index_end_ns = 0;
    //! Metadata "symbol", trimmed, upper case.
    std::string symbol;
    //! Metadata "provider", trimmed.
    std::string provider;
    //! Metadata "semantic_resolution", else "timeframe", else "data_type"; trimmed.
    std::string semantic_timeframe;

    bool operator==(const TickPreparationDatasetIdentity&) const = default;

    //! `reader` must be open on `path`. core::OsError when the file's status cannot be read.
    [[nodiscard]] static TickPreparationDatasetIdentity from_reader(const std::filesystem::path& path,
                                                                    const storage::OVTBinaryReader& reader);
};

}  // namespace tav::replay
