// setup/WizardLibrarySource.hpp
//
// What the market, symbol and dataset steps read from the market-data
// library: its downloaded datasets and the health check of one of them. The
// steps take a failing listing for an empty library, so `list()` never
// raises. Tests and benchmarks hand in their own functions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "setup/replay_dataset_health.hpp"
#include "storage/DataRepository.hpp"
#include "storage/MarketDatasetInfo.hpp"

namespace tav::setup {

struct WizardLibrarySource {
    std::function<std::vector<storage::MarketDatasetInfo>()> downloaded_datasets;
    std::function<DatasetHealth(const storage::MarketDatasetInfo&)> dataset_health;

    //! Over `repository`, which must outlive every copy, with replay_dataset_health.
    [[nodiscard]] static WizardLibrarySource of(storage::DataRepository& repository) {
        return {[&repository] { return repository.downloaded_datasets(); },
                [](const storage::MarketDatasetInfo& dataset) { return replay_dataset_health(dataset); }};
    }

    //! The downloaded datasets; nothing when the listing fails or is not wired.
    [[nodiscard]] std::vector<storage::MarketDatasetInfo> list() const noexcept {
        try {
            return downloaded_datasets ? downloaded_datasets() : std::vector<storage::MarketDatasetInfo>{};
        } catch (...) {
            return {};
        }
    }

    //! The listed dataset whose path is exactly `path`, as the repository's
    //! dataset_from_path finds it; nothing when none is (or the listing fails).
    [[nodiscard]] std::optional<storage::MarketDatasetInfo> find(const std::string& path) const {
        if (path.empty()) {
            return std::nullopt;
        }
        for (storage::MarketDatasetInfo& dataset : list()) {
            if (dataset.path == path) {
                return std::move(dataset);
            }
        }
        return std::nullopt;
    }

    [[nodiscard]] DatasetHealth health(const storage::MarketDatasetInfo& dataset) const noexcept {
        try {
            return dataset_health ? dataset_health(dataset) : replay_dataset_health(dataset);
        } catch (...) {
            DatasetHealth failed;
            failed.status = "Error";
            return failed;
        }
    }
};

}  // namespace tav::setup
