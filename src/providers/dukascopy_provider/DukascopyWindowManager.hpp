// providers/dukascopy_provider/DukascopyWindowManager.hpp
//
// What the Dukascopy provider reads of the data source manager that runs one
// of its windows: the job itself and its outcome (the orchestrator contract),
// the texts of the backend runs that failed, and the counters of the download
// source "Dukascopy" after the job. The provider makes a fresh manager for
// every window through a factory; the default one builds a DataSourceManager.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "providers/data_providers/IDukascopyOrchestrator.hpp"
#include "providers/data_source_manager/DataSourceManager.hpp"

namespace tav::providers::dukascopy {

//! The download source's figures after a job, 0 (and "LEGACY") before any.
struct DukascopySourceCounters {
    //! "REZIR" after a Rezir run, else "LEGACY".
    std::string backend = "LEGACY";
    long long market_closed_skipped_hours = 0;
    long long expected_empty_closed_hours = 0;
    long long retry_count = 0;
};

class DukascopyWindowManager : public data_providers::IDukascopyOrchestrator {
public:
    [[nodiscard]] virtual std::vector<std::string> last_download_errors() const = 0;
    [[nodiscard]] virtual DukascopySourceCounters source_counters() = 0;
    //! Where the download source publishes tick files.
    [[nodiscard]] virtual std::filesystem::path tick_folder() = 0;
    //! The symbol's one candle file of the job's timeframe, into which a
    //! candle download's candles are published; nothing when the job names none.
    [[nodiscard]] virtual std::optional<std::filesystem::path> last_candle_file() const { return std::nullopt; }
};

//! Makes a manager over the preferred backend (absent: OVT_DUKASCOPY_BACKEND
//! decides) and the data folder (absent: the storage settings' folder).
using DukascopyManagerFactory = std::function<std::unique_ptr<DukascopyWindowManager>(
    const std::optional<std::string>& preferred_backend, const std::optional<std::filesystem::path>& data_folder)>;

//! A DataSourceManager seen through the provider's port.
class DataSourceWindowManager final : public DukascopyWindowManager {
public:
    explicit DataSourceWindowManager(DataSourceManagerOptions options);

    std::vector<core::CandleSeries> download_missing_history(std::string_view source, std::string_view symbol,
                                                             std::string_view timeframe,
                                                             storage::RecordTimestamp start_datetime,
                                                             storage::RecordTimestamp end_datetime,
                                                             const ProgressCallback& progress_callback,
                                                             const core::CancellationToken* cancellation_token) override;
    [[nodiscard]] data_providers::ProviderOutputPaths last_download_paths() const override;
    [[nodiscard]] std::string last_download_status() const override;
    [[nodiscard]] core::Json last_job_metrics() const override;
    [[nodiscard]] std::optional<storage::DownloadPlan> last_download_plan() const override;
    [[nodiscard]] std::vector<std::string> last_download_errors() const override;
    [[nodiscard]] DukascopySourceCounters source_counters() override;
    [[nodiscard]] std::filesystem::path tick_folder() override;
    [[nodiscard]] std::optional<std::filesystem::path> last_candle_file() const override {
        return manager_.last_candle_file();
    }

    [[nodiscard]] DataSourceManager& manager() noexcept { return manager_; }

private:
    DataSourceManager manager_;
};

//! Managers built from `base` with the folder and preference of each call
//! (tests give a loopback feed, a Rezir stand-in or a workspace this way).
[[nodiscard]] DukascopyManagerFactory data_source_window_manager_factory(DataSourceManagerOptions base = {});

}  // namespace tav::providers::dukascopy
