// providers/dukascopy_downloader/AdaptiveRequestPacer.cpp
#include "providers/dukascopy_downloader/AdaptiveRequestPacer.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tav::providers::dukascopy {

AdaptiveRequestPacer::AdaptiveRequestPacer(MonotonicClock clock, UniformSource jitter)
    : clock_(clock ? std::move(clock) : performance_clock()), jitter_(jitter ? std::move(jitter) : uniform_source()) {}

double AdaptiveRequestPacer::interval_seconds(const std::optional<NetworkHealthSnapshot>& snapshot) noexcept {
    if (!snapshot) {
        return BASE_INTERVAL_SECONDS;
    }
    if (snapshot->cooldown_seconds > 0.0 || snapshot->status == "Busy") {
        return BUSY_INTERVAL_SECONDS;
    }
    if (snapshot->status == "Degraded") {
        return DEGRADED_INTERVAL_SECONDS;
    }
    if (snapshot->status == "Slow") {
        return SLOW_INTERVAL_SECONDS;
    }
    if (snapshot->rolling_latency_seconds >= NetworkHealthMonitor::LATENCY_SCALE_THRESHOLD_SECONDS) {
        return HIGH_LATENCY_INTERVAL_SECONDS;
    }
    return BASE_INTERVAL_SECONDS;
}

double AdaptiveRequestPacer::wait_before_request(const std::optional<NetworkHealthSnapshot>& snapshot,
                                                 const core::CancellationToken* cancel) {
    const double interval = interval_seconds(snapshot);
    double wait = 0.0;
    {
        std::lock_guard lock(mutex_);
        const double jitter = interval > 0.0 ? jitter_(0.0, JITTER_SECONDS) : 0.0;
        const double now = clock_();
        wait = std::max(0.0, next_start_ - now);
        next_start_ = std::max(now, next_start_) + interval + jitter;
    }
    if (wait <= 0.0) {
        return 0.0;
    }
    // The sleep runs on the real clock, so an injected clock that stands still cannot stall it.
    using namespace std::chrono;
    const auto until = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(wait));
    while (cancel == nullptr || !cancel->is_cancelled()) {
        const auto now = steady_clock::now();
        if (now >= until) {
            break;
        }
        std::this_thread::sleep_for(std::min<steady_clock::duration>(until - now, milliseconds(50)));
    }
    return wait;
}

}  // namespace tav::providers::dukascopy
