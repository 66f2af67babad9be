// providers/dukascopy_downloader/WorkerActivityTracker.hpp
//
// What each worker of a download does: its current state, the seconds spent
// per state so far, the share of busy workers, and a runtime timeline of the
// download's first 300 seconds. All under one lock.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "providers/dukascopy_downloader/BenchmarkCounters.hpp"
#include "providers/dukascopy_downloader/DownloadClock.hpp"
#include "providers/dukascopy_downloader/DownloadRecords.hpp"

namespace tav::providers::dukascopy {

//! The entry as the log and the summary show it ("elapsed_seconds", "event", "worker", "hour", "attempt",
//! "compressed_bytes", "status", "requests_started", "requests_completed", "requests_failed", "retries",
//! "downloaded_bytes", in that order).
[[nodiscard]] core::Json timeline_entry_json(const TimelineEntry& entry);

class WorkerActivityTracker {
public:
    static constexpr double TIMELINE_SECONDS = 300.0;

    //! `started_at` is the download's start on `clock`.
    WorkerActivityTracker(MonotonicClock clock, double started_at);

    void set_worker_state(const std::string& worker, const std::string& state,
                          std::optional<core::UtcTime> hour_start = std::nullopt, int attempt = 0,
                          const std::string& retry_status = "");
    //! Percent of workers whose state is not idle ("Queued", "Finished", "Waiting for retry").
    [[nodiscard]] double current_worker_utilization_percent() const;
    //! Workers by label with "worker", "state", "current_hour", "attempt", "retry_status", "seconds_in_state".
    [[nodiscard]] core::Json worker_activity_report() const;
    //! Seconds per state name, the current states' running time included.
    [[nodiscard]] std::map<std::string, double> state_duration_snapshot() const;

    //! Records a timeline entry while the download is younger than 300 s; returns it, or nothing when dropped.
    std::optional<core::Json> timeline_event(const std::string& event, const std::string& worker,
                                             std::optional<core::UtcTime> hour_start, int attempt,
                                             long long compressed_bytes, const std::string& status,
                                             const BenchmarkCounters& counters);
    [[nodiscard]] std::vector<core::Json> timeline() const;
    //! The timeline as recorded, without its JSON form.
    [[nodiscard]] std::vector<TimelineEntry> timeline_entries() const;
    //! Hands the timeline over and starts an empty one.
    [[nodiscard]] std::vector<TimelineEntry> take_timeline_entries();
    //! The entry `timeline_event` would record now, or nothing once the download is 300 s old.
    [[nodiscard]] std::optional<TimelineEntry> make_timeline_entry(const std::string& event, const std::string& worker,
                                                                   std::optional<core::UtcTime> hour_start,
                                                                   int attempt, long long compressed_bytes,
                                                                   const std::string& status,
                                                                   const BenchmarkCounters& counters) const;
    //! Keeps an entry made by `make_timeline_entry`.
    void add_timeline_entry(TimelineEntry entry);

    [[nodiscard]] static bool is_idle_state(const std::string& state) noexcept;

private:
    MonotonicClock clock_;
    double started_at_;
    mutable std::mutex mutex_;
    std::map<std::string, WorkerActivity> workers_;
    std::map<std::string, double> state_seconds_;
    std::vector<TimelineEntry> timeline_;
};

//! An hour start as ISO text ("" when absent).
[[nodiscard]] std::string hour_text(std::optional<core::UtcTime> hour_start);

}  // namespace tav::providers::dukascopy
