// providers/dukascopy_downloader/NetworkHealthMonitor.hpp
//
// Watches a rolling 45-second window of request outcomes shared by all
// workers of one download. Under failure or latency pressure it lowers the
// number of workers allowed to take work (at most once per 20 s) and raises
// it again on recovery; a burst of failures starts a global cool-down of 4, 8
// or 16 s; a storm of failures over several hours opens a breaker that stays
// open for the monitor's life. Nothing here throws.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "providers/dukascopy_downloader/DownloadClock.hpp"

namespace tav::providers::dukascopy {

//! How a failed attempt failed: an HTTP 503, a time-out, or anything else
//! (another HTTP error except 404, a transport or decompression failure).
enum class RequestFailureKind { FAILURE, TIMEOUT, HTTP_503 };

[[nodiscard]] std::string_view failure_kind_text(RequestFailureKind kind) noexcept;

struct NetworkHealthSnapshot {
    std::string status = "Healthy";  //!< "Healthy", "Slow", "Degraded" or "Busy"
    int worker_limit = 1;
    int max_workers = 1;
    int retry_queue_depth = 0;
    double cooldown_seconds = 0.0;
    int http_503_count = 0;
    int timeout_count = 0;
    int success_count = 0;
    double average_latency_seconds = 0.0;
    double rolling_latency_seconds = 0.0;
    double success_rate_percent = 0.0;
    int retry_count = 0;
    double retry_rate_percent = 0.0;
    double worker_utilization_percent = 0.0;
};

class NetworkHealthMonitor {
public:
    static constexpr double WINDOW_SECONDS = 45.0;
    static constexpr double SCALE_COOLDOWN_SECONDS = 20.0;
    static constexpr double GLOBAL_BACKOFF_BASE_SECONDS = 4.0;
    static constexpr double GLOBAL_BACKOFF_MAX_SECONDS = 20.0;
    static constexpr int FAILURE_SCALE_THRESHOLD = 4;
    static constexpr int GLOBAL_BACKOFF_THRESHOLD = 6;
    static constexpr int RECOVERY_SUCCESS_THRESHOLD = 8;
    static constexpr double LATENCY_SCALE_THRESHOLD_SECONDS = 12.0;
    static constexpr double LATENCY_RECOVERY_THRESHOLD_SECONDS = 4.0;
    static constexpr int FAILURE_STORM_MIN_ATTEMPTS = 10;
    static constexpr double FAILURE_STORM_MIN_RATIO = 0.8;
    static constexpr int FAILURE_STORM_MIN_CONSECUTIVE = 8;
    static constexpr int FAILURE_STORM_MIN_DISTINCT_HOURS = 4;

    //! `max_workers` below 1 (or absent) becomes 1.
    explicit NetworkHealthMonitor(std::optional<int> max_workers, MonotonicClock clock = performance_clock());

    //! A response with a non-empty body arrived after `latency_seconds` (absent counts 0).
    void record_success(std::optional<double> latency_seconds);
    //! The body of that hour decompressed into a usable hour file.
    void record_useful_success(std::optional<core::UtcTime> hour_start);
    //! An attempt failed. A 404 is no failure and is never recorded.
    void record_failure(RequestFailureKind kind, std::optional<core::UtcTime> hour_start);
    //! A retry of some hour was scheduled.
    void record_retry();
    //! Clamped to 0-100; absent counts 0.
    void update_worker_utilization(std::optional<double> percent);

    //! Lock-free: worker `worker_index` (from 0) may take a job.
    [[nodiscard]] bool can_worker_start(int worker_index) const;
    //! Lock-free: seconds left of the cool-down, never negative.
    [[nodiscard]] double cooldown_seconds() const;

    [[nodiscard]] NetworkHealthSnapshot snapshot(int retry_queue_depth = 0);

    [[nodiscard]] bool failure_storm_open() const noexcept { return storm_open_.load(std::memory_order_acquire); }
    [[nodiscard]] core::Json failure_storm_details() const;
    [[nodiscard]] std::vector<core::Json> transitions() const;
    [[nodiscard]] std::vector<core::Json> scaling_events() const;

    [[nodiscard]] int max_workers() const noexcept { return max_workers_; }
    [[nodiscard]] int worker_limit() const noexcept { return worker_limit_.load(std::memory_order_acquire); }

private:
    enum class EventKind { SUCCESS, FAILURE, TIMEOUT, HTTP_503, RETRY };
    struct HealthEvent {
        double time;
        EventKind kind;
        double latency;
    };
    struct StormEvent {
        double time;
        EventKind kind;
        std::optional<core::UtcTime> hour;
    };

    void record_health_event(double now, EventKind kind, double latency);
    void trim(double now);
    [[nodiscard]] double average_latency() const;
    [[nodiscard]] int recent_failures(double now) const;
    [[nodiscard]] NetworkHealthSnapshot snapshot_at(double now, int retry_queue_depth);
    void set_worker_limit(double now, int limit, const std::string& reason);
    void evaluate_failure_storm(double now, RequestFailureKind kind);
    [[nodiscard]] core::Json event(double now, std::string_view name) const;

    const int max_workers_;
    const MonotonicClock clock_;
    mutable std::recursive_mutex mutex_;
    std::atomic<int> worker_limit_;
    std::atomic<double> cooldown_until_{0.0};
    std::atomic<bool> storm_open_{false};
    std::deque<HealthEvent> health_;
    std::deque<StormEvent> storm_;
    double utilization_percent_ = 0.0;
    double last_scale_time_ = 0.0;
    int consecutive_successes_ = 0;
    int backoff_level_ = 0;
    int consecutive_storm_failures_ = 0;
    core::Json storm_details_ = core::Json::object();
    std::vector<core::Json> transitions_;
    std::vector<core::Json> scaling_events_;
};

}  // namespace tav::providers::dukascopy
