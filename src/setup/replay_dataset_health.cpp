// setup/replay_dataset_health.cpp
#include "setup/replay_dataset_health.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "storage/ovt_binary_storage.hpp"

namespace tav::setup {
namespace {

bool ends_with_vaza(const std::string& path) {
    constexpr std::string_view suffix = ".vaza";
    if (path.size() < suffix.size()) {
        return false;
    }
    return std::equal(suffix.begin(), suffix.end(), path.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

DatasetHealth replay_dataset_health(const storage::MarketDatasetInfo& dataset) noexcept {
    DatasetHealth health;
    try {
        std::error_code error;
        if (dataset.path.empty() || !std::filesystem::is_regular_file(dataset.path, error)) {
            health.status = "Error";
            health.errors.emplace_back(DATASET_FILE_NOT_AVAILABLE);
            return health;
        }
        const std::string mode = dataset.replay_mode();
        const bool described = !dataset.start_date.empty() && !dataset.end_date.empty() &&
                               (mode == "Tick Replay" || mode == "Candle Replay");
        health.replayable = described;
        if (dataset.dataset_type == "tick" && ends_with_vaza(dataset.path)) {
            storage::VAZADatasetCapability capability = storage::inspect_vaza_replay_capability(
                dataset.path, dataset.symbol.empty() ? std::nullopt : std::optional<std::string_view>(dataset.symbol),
                dataset.provider.empty() ? std::nullopt : std::optional<std::string_view>(dataset.provider));
            health.replayable = described && capability.replayable;
            health.status = std::string(capability.grade());
            health.notices = std::move(capability.notices);
            health.warnings = std::move(capability.warnings);
            health.errors = std::move(capability.errors);
        }
    } catch (...) {
        // Only an allocation can fail here; an unknown state is not replayable.
        health = DatasetHealth{};
        health.status = "Error";
    }
    return health;
}

}  // namespace tav::setup
