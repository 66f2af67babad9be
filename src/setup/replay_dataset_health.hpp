// setup/replay_dataset_health.hpp
//
// The launch eligibility of one library dataset, as the setup pages show it.
// Existence of the file and the presence of coverage dates and a replay mode
// decide for most datasets; a tick dataset kept in a VAZA container is also
// opened and inspected within fixed bounds, and that inspection supplies the
// notices, warnings and errors. Never raises: a page lists every dataset,
// healthy or not.
#pragma once

#include <string>
#include <vector>

#include "storage/MarketDatasetInfo.hpp"

namespace tav::setup {

struct DatasetHealth {
    bool replayable = false;
    //! "Passed", "Notice", "Warning" or "Error".
    std::string status = "Passed";
    std::vector<std::string> notices;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;

    bool operator==(const DatasetHealth&) const = default;
};

inline constexpr const char* DATASET_FILE_NOT_AVAILABLE = "Dataset file is not available.";

[[nodiscard]] DatasetHealth replay_dataset_health(const storage::MarketDatasetInfo& dataset) noexcept;

}  // namespace tav::setup
