// providers/data_providers/IDukascopyOrchestrator.hpp
//
// The one Dukascopy download job the first-generation provider drives: plan
// the missing hours of a symbol, fetch them, merge the tick files, and leave
// the outcome in fields read after the call returns. A fresh orchestrator is
// made for every download, over the data folder and the preferred backend,
// by the factory the composition root installs.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Cancellation.hpp"
#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "providers/data_providers/DownloadProviderRecords.hpp"
#include "storage/DownloadPlan.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers::data_providers {

class IDukascopyOrchestrator {
public:
    virtual ~IDukascopyOrchestrator() = default;

    //! Runs one job and blocks until it ends; one candle table per backend
    //! call that returned. Failures propagate unchanged.
    virtual std::vector<core::CandleSeries> download_missing_history(
        std::string_view source, std::string_view symbol, std::string_view timeframe,
        storage::RecordTimestamp start_datetime, storage::RecordTimestamp end_datetime,
        const ProgressCallback& progress_callback, const core::CancellationToken* cancellation_token) = 0;

    //! Keys "ticks", "tick_csv", "candles", "binary".
    [[nodiscard]] virtual ProviderOutputPaths last_download_paths() const = 0;
    //! "IDLE", "RUNNING", "SUCCESS", "PARTIAL", "FAILURE", ...
    [[nodiscard]] virtual std::string last_download_status() const = 0;
    [[nodiscard]] virtual core::Json last_job_metrics() const = 0;
    [[nodiscard]] virtual std::optional<storage::DownloadPlan> last_download_plan() const = 0;
};

//! Builds an orchestrator over `data_folder` preferring `preferred_backend`.
using DukascopyOrchestratorFactory = std::function<std::unique_ptr<IDukascopyOrchestrator>(
    const std::filesystem::path& data_folder, std::string_view preferred_backend)>;

//! Sets the process-wide factory that providers built without one use.
void install_dukascopy_orchestrator_factory(DukascopyOrchestratorFactory factory);
//! The installed factory; empty when none was installed.
[[nodiscard]] DukascopyOrchestratorFactory installed_dukascopy_orchestrator_factory();

}  // namespace tav::providers::data_providers
