// providers/dukascopy_downloader/WorkerActivityTracker.cpp
#include "providers/dukascopy_downloader/WorkerActivityTracker.hpp"

#include <utility>

#include "core/IsoTime.hpp"

namespace tav::providers::dukascopy {

std::string hour_text(std::optional<core::UtcTime> hour_start) {
    return hour_start ? core::format_iso_utc(*hour_start) : std::string();
}

WorkerActivityTracker::WorkerActivityTracker(MonotonicClock clock, double started_at)
    : clock_(clock ? std::move(clock) : performance_clock()), started_at_(started_at) {}

bool WorkerActivityTracker::is_idle_state(const std::string& state) noexcept {
    return state == "Queued" || state == "Finished" || state == "Waiting for retry";
}

void WorkerActivityTracker::set_worker_state(const std::string& worker, const std::string& state,
                                             std::optional<core::UtcTime> hour_start, int attempt,
                                             const std::string& retry_status) {
    const double now = clock_();
    std::lock_guard lock(mutex_);
    auto [it, added] = workers_.try_emplace(worker);
    auto& activity = it->second;
    if (added) {
        activity.worker = worker;
    } else {
        state_seconds_[activity.state] += std::max(0.0, now - activity.state_started_at);
    }
    activity.state = state;
    activity.current_hour = hour_text(hour_start);
    activity.attempt = attempt;
    activity.retry_status = retry_status;
    activity.state_started_at = now;
    activity.seconds_in_state = 0.0;
}

double WorkerActivityTracker::current_worker_utilization_percent() const {
    std::lock_guard lock(mutex_);
    if (workers_.empty()) {
        return 0.0;
    }
    int busy = 0;
    for (const auto& [label, activity] : workers_) {
        busy += is_idle_state(activity.state) ? 0 : 1;
    }
    return 100.0 * busy / static_cast<double>(workers_.size());
}

core::Json WorkerActivityTracker::worker_activity_report() const {
    const double now = clock_();
    std::lock_guard lock(mutex_);
    core::Json report = core::Json::array();
    for (const auto& [label, activity] : workers_) {
        report.push_back({{"worker", activity.worker},
                          {"state", activity.state},
                          {"current_hour", activity.current_hour},
                          {"attempt", activity.attempt},
                          {"retry_status", activity.retry_status},
                          {"seconds_in_state", round6(std::max(0.0, now - activity.state_started_at))}});
    }
    return report;
}

std::map<std::string, double> WorkerActivityTracker::state_duration_snapshot() const {
    const double now = clock_();
    std::lock_guard lock(mutex_);
    auto totals = state_seconds_;
    for (const auto& [label, activity] : workers_) {
        totals[activity.state] += std::max(0.0, now - activity.state_started_at);
    }
    return totals;
}

core::Json timeline_entry_json(const TimelineEntry& entry) {
    // A run's summary holds a thousand of these: the object gets room for its twelve keys only.
    core::Json json = core::Json::object();
    json.get_ref<core::Json::object_t&>().reserve(12);
    json["elapsed_seconds"] = entry.elapsed_seconds;
    json["event"] = entry.event;
    json["worker"] = entry.worker;
    json["hour"] = hour_text(entry.hour_start);
    json["attempt"] = entry.attempt;
    json["compressed_bytes"] = entry.compressed_bytes;
    json["status"] = entry.status;
    json["requests_started"] = entry.requests_started;
    json["requests_completed"] = entry.requests_completed;
    json["requests_failed"] = entry.requests_failed;
    json["retries"] = entry.retries;
    json["downloaded_bytes"] = entry.downloaded_bytes;
    return json;
}

std::optional<TimelineEntry> WorkerActivityTracker::make_timeline_entry(const std::string& event,
                                                                        const std::string& worker,
                                                                        std::optional<core::UtcTime> hour_start,
                                                                        int attempt, long long compressed_bytes,
                                                                        const std::string& status,
                                                                        const BenchmarkCounters& counters) const {
    const double elapsed = clock_() - started_at_;
    if (elapsed >= TIMELINE_SECONDS) {
        return std::nullopt;
    }
    return TimelineEntry{round6(elapsed),
                         event,
                         worker,
                         hour_start,
                         attempt,
                         compressed_bytes,
                         status,
                         counters.stat("total_requests"),
                         counters.stat("requests_completed"),
                         counters.stat("requests_failed"),
                         counters.stat("retry_count"),
                         counters.stat("downloaded_bytes_observed")};
}

void WorkerActivityTracker::add_timeline_entry(TimelineEntry entry) {
    std::lock_guard lock(mutex_);
    timeline_.push_back(std::move(entry));
}

std::optional<core::Json> WorkerActivityTracker::timeline_event(const std::string& event, const std::string& worker,
                                                                std::optional<core::UtcTime> hour_start, int attempt,
                                                                long long compressed_bytes, const std::string& status,
                                                                const BenchmarkCounters& counters) {
    auto entry = make_timeline_entry(event, worker, hour_start, attempt, compressed_bytes, status, counters);
    if (!entry) {
        return std::nullopt;
    }
    auto json = timeline_entry_json(*entry);
    add_timeline_entry(std::move(*entry));
    return json;
}

std::vector<core::Json> WorkerActivityTracker::timeline() const {
    std::lock_guard lock(mutex_);
    std::vector<core::Json> out;
    out.reserve(timeline_.size());
    for (const auto& entry : timeline_) {
        out.push_back(timeline_entry_json(entry));
    }
    return out;
}

std::vector<TimelineEntry> WorkerActivityTracker::timeline_entries() const {
    std::lock_guard lock(mutex_);
    return timeline_;
}

std::vector<TimelineEntry> WorkerActivityTracker::take_timeline_entries() {
    std::lock_guard lock(mutex_);
    return std::exchange(timeline_, {});
}

}  // namespace tav::providers::dukascopy
