// providers/dukascopy_downloader/DownloadProgress.hpp
//
// The progress mappings of a datafeed download: ready-made texts and numbers
// in a fixed key order that the manager's widgets show as given, the running
// account of bytes and hours behind them, and counts of what was reported.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "providers/dukascopy_downloader/BenchmarkCounters.hpp"
#include "providers/dukascopy_downloader/DownloadRecords.hpp"
#include "providers/dukascopy_downloader/NetworkHealthMonitor.hpp"
#include "providers/dukascopy_downloader/WorkerActivityTracker.hpp"

namespace tav::providers::dukascopy {

class DownloaderLog;

//! Compressed bytes planned per hour before any was received.
inline constexpr long long ESTIMATED_COMPRESSED_BYTES_PER_HOUR = 12288;

struct ProgressAccountSnapshot {
    long long downloaded_bytes = 0;
    long long completed_hours = 0;
    long long failed_hours = 0;
    long long parsed_hours = 0;
    long long ticks = 0;
};

//! Bytes and hours of the running download, shared by its workers.
class ProgressAccount {
public:
    //! Adds max(0, n); returns the new byte total.
    long long add_bytes(long long n);
    long long mark_hour_downloaded();
    long long mark_hour_failed();
    //! One more parsed hour and max(0, ticks) ticks.
    void mark_hour_parsed(long long ticks);
    [[nodiscard]] ProgressAccountSnapshot snapshot() const;
    void reset();

private:
    mutable std::mutex mutex_;
    ProgressAccountSnapshot values_;
};

//! What one progress report says; the optional keys are sent only when set.
struct ProgressReport {
    std::string message;
    long long completed = 0;
    long long total = 0;
    long long downloaded = 0;
    long long missing = 0;
    long long ticks = 0;
    std::optional<long long> downloaded_bytes;
    long long expected_bytes = 0;
    std::optional<int> percent_override;
    std::optional<long long> request_index;
    std::optional<long long> total_requests;
    std::optional<long long> requests_sent;
    std::optional<std::string> current_url;
    std::optional<long long> retry_count;
    std::optional<double> average_request_seconds;
    std::optional<double> current_download_rate;
    std::optional<double> elapsed_seconds;
    std::optional<long long> raw_total_requests;
    std::optional<long long> skipped_hours;
    std::optional<long long> unavailable_hours;
    std::optional<std::string> effective_end_time;
    std::optional<NetworkHealthSnapshot> network;
    std::optional<std::string> stage;
    std::optional<std::string> current_time;
};

//! The whole percent of a report: the larger of the byte and the hour share
//! (the hour share alone without expected bytes), or the override; 1 instead
//! of 0 once anything was counted.
[[nodiscard]] int progress_percent(long long completed, long long total, long long downloaded_bytes,
                                   long long expected_bytes, std::optional<int> percent_override) noexcept;

//! The network keys of a progress mapping, from one health snapshot.
[[nodiscard]] core::Json network_progress_fields(const NetworkHealthSnapshot& snapshot);

class DownloadProgressReporter {
public:
    //! `print` receives the messages of reports made without a callback.
    DownloadProgressReporter(BenchmarkCounters& counters, ProgressAccount& account,
                             const WorkerActivityTracker* workers, std::function<void(std::string_view)> print);

    //! The run's monitor, read for the network keys of reports without a snapshot; null for none.
    void set_monitor(NetworkHealthMonitor* monitor) noexcept { monitor_ = monitor; }
    void set_log(DownloaderLog* log) noexcept { log_ = log; }
    void set_debug(bool debug) noexcept { debug_ = debug; }

    //! Builds and delivers one mapping; the callback's failure is not caught.
    core::Json progress(const ProgressCallback& callback, const ProgressReport& report);
    //! The form for worker threads: gaps are filled from the account, and the
    //! callback never runs on two threads at once.
    core::Json thread_progress(const ProgressCallback& callback, ProgressReport report);
    core::Json cancelled_progress(const ProgressCallback& callback, long long expected_bytes,
                                  std::optional<long long> retry_count, std::optional<long long> requests_sent,
                                  std::optional<long long> total_requests);
    core::Json attempt_progress(const ProgressCallback& callback, const std::string& message,
                                std::optional<long long> retry_count, std::optional<long long> total_requests,
                                std::optional<long long> requests_sent, std::optional<double> elapsed_seconds,
                                const std::optional<std::string>& stage = std::nullopt,
                                const std::optional<std::string>& current_time = std::nullopt,
                                const std::optional<std::string>& current_url = std::nullopt,
                                std::optional<int> attempt = std::nullopt);

    //! "progress_events", "download_byte_progress_events", ... as counted so far.
    [[nodiscard]] core::Json diagnostics() const;
    void reset();

private:
    void deliver(const ProgressCallback& callback, const core::Json& mapping, const std::string& message,
                 bool print_without_callback);
    [[nodiscard]] std::optional<core::Json> network_fields(const std::optional<NetworkHealthSnapshot>& snapshot);

    BenchmarkCounters& counters_;
    ProgressAccount& account_;
    const WorkerActivityTracker* workers_;
    std::function<void(std::string_view)> print_;
    NetworkHealthMonitor* monitor_ = nullptr;
    DownloaderLog* log_ = nullptr;
    bool debug_ = false;
    std::mutex progress_mutex_;
    mutable std::mutex diagnostics_mutex_;
    core::Json diagnostics_;
};

}  // namespace tav::providers::dukascopy
