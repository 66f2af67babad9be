// providers/market_data_library/ProviderRuntimeDownloadJob.hpp
//
// One planned download, run once on a worker thread: recorded as running,
// executed through a fresh provider runtime, published into the library when
// completed or partial, and ended with exactly one terminal event. Progress
// never falls and stays at 99 or below until the final mapping; a lapsed
// provider session is handed to the GUI through a re-authentication request
// the job waits on in 0.1 s slices, leaving at once when cancelled. A
// cancellation that arrives after the transfer but before publication
// publishes nothing. Whatever fails, also while a failure is being recorded,
// the job still ends with one terminal event.
//
// Threads: `run` on the worker thread; `request_cancel` and `cancel` from any
// thread. `authoritative_status` and `partial_metrics` are written before the
// terminal event and read after it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Json.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/market_data_library/DownloadJobEvents.hpp"
#include "providers/market_data_library/ProviderReauthenticationRequest.hpp"
#include "providers/provider_runtime/ProviderRuntime.hpp"

namespace tav::providers {

class ProviderRuntimeDownloadJob {
public:
    static constexpr std::chrono::milliseconds REAUTHENTICATION_POLL{100};

    struct Events : DownloadJobEvents {
        //! The provider id and the request to answer, on the worker thread.
        std::function<void(const std::string&, std::shared_ptr<ProviderReauthenticationRequest>)>
            reauthentication_required;
    };

    //! The manager outlives the job.
    ProviderRuntimeDownloadJob(HistoricalDataManager& manager, PlannedDownload planned,
                               std::shared_ptr<const ProviderCredentialResolver> credential_resolver = nullptr,
                               std::shared_ptr<ProviderRateLimitManager> rate_limiter = nullptr);

    //! Runs once; never throws.
    void run(const Events& events) noexcept;
    //! Sets the token; reports nothing.
    void request_cancel() noexcept { token_.cancel(); }
    //! Sets the token and reports the "cancelling" mapping through `progress` on the caller's thread.
    void cancel(const ProgressMappingCallback& progress);

    [[nodiscard]] const std::string& symbol() const noexcept { return symbol_; }
    [[nodiscard]] const PlannedDownload& planned() const noexcept { return planned_; }
    //! "planned" until the runtime returned, then its lower-case status.
    [[nodiscard]] const std::string& authoritative_status() const noexcept { return authoritative_status_; }
    //! For a partial result, the provider result's "acquisition_metrics".
    [[nodiscard]] const core::Json& partial_metrics() const noexcept { return partial_metrics_; }
    //! For a failed run, the runtime's failure category ("symbol_unavailable", "network", ...); else empty.
    [[nodiscard]] const std::string& failure_category() const noexcept { return failure_category_; }
    [[nodiscard]] ProviderRuntimeCancellationToken& cancellation_token() noexcept { return token_; }
    //! True once the downloaded data is in the library: a cancellation after
    //! that stopped only the preparation of its conversion rates.
    [[nodiscard]] bool primary_registered() const noexcept { return primary_registered_.load(); }

    //! The mapping of one runtime progress event; updates the last percent.
    [[nodiscard]] core::Json relay(const ProviderExecutionProgress& event);

private:
    void execute(const Events& events);
    void fail(const Events& events, const std::string& text);
    bool request_reauthentication(const Events& events, const std::string& provider_id);
    void record_cancelled();
    void end(const std::function<void(const std::string&)>& terminal, const std::string& text);
    [[nodiscard]] storage::MetadataMap checkpoint_metadata() const;
    [[nodiscard]] core::Json mapping(std::string stage, std::string downloaded, std::string remaining, std::string eta,
                                     std::string speed) const;

    HistoricalDataManager& manager_;
    PlannedDownload planned_;
    std::shared_ptr<const ProviderCredentialResolver> credential_resolver_;
    std::shared_ptr<ProviderRateLimitManager> rate_limiter_;
    ProviderRuntimeCancellationToken token_;
    std::string symbol_;
    std::atomic<std::int64_t> last_percent_{0};
    //! When the job was made: the start of its transfer rate.
    std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
    std::string authoritative_status_ = "planned";
    core::Json partial_metrics_ = core::Json::object();
    std::string failure_category_;
    bool ended_ = false;
    //! Set once the downloaded data is registered in the library (on the worker thread).
    std::atomic<bool> primary_registered_{false};
};

}  // namespace tav::providers
