// replay/TickPreparationDatasetIdentity.cpp
#include "replay/TickPreparationDatasetIdentity.hpp"

#include <chrono>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "replay/tick_preparation_text.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryReader.hpp"

namespace tav::replay {

namespace {

std::string metadata_text(const core::Json& metadata, const char* key) {
    const auto it = metadata.find(key);
    if (it == metadata.end() || !it->is_string()) {
        return {};
    }
    return std::string{core::trim_ascii(it->get_ref<const std::string&>())};
}

}  // namespace

TickPreparationDatasetIdentity TickPreparationDatasetIdentity::from_reader(const std::filesystem::path& path,
                                                                           const storage::OVTBinaryReader& reader) {
    TickPreparationDatasetIdentity identity;
    identity.canonical_path = storage::DatasetSourceCoordinator::dataset_key(path);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        throw core::OsError("Cannot read the size of " + path.string() + ": " + error.message());
    }
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) {
        throw core::OsError("Cannot read the modification time of " + path.string() + ": " + error.message());
    }
    identity.file_size = static_cast<std::int64_t>(size);
    identity.file_mtime_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::file_clock::to_sys(written).time_since_epoch())
                                 .count();
    identity.format_version = reader.header().version;
    identity.tick_count = static_cast<std::int64_t>(reader.header().tick_count);
    const auto& index = reader.index();
    identity.index_count = static_cast<std::int64_t>(index.size());
    if (!index.empty()) {
        identity.first_index_start_ns = index.front().start_ns;
        identity.last_index_end_ns = index.back().end_ns;
    }
    const core::Json& metadata = reader.metadata();
    identity.symbol = upper_ascii(metadata_text(metadata, "symbol"));
    identity.provider = metadata_text(metadata, "provider");
    for (const char* key : {"semantic_resolution", "timeframe", "data_type"}) {
        identity.semantic_timeframe = metadata_text(metadata, key);
        if (!identity.semantic_timeframe.empty()) {
            break;
        }
    }
    return identity;
}

}  // namespace tav::replay
