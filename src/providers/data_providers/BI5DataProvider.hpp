// providers/data_providers/BI5DataProvider.hpp
//
// The first-generation Dukascopy provider: tick history through the Dukascopy
// download orchestration, and the size and time estimates every download
// dialog shows, whichever provider the user picked.
//
// Estimates count requested hours H (whole hours from the start's hour to the
// end's hour inclusive; 0 when the end's hour lies before the start's; closed
// markets are not subtracted). Every backend stores about 12288 bytes per
// hour; the Rezir service also has a measured band of stored bytes and
// seconds per hour. Halves round to the even neighbour (std::nearbyint in the
// default rounding mode), so 2.5 minutes show as 2 and 42.5 as 42.
//
// The provider keeps only its backend text; every download builds a fresh
// orchestrator, so nothing carries over between downloads.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "providers/data_providers/IDataProvider.hpp"
#include "providers/data_providers/IDukascopyOrchestrator.hpp"

namespace tav::providers::data_providers {

//! Whole hours of [start, end] as the tick downloader requests them.
[[nodiscard]] std::int64_t requested_hour_count(storage::RecordTimestamp start, storage::RecordTimestamp end) noexcept;

class BI5DataProvider final : public IDataProvider {
public:
    static constexpr std::int64_t STORED_BYTES_PER_HOUR = 12288;
    static constexpr std::pair<std::int64_t, std::int64_t> REZIR_STORED_BYTES_PER_SELECTED_HOUR_RANGE{143360, 215040};
    static constexpr std::pair<double, double> REZIR_SECONDS_PER_SELECTED_HOUR_RANGE{0.18, 0.4};

    //! `backend` is handed to every orchestrator as its preferred backend.
    //! Without a factory the process-wide installed one is used.
    explicit BI5DataProvider(std::string backend = "REZIR", DukascopyOrchestratorFactory factory = {});

    [[nodiscard]] std::string provider_id() const override { return "Dukascopy"; }
    [[nodiscard]] std::string display_name() const override { return "Dukascopy"; }
    [[nodiscard]] const DataProviderMetadata& metadata() const override { return metadata_; }
    [[nodiscard]] const std::string& backend() const noexcept { return backend_; }

    [[nodiscard]] std::int64_t estimate_download_bytes(storage::RecordTimestamp start,
                                                       storage::RecordTimestamp end) const override;
    [[nodiscard]] std::int64_t estimate_download_minutes(storage::RecordTimestamp start,
                                                         storage::RecordTimestamp end) const override;
    //! (low, high) stored bytes.
    [[nodiscard]] std::pair<std::int64_t, std::int64_t> estimate_download_bytes_range(
        storage::RecordTimestamp start, storage::RecordTimestamp end) const;
    //! (low, high) minutes, each at least 1.
    [[nodiscard]] std::pair<std::int64_t, std::int64_t> estimate_download_minutes_range(
        storage::RecordTimestamp start, storage::RecordTimestamp end) const;

    //! The tick folder's coverage plan for the symbol with provider "Dukascopy";
    //! nothing without a repository, on file-system failures and on value failures.
    [[nodiscard]] std::optional<storage::DownloadPlan> plan_download(const storage::DataRepository* repository,
                                                                     std::string_view symbol,
                                                                     storage::RecordTimestamp start,
                                                                     storage::RecordTimestamp end) const override;
    //! Runs one orchestrated job into the repository's data folder. Failures of
    //! the orchestration propagate; core::ValueError without a repository;
    //! core::RuntimeError when no orchestration is installed.
    DownloadProviderResult download_history(const DownloadProviderRequest& request,
                                            const ProgressCallback& progress_callback = {},
                                            const core::CancellationToken* cancellation_token = nullptr) override;

private:
    [[nodiscard]] bool rezir() const noexcept { return rezir_; }

    std::string backend_;
    bool rezir_;
    DukascopyOrchestratorFactory factory_;
    DataProviderMetadata metadata_;
};

}  // namespace tav::providers::data_providers
