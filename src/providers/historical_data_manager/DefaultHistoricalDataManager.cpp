// providers/historical_data_manager/DefaultHistoricalDataManager.cpp
#include "providers/historical_data_manager/DefaultHistoricalDataManager.hpp"

#include <exception>
#include <functional>
#include <string_view>

#include "core/Log.hpp"
#include "instruments/FxcpStore.hpp"
#include "providers/dukascopy_provider/DukascopyHistoricalDataProvider.hpp"
#include "providers/historical_data_manager/FxcpSourceAcquirer.hpp"
#include "providers/indian_market_provider/IndianMarketHistoricalDataProvider.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"
#include "providers/zerodha/ZerodhaProviderRegistration.hpp"
#include "storage/DataRepository.hpp"

namespace tav::providers {

namespace {

spdlog::logger& logger() {
    static const auto instance = core::get_logger("historical_data_manager");
    return *instance;
}

//! Runs one registration step; a failure leaves the registry without what the step would have added.
void guarded_registration(std::string_view provider_id, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& failure) {
        logger().warn("provider registration skipped provider={}: {}", provider_id,
                      sanitize_provider_message(failure));
    }
}

}  // namespace

std::unique_ptr<HistoricalDataManager> create_default_historical_data_manager(storage::DataRepository* repository) {
    auto registry = std::make_shared<ProviderRegistry>();
    // Dukascopy keeps its forex catalogue in the workspace's Config folder, where
    // the application shell reads it too; its managers use the default folder.
    guarded_registration(dukascopy::DUKASCOPY_PROVIDER_ID, [&registry, repository] {
        dukascopy::DukascopyProviderOptions options;
        if (repository != nullptr) {
            options.user_data = repository->user_data_manager();
        }
        (void)dukascopy::register_dukascopy_provider(*registry, std::move(options));
    });
    // The broker providers go in as one step: without the Zerodha provider the
    // public Indian provider is not registered either.
    guarded_registration(zerodha::ZERODHA_PROVIDER_ID, [&registry] {
        (void)zerodha::register_zerodha_provider(*registry);
        (void)indian::register_indian_market_provider(*registry, AuthenticationType::PUBLIC);
    });

    HistoricalDataManager::Collaborators parts;
    parts.provider_registry = registry;
    parts.repository = repository;
    if (repository != nullptr) {
        const storage::UserDataManager& folders = repository->user_data_manager();
        instruments::FxcpStore store(folders.get_internal_forex_conversion_directory());
        const FxcpSourceAcquirer acquirer(registry, parts.planner, folders.get_tick_directory(), store.root());
        parts.conversion_pack_preparer = std::make_shared<instruments::FxcpPreparationService>(
            std::move(store), std::string(FXCP_SOURCE_PROVIDER_ID), acquirer.as_acquirer(),
            folders.get_logs_directory());
    }
    return std::make_unique<HistoricalDataManager>(std::move(parts));
}

}  // namespace tav::providers
