// providers/rezir_downloader/RezirRequestControls.cpp
#include "providers/rezir_downloader/RezirRequestControls.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

namespace tav::providers::rezir {

RetryPolicy::RetryPolicy(int max_attempts, double base_delay_seconds, double max_delay_seconds,
                         std::set<int> retry_status_codes)
    : max_attempts_(std::max(1, max_attempts)),
      base_delay_seconds_(std::isfinite(base_delay_seconds) ? std::max(0.0, base_delay_seconds) : 0.0),
      max_delay_seconds_(std::isfinite(max_delay_seconds) ? std::max(base_delay_seconds_, max_delay_seconds)
                                                          : base_delay_seconds_),
      retry_status_codes_(std::move(retry_status_codes)) {}

bool RetryPolicy::should_retry(int attempt, const std::exception& /*error*/) const noexcept {
    return attempt < max_attempts_;
}

double RetryPolicy::delay_seconds(int attempt) const noexcept {
    const int exponent = std::min(std::max(0, attempt - 1), 60);
    return std::min(max_delay_seconds_, base_delay_seconds_ * std::ldexp(1.0, exponent));
}

bool interruptible_sleep(double seconds, const core::CancellationToken* stop) {
    using namespace std::chrono;
    if (!(seconds > 0.0)) {
        return stop == nullptr || !stop->is_cancelled();
    }
    const auto until = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    if (stop == nullptr) {
        std::this_thread::sleep_until(until);
        return true;
    }
    while (!stop->is_cancelled()) {
        const auto now = steady_clock::now();
        if (now >= until) {
            return true;
        }
        std::this_thread::sleep_until(std::min(until, now + milliseconds(10)));
    }
    return false;
}

RateLimiter::RateLimiter(std::optional<double> requests_per_second) {
    if (requests_per_second && std::isfinite(*requests_per_second) && *requests_per_second > 0.0) {
        interval_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / *requests_per_second));
    }
}

void RateLimiter::wait(const core::CancellationToken* stop) {
    if (!interval_) {
        return;
    }
    Clock::duration wait{};
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        wait = std::max(Clock::duration::zero(), next_slot_ - now);
        next_slot_ = std::max(now, next_slot_) + *interval_;
    }
    if (wait > Clock::duration::zero()) {
        interruptible_sleep(std::chrono::duration<double>(wait).count(), stop);
    }
}

MetadataCache::MetadataCache(std::function<double()> clock) : clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    }
}

std::optional<std::any> MetadataCache::get(const std::string& key) {
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    if (clock_() >= found->second.expires_at) {
        entries_.erase(found);
        return std::nullopt;
    }
    return found->second.value;
}

void MetadataCache::set(const std::string& key, std::any value, double ttl_seconds) {
    const double ttl = std::isfinite(ttl_seconds) ? std::max(0.0, ttl_seconds) : 0.0;
    entries_[key] = Entry{std::move(value), clock_() + ttl};
}

}  // namespace tav::providers::rezir
