// providers/dukascopy_downloader/NetworkHealthMonitor.cpp
#include "providers/dukascopy_downloader/NetworkHealthMonitor.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace tav::providers::dukascopy {

namespace {

bool is_failure(auto kind) noexcept { return kind != decltype(kind)::SUCCESS && kind != decltype(kind)::RETRY; }

}  // namespace

std::string_view failure_kind_text(RequestFailureKind kind) noexcept {
    switch (kind) {
        case RequestFailureKind::TIMEOUT:
            return "timeout";
        case RequestFailureKind::HTTP_503:
            return "http_503";
        case RequestFailureKind::FAILURE:
            break;
    }
    return "failure";
}

NetworkHealthMonitor::NetworkHealthMonitor(std::optional<int> max_workers, MonotonicClock clock)
    : max_workers_(std::max(1, max_workers.value_or(1))),
      clock_(clock ? std::move(clock) : performance_clock()),
      worker_limit_(max_workers_) {}

core::Json NetworkHealthMonitor::event(double now, std::string_view name) const {
    core::Json entry = core::Json::object();
    entry["elapsed_seconds"] = round6(now);
    entry["event"] = name;
    return entry;
}

void NetworkHealthMonitor::trim(double now) {
    const double oldest = now - WINDOW_SECONDS;
    while (!health_.empty() && health_.front().time < oldest) {
        health_.pop_front();
    }
    while (!storm_.empty() && storm_.front().time < oldest) {
        storm_.pop_front();
    }
}

double NetworkHealthMonitor::average_latency() const {
    double sum = 0.0;
    int count = 0;
    for (const auto& e : health_) {
        if (e.kind == EventKind::SUCCESS && e.latency > 0.0) {
            sum += e.latency;
            ++count;
        }
    }
    return count == 0 ? 0.0 : sum / count;
}

int NetworkHealthMonitor::recent_failures(double now) const {
    const double oldest = now - WINDOW_SECONDS;
    return static_cast<int>(std::count_if(health_.begin(), health_.end(), [oldest](const HealthEvent& e) {
        return is_failure(e.kind) && e.time >= oldest;
    }));
}

void NetworkHealthMonitor::record_health_event(double now, EventKind kind, double latency) {
    const std::string before = health_.empty() ? std::string("Healthy") : snapshot_at(now, 0).status;
    health_.push_back({now, kind, std::max(0.0, latency)});
    trim(now);
    std::string after = snapshot_at(now, 0).status;
    if (after != before) {
        auto entry = event(now, "health_transition");
        entry["from"] = before;
        entry["to"] = std::move(after);
        entry["worker_limit"] = worker_limit();
        transitions_.push_back(std::move(entry));
    }
}

void NetworkHealthMonitor::record_success(std::optional<double> latency_seconds) {
    std::lock_guard lock(mutex_);
    const double now = clock_();
    record_health_event(now, EventKind::SUCCESS, latency_seconds.value_or(0.0));
    ++consecutive_successes_;
    trim(now);
    const double average = average_latency();
    const int limit = worker_limit();
    const bool may_scale = now - last_scale_time_ >= SCALE_COOLDOWN_SECONDS;
    if (average >= LATENCY_SCALE_THRESHOLD_SECONDS && limit > 1 && may_scale) {
        set_worker_limit(now, limit - 1, "latency_pressure");
        consecutive_successes_ = 0;
        return;
    }
    if (limit < max_workers_ && consecutive_successes_ >= RECOVERY_SUCCESS_THRESHOLD && may_scale &&
        average <= LATENCY_RECOVERY_THRESHOLD_SECONDS) {
        set_worker_limit(now, limit + 1, "recovery");
        consecutive_successes_ = 0;
        backoff_level_ = std::max(0, backoff_level_ - 1);
    }
}

void NetworkHealthMonitor::record_useful_success(std::optional<core::UtcTime> hour_start) {
    std::lock_guard lock(mutex_);
    const double now = clock_();
    storm_.push_back({now, EventKind::SUCCESS, hour_start});
    consecutive_storm_failures_ = 0;
    trim(now);
}

void NetworkHealthMonitor::record_failure(RequestFailureKind kind, std::optional<core::UtcTime> hour_start) {
    std::lock_guard lock(mutex_);
    const double now = clock_();
    const EventKind event_kind = kind == RequestFailureKind::TIMEOUT    ? EventKind::TIMEOUT
                                 : kind == RequestFailureKind::HTTP_503 ? EventKind::HTTP_503
                                                                        : EventKind::FAILURE;
    record_health_event(now, event_kind, 0.0);
    consecutive_successes_ = 0;
    storm_.push_back({now, event_kind, hour_start});
    ++consecutive_storm_failures_;
    trim(now);

    const int recent = recent_failures(now);
    const int limit = worker_limit();
    const std::string kind_text(failure_kind_text(kind));
    if (recent >= FAILURE_SCALE_THRESHOLD && limit > 1 && now - last_scale_time_ >= SCALE_COOLDOWN_SECONDS) {
        set_worker_limit(now, limit - 1, kind_text + "_pressure");
    }
    if (recent >= GLOBAL_BACKOFF_THRESHOLD) {
        backoff_level_ = std::min(3, backoff_level_ + 1);
        const double delay = std::min(GLOBAL_BACKOFF_MAX_SECONDS,
                                      GLOBAL_BACKOFF_BASE_SECONDS * std::pow(2.0, backoff_level_ - 1));
        cooldown_until_.store(std::max(cooldown_until_.load(std::memory_order_relaxed), now + delay),
                              std::memory_order_release);
        auto entry = event(now, "global_backoff");
        entry["reason"] = kind_text;
        entry["cooldown_seconds"] = delay;
        entry["worker_limit"] = worker_limit();
        transitions_.push_back(std::move(entry));
    }
    if (!failure_storm_open()) {
        evaluate_failure_storm(now, kind);
    }
}

void NetworkHealthMonitor::record_retry() {
    std::lock_guard lock(mutex_);
    const double now = clock_();
    record_health_event(now, EventKind::RETRY, 0.0);
    trim(now);
}

void NetworkHealthMonitor::update_worker_utilization(std::optional<double> percent) {
    std::lock_guard lock(mutex_);
    utilization_percent_ = std::clamp(percent.value_or(0.0), 0.0, 100.0);
}

bool NetworkHealthMonitor::can_worker_start(int worker_index) const {
    return worker_index < worker_limit() && cooldown_seconds() <= 0.0;
}

double NetworkHealthMonitor::cooldown_seconds() const {
    return std::max(0.0, cooldown_until_.load(std::memory_order_acquire) - clock_());
}

void NetworkHealthMonitor::set_worker_limit(double now, int limit, const std::string& reason) {
    const int from = worker_limit();
    const int to = std::clamp(limit, 1, max_workers_);
    last_scale_time_ = now;
    if (to == from) {
        return;
    }
    worker_limit_.store(to, std::memory_order_release);
    auto entry = event(now, "worker_scaled");
    entry["from"] = from;
    entry["to"] = to;
    entry["reason"] = reason;
    scaling_events_.push_back(entry);
    transitions_.push_back(std::move(entry));
}

void NetworkHealthMonitor::evaluate_failure_storm(double now, RequestFailureKind kind) {
    int failures = 0;
    int successes = 0;
    std::set<core::UtcTime> failed_hours;
    for (const auto& e : storm_) {
        if (e.kind == EventKind::SUCCESS) {
            ++successes;
        } else {
            ++failures;
            if (e.hour) {
                failed_hours.insert(*e.hour);
            }
        }
    }
    const double ratio = static_cast<double>(failures) / std::max(1, failures + successes);
    const int distinct = static_cast<int>(failed_hours.size());
    if (failures < FAILURE_STORM_MIN_ATTEMPTS || ratio < FAILURE_STORM_MIN_RATIO ||
        consecutive_storm_failures_ < FAILURE_STORM_MIN_CONSECUTIVE || distinct < FAILURE_STORM_MIN_DISTINCT_HOURS ||
        worker_limit() > std::max(1, max_workers_ - 1)) {
        return;
    }
    core::Json details = core::Json::object();
    details["opened_at"] = round6(now);
    details["reason"] = failure_kind_text(kind);
    details["window_seconds"] = WINDOW_SECONDS;
    details["failure_attempts"] = failures;
    details["successful_hours"] = successes;
    details["failure_ratio"] = round6(ratio);
    details["consecutive_failures"] = consecutive_storm_failures_;
    details["distinct_failed_hours"] = distinct;
    details["worker_limit"] = worker_limit();
    details["max_workers"] = max_workers_;
    auto entry = event(now, "failure_storm_opened");
    entry.update(details);
    transitions_.push_back(std::move(entry));
    storm_details_ = std::move(details);
    storm_open_.store(true, std::memory_order_release);
}

NetworkHealthSnapshot NetworkHealthMonitor::snapshot(int retry_queue_depth) {
    std::lock_guard lock(mutex_);
    return snapshot_at(clock_(), retry_queue_depth);
}

NetworkHealthSnapshot NetworkHealthMonitor::snapshot_at(double now, int retry_queue_depth) {
    trim(now);
    int timeouts = 0;
    int http_503 = 0;
    int successes = 0;
    int other_failures = 0;
    int retries = 0;
    for (const auto& e : health_) {
        switch (e.kind) {
            case EventKind::TIMEOUT:
                ++timeouts;
                break;
            case EventKind::HTTP_503:
                ++http_503;
                break;
            case EventKind::SUCCESS:
                ++successes;
                break;
            case EventKind::FAILURE:
                ++other_failures;
                break;
            case EventKind::RETRY:
                ++retries;
                break;
        }
    }
    const int failures = timeouts + http_503 + other_failures;
    const int total = successes + failures;
    const double cooldown = std::max(0.0, cooldown_until_.load(std::memory_order_acquire) - now);
    NetworkHealthSnapshot s;
    if (cooldown > 0.0) {
        s.status = "Busy";
    } else if (total >= 4 && static_cast<double>(failures) / total >= 0.65) {
        s.status = "Degraded";
    } else if (http_503 > 0 || timeouts > 0) {
        s.status = "Slow";
    }
    const double latency = round6(average_latency());
    s.worker_limit = worker_limit();
    s.max_workers = max_workers_;
    s.retry_queue_depth = retry_queue_depth;
    s.cooldown_seconds = round6(cooldown);
    s.http_503_count = http_503;
    s.timeout_count = timeouts;
    s.success_count = successes;
    s.average_latency_seconds = latency;
    s.rolling_latency_seconds = latency;
    s.success_rate_percent = round6(100.0 * successes / std::max(1, total));
    s.retry_count = retries;
    s.retry_rate_percent = round6(100.0 * retries / std::max(1, successes + retries));
    s.worker_utilization_percent = round6(utilization_percent_);
    return s;
}

core::Json NetworkHealthMonitor::failure_storm_details() const {
    std::lock_guard lock(mutex_);
    return storm_details_;
}

std::vector<core::Json> NetworkHealthMonitor::transitions() const {
    std::lock_guard lock(mutex_);
    return transitions_;
}

std::vector<core::Json> NetworkHealthMonitor::scaling_events() const {
    std::lock_guard lock(mutex_);
    return scaling_events_;
}

}  // namespace tav::providers::dukascopy
