// providers/rezir_downloader/RezirRequestControls.hpp
//
// What the Rezir request loop shares between its threads: the retry rule and
// its back-off, the central request pacing, and a small in-memory metadata
// cache with expiry.
#pragma once

#include <any>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/Cancellation.hpp"

namespace tav::providers::rezir {

class RetryPolicy {
public:
    //! Clamped: at least 1 attempt, base delay at least 0, maximum delay at least the base delay.
    explicit RetryPolicy(int max_attempts = 3, double base_delay_seconds = 0.35, double max_delay_seconds = 4.0,
                         std::set<int> retry_status_codes = {429, 500, 502, 503, 504});

    //! True while `attempt` is below the maximum, whatever the failure.
    [[nodiscard]] bool should_retry(int attempt, const std::exception& error) const noexcept;
    //! base x 2^(max(0, attempt - 1)), capped at the maximum delay.
    [[nodiscard]] double delay_seconds(int attempt) const noexcept;

    [[nodiscard]] int max_attempts() const noexcept { return max_attempts_; }
    [[nodiscard]] double base_delay_seconds() const noexcept { return base_delay_seconds_; }
    [[nodiscard]] double max_delay_seconds() const noexcept { return max_delay_seconds_; }
    //! Kept as a setting; the retry decision does not read it.
    [[nodiscard]] const std::set<int>& retry_status_codes() const noexcept { return retry_status_codes_; }

private:
    int max_attempts_;
    double base_delay_seconds_;
    double max_delay_seconds_;
    std::set<int> retry_status_codes_;
};

//! Sleeps up to `seconds`, in short slices, ending early once `stop` is cancelled.
//! Returns false when it ended early.
bool interruptible_sleep(double seconds, const core::CancellationToken* stop);

//! Central pacing: requests start at most `requests_per_second` times per
//! second in total, in the order their threads reserved a slot. A quiet spell
//! builds up no credit. Absent, 0 or negative means no pacing.
class RateLimiter {
public:
    explicit RateLimiter(std::optional<double> requests_per_second = std::nullopt);
    //! Blocks until the caller's slot (or until `stop` is cancelled).
    void wait(const core::CancellationToken* stop = nullptr);

private:
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::duration> interval_;
    std::mutex mutex_;
    Clock::time_point next_slot_{};
};

//! Values with a time to live; an expired entry is removed when next read.
//! Not thread-safe.
class MetadataCache {
public:
    //! Seconds on a monotonic scale; the steady clock when absent.
    explicit MetadataCache(std::function<double()> clock = {});
    [[nodiscard]] std::optional<std::any> get(const std::string& key);
    //! A negative time to live counts as 0.
    void set(const std::string& key, std::any value, double ttl_seconds = 86400.0);

private:
    struct Entry {
        std::any value;
        double expires_at;
    };
    std::function<double()> clock_;
    std::map<std::string, Entry> entries_;
};

}  // namespace tav::providers::rezir
