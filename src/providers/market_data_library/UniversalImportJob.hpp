// providers/market_data_library/UniversalImportJob.hpp
//
// One prepared file import, run once on a worker thread through the manager
// (which registers the dataset and records the run). Progress never falls;
// the last steps of the import are shown as validation and publication. Every
// returned result, successful or not, ends the job as finished; only a raised
// failure ends it as failed, and exactly one of the two is reported.
//
// Threads: `run` on the worker thread, `cancel` from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/Json.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/market_data_library/DownloadJobEvents.hpp"

namespace tav::providers {

class UniversalImportJob {
public:
    struct Events {
        ProgressMappingCallback progress;
        std::function<void(const imports::ImportResult&)> finished;
        std::function<void(const std::string&)> failed;
    };

    //! The manager, and the session when given, outlive the job.
    UniversalImportJob(HistoricalDataManager& manager, imports::ImportSource source,
                       std::optional<imports::ImportOptions> options = std::nullopt,
                       imports::ImportSession* session = nullptr);

    //! Runs once; never throws.
    void run(const Events& events) noexcept;
    void cancel() noexcept { token_.cancel(); }
    [[nodiscard]] ProviderRuntimeCancellationToken& cancellation_token() noexcept { return token_; }
    [[nodiscard]] const imports::ImportSource& source() const noexcept { return source_; }

    //! The mapping shown for one import progress report; updates the last percent.
    [[nodiscard]] core::Json relay(const core::Json& report);

private:
    HistoricalDataManager& manager_;
    imports::ImportSource source_;
    std::optional<imports::ImportOptions> options_;
    imports::ImportSession* session_;
    ProviderRuntimeCancellationToken token_;
    std::int64_t last_percent_ = 0;
};

}  // namespace tav::providers
