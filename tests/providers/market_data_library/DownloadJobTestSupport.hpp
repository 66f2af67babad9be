// providers/market_data_library/DownloadJobTestSupport.hpp
//
// Test support for the manager's download workers: a candle provider whose
// window downloads follow a script and whose checkpoint status is set by the
// test, a manager over a repository in a temporary workspace, and a recorder
// of the events a job reports.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/market_data_library/DownloadJobEvents.hpp"
#include "providers/provider_sdk/StubProvider.hpp"
#include "storage/RepositoryFixture.hpp"

namespace tav::providers::testing {

using WindowStep = std::function<HistoricalDataResult(const HistoricalDataPlan&, const ProviderProgressCallback&,
                                                      const ProviderCancellationToken&)>;

//! Candles of EURUSD from "feed"; each window download runs `step`.
class ScriptedCandleProvider final : public fakes::StubProvider,
                                     public WindowDownloadOperation,
                                     public CheckpointStoreOperation,
                                     public ProviderCheckpointStore {
public:
    ScriptedCandleProvider() : StubProvider(descriptor_of()) {}

    static ProviderDescriptor descriptor_of() {
        ProviderDescriptor descriptor = fakes::make_descriptor("feed", "Feed");
        descriptor.capabilities.supported = {ProviderCapability::HISTORICAL_DOWNLOAD, ProviderCapability::OHLC,
                                             ProviderCapability::OHLCV};
        descriptor.authentication_type = AuthenticationType::PUBLIC;
        return descriptor;
    }

    HistoricalDataResult download_historical_data_window(const HistoricalDataPlan& plan, const HistoricalDataPlanWindow&,
                                                         const ProviderProgressCallback& progress,
                                                         const ProviderCancellationToken& token) override {
        ++downloads;
        return step(plan, progress, token);
    }
    [[nodiscard]] const ProviderCheckpointStore& checkpoint_store() const override { return *this; }
    [[nodiscard]] ProviderCheckpointStatus status(const HistoricalDataPlan&) const override {
        if (checkpoint_fails) {
            throw std::runtime_error("checkpoint file unreadable");
        }
        return checkpoint;
    }

    WindowStep step;
    int downloads = 0;
    ProviderCheckpointStatus checkpoint{};
    bool checkpoint_fails = false;
};

//! Three M1 candles of 2024-01-02 from "feed".
inline storage::UniversalDataset three_candles() {
    std::vector<storage::OHLCRecord> records;
    for (int minute = 0; minute < 3; ++minute) {
        records.emplace_back(storage::RecordTimestamp::aware(storage::testing::at("2024-01-02T00:00").utc() +
                                                             std::chrono::minutes(minute)),
                             1.1, 1.2, 1.0, 1.15, 10.0);
    }
    return storage::testing::candle_dataset(std::move(records), "EURUSD", "feed");
}

//! A window that delivers the candles with this acquisition status.
inline WindowStep delivers(std::string status = "SUCCESS", storage::MetadataMap extra = {}) {
    return [status, extra](const HistoricalDataPlan& plan, const ProviderProgressCallback&,
                           const ProviderCancellationToken&) {
        HistoricalDataResult result{.request = plan.request, .dataset = three_candles(), .success = true,
                                    .metadata = extra};
        result.statistics.bytes_downloaded = 2048;
        result.metadata["acquisition_status"] = status;
        return result;
    };
}

//! Everything a job reported, in order; safe to fill from the worker thread.
struct RecordedEvents {
    mutable std::mutex mutex;
    std::vector<core::Json> mappings;
    std::vector<std::pair<std::string, std::string>> terminals;

    template <class Events = DownloadJobEvents>
    Events events() {
        Events made;
        made.progress = [this](const core::Json& mapping) {
            std::lock_guard lock(mutex);
            mappings.push_back(mapping);
        };
        made.finished = [this](const std::string& text) { note("finished", text); };
        made.cancelled = [this](const std::string& text) { note("cancelled", text); };
        made.failed = [this](const std::string& text) { note("failed", text); };
        return made;
    }
    void note(const char* kind, const std::string& text) {
        std::lock_guard lock(mutex);
        terminals.emplace_back(kind, text);
    }
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> terminal_events() const {
        std::lock_guard lock(mutex);
        return terminals;
    }
    [[nodiscard]] std::vector<core::Json> all_mappings() const {
        std::lock_guard lock(mutex);
        return mappings;
    }
};

//! A download that was never recorded, for jobs that do not run.
inline PlannedDownload unrecorded_download() {
    return PlannedDownload{HistoricalDataPlan{.request = storage::testing::candle_request("feed")}, 0};
}

//! A manager over one scripted provider and a repository in a temporary workspace.
class DownloadJobTest : public storage::testing::RepositoryTest {
protected:
    [[nodiscard]] std::unique_ptr<HistoricalDataManager> make_manager() {
        auto registry = std::make_shared<ProviderRegistry>();
        registry->register_provider(provider);
        HistoricalDataManager::Collaborators parts;
        parts.provider_registry = registry;
        parts.repository = &repository;
        return std::make_unique<HistoricalDataManager>(std::move(parts));
    }

    [[nodiscard]] DownloadRequestRecord record() const {
        for (const auto& entry : manager->download_history()) {
            if (entry.serial == planned.serial) {
                return entry;
            }
        }
        throw std::logic_error("no download record");
    }

    std::shared_ptr<ScriptedCandleProvider> provider = std::make_shared<ScriptedCandleProvider>();
    std::unique_ptr<HistoricalDataManager> manager = make_manager();
    PlannedDownload planned = manager->plan_download(storage::testing::candle_request("feed"));
};

}  // namespace tav::providers::testing
