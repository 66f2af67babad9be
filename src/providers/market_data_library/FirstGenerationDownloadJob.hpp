// providers/market_data_library/FirstGenerationDownloadJob.hpp
//
// The first-generation download: one acquisition job over one data provider,
// with sizes, speed and time left worked out from the bytes it reports, and a
// state that follows its stages. Only the first-generation progress dialog
// runs it.
//
// Threads: `run` on the worker thread; `cancel` from the caller's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/Cancellation.hpp"
#include "core/Json.hpp"
#include "providers/data_providers/IDataProvider.hpp"
#include "providers/market_data_library/DownloadJobEvents.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::storage {
class DataRepository;
}

namespace tav::providers {

struct FirstGenerationDownloadRequest {
    //! The caller keeps it alive.
    storage::DataRepository* repository = nullptr;
    std::string symbol;
    //! "tick" or "candle".
    std::string dataset_type = "tick";
    std::string timeframe = "M1";
    //! Absent: 2003-01-01 00:00:00.
    std::optional<storage::RecordTimestamp> start_datetime{};
    //! Absent: today's local date at 23:59:59.999999.
    std::optional<storage::RecordTimestamp> end_datetime{};
    std::string provider = "Dukascopy";
    //! Absent: the first-generation provider of that name.
    std::shared_ptr<data_providers::IDataProvider> data_provider{};
};

class FirstGenerationDownloadJob {
public:
    explicit FirstGenerationDownloadJob(FirstGenerationDownloadRequest request);

    //! Runs once; never throws.
    void run(const DownloadJobEvents& events) noexcept;
    //! Only the first call acts: sets the token and reports "cancelling".
    void cancel(const ProgressMappingCallback& progress);

    [[nodiscard]] std::string state() const;
    [[nodiscard]] const FirstGenerationDownloadRequest& request() const noexcept { return request_; }
    [[nodiscard]] core::CancellationFlag& cancellation_token() noexcept { return token_; }

    //! The mapping shown for one acquisition report; nothing after cancellation
    //! but the "cancelling" stage.
    [[nodiscard]] core::Json relay(const core::Json& report);
    //! The state a stage leads to; the current one for a stage of no state.
    [[nodiscard]] static std::string state_from_stage(std::string_view stage, std::string current);

private:
    void execute(const DownloadJobEvents& events);
    void set_state(std::string state);
    [[nodiscard]] std::int64_t expected_bytes() const;

    FirstGenerationDownloadRequest request_;
    core::CancellationFlag token_;
    mutable std::mutex state_mutex_;
    std::string state_ = "IDLE";
    std::atomic<bool> cancel_requested_{false};
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::int64_t expected_ = 0;
    std::int64_t largest_downloaded_ = 0;
    std::optional<core::Json> last_partial_;
};

}  // namespace tav::providers
