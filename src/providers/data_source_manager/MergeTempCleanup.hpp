// providers/data_source_manager/MergeTempCleanup.hpp
//
// At start-up, merge temporaries that a crash left behind are removed: only
// the unmistakable shape of an unfinished merge (a container whose header
// still counts no tick and no index record) is deleted; anything with ticks,
// anything unreadable and anything a running merge holds is kept.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/Json.hpp"

namespace tav::providers::dukascopy {

struct MergeCleanupEntry {
    std::filesystem::path path;
    //! "abandoned_zero_tick_merge_temp", "active", "resumable_or_nonempty" or "unreadable_or_locked".
    std::string reason;
};

struct MergeCleanupResult {
    std::vector<MergeCleanupEntry> removed;
    std::vector<MergeCleanupEntry> retained;
    //! {"removed": [{"path", "reason"}...], "retained": [...]}
    [[nodiscard]] core::Json to_json() const;
};

//! Examines the "*.merge_tmp.vaza" files directly in `tick_folder` (a missing folder gives nothing).
[[nodiscard]] MergeCleanupResult cleanup_abandoned_merge_temps(const std::filesystem::path& tick_folder,
                                                               const std::vector<std::filesystem::path>& active_paths = {});

}  // namespace tav::providers::dukascopy
