// providers/historical_data_acquisition/AcquisitionJob.hpp
//
// One acquisition: builds a fresh context per run, executes the pipeline and
// folds the context into one provider-neutral AcquisitionResult. Failures
// inside stages never escape `run`; they end the run "failed".
//
// The final status: "cancelled" or "failed" as the pipeline left it;
// otherwise the provider's authoritative status decides: "partial" gives
// "partial", "failure" gives "failed" (a provider that says it failed is never
// reported as a success), anything else "completed".
//
// A job may be run more than once; each run leaves `status()` at its final status.
#pragma once

#include <memory>
#include <optional>

#include "core/Cancellation.hpp"
#include "providers/historical_data_acquisition/AcquisitionPipeline.hpp"

namespace tav::providers::acquisition {

inline constexpr std::string_view PROVIDER_REPORTED_FAILURE_MESSAGE =
    "Provider acquisition reported an unsuccessful result.";

class AcquisitionJob {
public:
    //! Absent collaborators become the default first-generation registry, no
    //! symbol registry, the no-op validator and normaliser, a new logger and
    //! the default pipeline. The registries must outlive the job.
    explicit AcquisitionJob(AcquisitionRequest request,
                            const data_providers::DataProviderRegistry* provider_registry = nullptr,
                            const instruments::SymbolRegistry* symbol_registry = nullptr,
                            std::shared_ptr<const AcquisitionValidator> validator = nullptr,
                            std::shared_ptr<const AcquisitionNormalizer> normalizer = nullptr,
                            std::shared_ptr<AcquisitionLogger> logger = nullptr,
                            std::optional<AcquisitionPipeline> pipeline = std::nullopt);

    AcquisitionResult run(const data_providers::ProgressCallback& progress_callback = {},
                          const core::CancellationToken* cancellation_token = nullptr, bool register_dataset = true);
    //! Sets `token` (when given) and marks the job "cancelled". A running `run`
    //! stops only through the token it was given.
    void cancel(core::CancellationFlag* token = nullptr);

    [[nodiscard]] AcquisitionStatus status() const noexcept { return status_; }
    [[nodiscard]] const AcquisitionRequest& request() const noexcept { return request_; }
    [[nodiscard]] const AcquisitionLogger& logger() const noexcept { return *logger_; }

private:
    AcquisitionRequest request_;
    const data_providers::DataProviderRegistry& provider_registry_;
    const instruments::SymbolRegistry* symbol_registry_;
    std::shared_ptr<const AcquisitionValidator> validator_;
    std::shared_ptr<const AcquisitionNormalizer> normalizer_;
    std::shared_ptr<AcquisitionLogger> logger_;
    AcquisitionPipeline pipeline_;
    AcquisitionStatus status_ = AcquisitionStatus::PENDING;
};

}  // namespace tav::providers::acquisition
