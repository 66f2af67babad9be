// providers/dukascopy_downloader/AdaptiveRequestPacer.hpp
//
// Spaces the request starts of all workers of a download by the network's
// health: each call reserves the next start slot, so concurrent workers start
// requests at least one interval (plus a little jitter) apart.
#pragma once

#include <mutex>
#include <optional>

#include "core/Cancellation.hpp"
#include "providers/dukascopy_downloader/DownloadClock.hpp"
#include "providers/dukascopy_downloader/NetworkHealthMonitor.hpp"

namespace tav::providers::dukascopy {

class AdaptiveRequestPacer {
public:
    static constexpr double BASE_INTERVAL_SECONDS = 0.015;
    static constexpr double SLOW_INTERVAL_SECONDS = 0.12;
    static constexpr double DEGRADED_INTERVAL_SECONDS = 0.25;
    static constexpr double BUSY_INTERVAL_SECONDS = 0.35;
    static constexpr double HIGH_LATENCY_INTERVAL_SECONDS = 0.18;
    static constexpr double JITTER_SECONDS = 0.025;

    explicit AdaptiveRequestPacer(MonotonicClock clock = performance_clock(), UniformSource jitter = uniform_source());

    //! The spacing that `snapshot` asks for.
    [[nodiscard]] static double interval_seconds(const std::optional<NetworkHealthSnapshot>& snapshot) noexcept;

    //! Reserves the next start slot and sleeps until it (in steps of at most
    //! 50 ms, ending early when `cancel` is set). Returns the planned wait in
    //! seconds, 0.0 when none, also when cancellation cut the sleep short.
    double wait_before_request(const std::optional<NetworkHealthSnapshot>& snapshot,
                               const core::CancellationToken* cancel);

private:
    const MonotonicClock clock_;
    UniformSource jitter_;
    std::mutex mutex_;
    double next_start_ = 0.0;
};

}  // namespace tav::providers::dukascopy
