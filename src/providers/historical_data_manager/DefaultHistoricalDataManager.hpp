// providers/historical_data_manager/DefaultHistoricalDataManager.hpp
//
// The application's historical data manager: a fresh provider registry with
// the providers the application ships (Dukascopy, then Zerodha with the
// public Indian provider), over the given repository, with the
// conversion-pack preparer on the workspace's internal forex conversion
// folder. Each provider registration is guarded: one that fails is logged
// (provider id and a sanitised reason, one warning line) and the manager
// simply goes without that provider. The Yahoo Finance provider is not among
// them; the manager window adds it to the registry itself.
#pragma once

#include <memory>

#include "providers/historical_data_manager/HistoricalDataManager.hpp"

namespace tav::storage {
class DataRepository;
}

namespace tav::providers {

//! Without a repository the manager has no conversion-pack preparer, so
//! downloads and imports prepare no conversion coverage. The caller keeps the
//! repository alive for the manager's lifetime.
[[nodiscard]] std::unique_ptr<HistoricalDataManager> create_default_historical_data_manager(
    storage::DataRepository* repository = nullptr);

}  // namespace tav::providers
