// providers/dukascopy_downloader/BenchmarkCounters.cpp
#include "providers/dukascopy_downloader/BenchmarkCounters.hpp"

#include <array>
#include <cmath>

namespace tav::providers::dukascopy {

namespace {

constexpr std::array<std::string_view, 30> COUNTERS{
    "total_requests",          "requests_completed",
    "requests_failed",         "downloaded_bytes_observed",
    "retry_count",             "retry_backoff_seconds",
    "progress_callback_seconds", "request_pacing_sleep_seconds",
    "dns_failures",            "http_503_count",
    "http_200_count",          "other_http_error_count",
    "timeout_count",           "request_pacing_events",
    "connection_reuse_count",  "new_connection_count",
    "streaming_chunk_count",   "streaming_chunk_load_seconds",
    "planned_hours_before_market_filter", "market_closed_skipped_hours",
    "planned_hours_after_market_filter",  "expected_empty_closed_hours",
    "expected_no_data_count",  "vaza_write_seconds",
    "tick_csv_write_seconds",  "candle_csv_write_seconds",
    "adaptive_worker_sum",     "adaptive_worker_samples",
    "failure_storm_tripped",   "failure_storm_unresolved_hours",
};

// Counters stay whole numbers until a fraction is added.
core::Json add(const core::Json& current, double amount) {
    if ((current.is_number_integer() || current.is_null()) && amount == std::floor(amount)) {
        return (current.is_null() ? 0LL : current.get<long long>()) + static_cast<long long>(amount);
    }
    return (current.is_number() ? current.get<double>() : 0.0) + amount;
}

}  // namespace

BenchmarkCounters::BenchmarkCounters() { reset(); }

void BenchmarkCounters::reset() {
    std::lock_guard lock(mutex_);
    values_ = core::Json::object();
    for (auto name : COUNTERS) {
        values_[std::string(name)] = 0;
    }
}

void BenchmarkCounters::increment(std::string_view name, double amount) {
    std::lock_guard lock(mutex_);
    auto& value = values_[std::string(name)];
    value = add(value, amount);
}

void BenchmarkCounters::set(std::string_view name, core::Json value) {
    std::lock_guard lock(mutex_);
    values_[std::string(name)] = std::move(value);
}

long long BenchmarkCounters::stat(std::string_view name) const {
    return static_cast<long long>(stat_float(name));
}

double BenchmarkCounters::stat_float(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(std::string(name));
    return found != values_.end() && found->is_number() ? found->get<double>() : 0.0;
}

core::Json BenchmarkCounters::snapshot() const {
    std::lock_guard lock(mutex_);
    return values_;
}

}  // namespace tav::providers::dukascopy
