// providers/data_source_manager/MergeTempCleanup.cpp
#include "providers/data_source_manager/MergeTempCleanup.hpp"

#include <algorithm>

#include "core/Log.hpp"
#include "storage/OVTBinaryReader.hpp"

namespace tav::providers::dukascopy {

namespace {

constexpr std::string_view MERGE_TEMP_CLEANUP_MERGE_TMP_SUFFIX = ".merge_tmp.vaza";

std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code ignored;
    auto out = std::filesystem::weakly_canonical(path, ignored);
    return out.empty() ? path.lexically_normal() : out;
}

}  // namespace

core::Json MergeCleanupResult::to_json() const {
    auto list = [](const std::vector<MergeCleanupEntry>& entries) {
        core::Json out = core::Json::array();
        for (const auto& e : entries) {
            out.push_back({{"path", e.path.string()}, {"reason", e.reason}});
        }
        return out;
    };
    return {{"removed", list(removed)}, {"retained", list(retained)}};
}

MergeCleanupResult cleanup_abandoned_merge_temps(const std::filesystem::path& tick_folder,
                                                 const std::vector<std::filesystem::path>& active_paths) {
    MergeCleanupResult result;
    std::error_code error;
    if (!std::filesystem::is_directory(tick_folder, error)) {
        return result;
    }
    std::vector<std::filesystem::path> active;
    active.reserve(active_paths.size());
    for (const auto& p : active_paths) {
        active.push_back(resolved(p));
    }
    std::vector<std::filesystem::path> candidates;
    for (const auto& entry : std::filesystem::directory_iterator(tick_folder, error)) {
        const auto name = entry.path().filename().string();
        if (name.size() > MERGE_TEMP_CLEANUP_MERGE_TMP_SUFFIX.size() && name.ends_with(MERGE_TEMP_CLEANUP_MERGE_TMP_SUFFIX)) {
            candidates.push_back(entry.path());
        }
    }
    std::sort(candidates.begin(), candidates.end());
    for (const auto& path : candidates) {
        if (std::find(active.begin(), active.end(), resolved(path)) != active.end()) {
            result.retained.push_back({path, "active"});
            continue;
        }
        try {
            bool abandoned = false;
            {
                storage::OVTBinaryReader reader(path);
                reader.open();
                abandoned = reader.header().tick_count == 0 && reader.header().index_count == 0;
            }
            if (!abandoned) {
                result.retained.push_back({path, "resumable_or_nonempty"});
                continue;
            }
            std::error_code unknown;
            const std::uintmax_t bytes = std::filesystem::file_size(path, unknown);
            std::filesystem::remove(path);
            result.removed.push_back({path, "abandoned_zero_tick_merge_temp"});
            core::get_logger("ovt.dukascopy")
                ->warn("Removed the temporary file of an unfinished merge path={} bytes={}", path.string(),
                       unknown ? 0 : bytes);
        } catch (const std::exception&) {
            result.retained.push_back({path, "unreadable_or_locked"});
        }
    }
    return result;
}

}  // namespace tav::providers::dukascopy
