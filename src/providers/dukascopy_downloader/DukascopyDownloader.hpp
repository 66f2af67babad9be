// providers/dukascopy_downloader/DukascopyDownloader.hpp
//
// The hourly tick datafeed downloader ("LEGACY" backend). This header holds
// the downloader's settings, its per-download diagnostic state and the hour
// scheduler: a small pool of worker threads, each with its own keep-alive
// client, fetching the planned hour files with paced requests, retrying
// transient failures with a growing delay, throttled by the network health
// monitor, and stopped early by cancellation or a failure storm. Results are
// handed to the caller in plan order through a bounded reorder buffer, so a
// long range never holds more than a few hundred decompressed hours at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Errors.hpp"
#include "core/Cancellation.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "providers/dukascopy_downloader/AdaptiveRequestPacer.hpp"
#include "providers/dukascopy_downloader/BenchmarkCounters.hpp"
#include "providers/dukascopy_downloader/BenchmarkSummary.hpp"
#include "providers/dukascopy_downloader/DownloadClock.hpp"
#include "providers/dukascopy_downloader/DownloadPerformanceTrace.hpp"
#include "providers/dukascopy_downloader/DownloadProgress.hpp"
#include "providers/dukascopy_downloader/DownloadRange.hpp"
#include "providers/dukascopy_downloader/HourTickTable.hpp"
#include "providers/dukascopy_downloader/KeptHourFiles.hpp"
#include "providers/dukascopy_downloader/DownloadRecords.hpp"
#include "providers/dukascopy_downloader/DownloaderLog.hpp"
#include "providers/dukascopy_downloader/MarketClosedHours.hpp"
#include "providers/dukascopy_downloader/NetworkHealthMonitor.hpp"
#include "providers/dukascopy_downloader/PersistentHttpClient.hpp"
#include "providers/dukascopy_downloader/StageProfiler.hpp"
#include "providers/dukascopy_downloader/WorkerActivityTracker.hpp"
#include "storage/ApplicationLayout.hpp"
#include "storage/UserDataManager.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::providers::dukascopy {

//! The vendor's hourly tick datafeed.
inline constexpr std::string_view BASE_URL = "https://datafeed.dukascopy.com/datafeed";

//! Attempts per hour (numbered 1 to 3).
inline constexpr int MAX_HOUR_ATTEMPTS = 3;

//! Finished hours per worker the collector may hold, waiting for an earlier
//! hour, before workers stop taking new hours. Each holds its decompressed
//! file (20 bytes a tick, about a third of its decoded table), so with the
//! hour a worker fetches and the one being decoded a download holds less than
//! two decoded hours per worker; a retried hour stalls the others only after
//! this many.
inline constexpr int MAX_UNCONSUMED_HOURS_PER_WORKER = 2;

//! The fixed pause between the attempts of the sequential form.
inline constexpr double SEQUENTIAL_RETRY_PAUSE_SECONDS = 0.4;

//! The worker name of the sequential form, which runs on the caller's thread.
inline constexpr std::string_view SEQUENTIAL_WORKER = "main";

struct DukascopyDownloaderSettings {
    std::filesystem::path tick_folder;
    std::filesystem::path candle_folder;
    std::filesystem::path logs_folder;
    //! Connect and read time-out of every keep-alive client.
    double timeout_seconds = 20.0;
    bool debug = false;
    //! Pool size; below 1 (or absent) gives 1.
    std::optional<int> worker_count = 4;
    std::string base_url = std::string(BASE_URL);
    //! A PEM file of the only trusted authorities; empty trusts the system store.
    std::string ca_file;
    MonotonicClock clock;
    UniformSource random;
    //! Receives every printed line; standard output when absent.
    std::function<void(std::string_view)> print;
    //! Also publish a tick CSV; when absent, OVT_GENERATE_TICK_CSV decides ("1", "on", "yes", "true").
    std::optional<bool> generate_tick_csv;
    //! Reads OVT_GENERATE_TICK_CSV and TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE; the process environment when absent.
    storage::EnvironmentLookup environment;
    //! The current UTC time; the system clock when absent.
    std::function<core::UtcTimeNs()> utc_now;
    //! Whose exclusive commit guards the tick file's replacement; null: the process-wide one.
    storage::DatasetSourceCoordinator* coordinator = nullptr;
    //! Where fetched hour files wait for a publication (KeptHourFiles); empty keeps none.
    std::filesystem::path kept_hours_folder;
};

//! A range that brought no tick at all (every hour missing, empty or failed).
class NoTickDataError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! Settings over the workspace's Data/Tick, Data/Candle and Logs folders.
[[nodiscard]] DukascopyDownloaderSettings workspace_downloader_settings(const storage::UserDataManager& user_data);

//! How one attempt ended.
enum class AttemptStatus { DONE, RETRY, CANCELLED };

struct AttemptOutcome {
    AttemptStatus status = AttemptStatus::DONE;
    std::optional<DownloadedHour> download;
    //! The server answered (any status, any body), as opposed to a time-out or a broken
    //! connection; an outcome with a downloaded hour counts as answered in any case.
    bool answered = false;
};

//! A scheduler run in which no request has been answered for this long (the
//! downloader's clock) stops: a server that hangs or trickles ends the
//! download with its cause instead of holding it through every retry.
inline constexpr double STALLED_RUN_SECONDS = 60.0;

//! Called on the collecting thread with every result, in plan order.
using SchedulerResultConsumer = std::function<void(SchedulerResult& result)>;

class DukascopyDownloader {
public:
    explicit DukascopyDownloader(DukascopyDownloaderSettings settings);
    virtual ~DukascopyDownloader();
    DukascopyDownloader(const DukascopyDownloader&) = delete;
    DukascopyDownloader& operator=(const DukascopyDownloader&) = delete;

    // --- the download flow ---

    //! Downloads [start, end] (UTC; `zoned` when the caller's times carried a
    //! zone, which only changes the written texts) and returns the candles read
    //! back from the published candle file, or an empty table after
    //! cancellation. The outcome stays in the last_* fields.
    virtual core::CandleSeries download(const std::string& symbol, const std::string& timeframe,
                                        core::UtcTimeNs start_datetime, core::UtcTimeNs end_datetime, bool zoned,
                                        const ProgressCallback& progress_callback = {},
                                        const core::CancellationToken* cancellation_token = nullptr);

    //! `end` clipped to the last instant of the latest completed hour.
    [[nodiscard]] core::UtcTimeNs effective_download_end_datetime(core::UtcTimeNs end) const;

    //! The symbol hours are fetched and files named under; refuses unsafe text.
    [[nodiscard]] virtual std::string normalize_symbol(const std::string& symbol) const;
    //! Written as the backend into the tick file's metadata.
    [[nodiscard]] virtual std::string backend_name() const { return "LEGACY"; }
    //! The tick table of a downloaded hour, or an empty one; `spare` is a
    //! table whose column memory the decode may reuse.
    [[nodiscard]] virtual HourTickTable parse_hour(const std::string& symbol, const SchedulerResult& result,
                                                   HourTickTable spare);
    //! Writes the run summary (and closes the performance trace).
    virtual void log_benchmark_summary(long long downloaded_bytes, double csv_write_seconds,
                                       double finalizing_seconds);

    // --- whole-table writers (the download flow publishes through finalisation instead) ---

    //! Writes a tick table as CSV to tick folder / "{symbol}_{start date}_{end date}_ticks.csv".
    std::filesystem::path save_ticks(const HourTickTable& tick_df, const std::string& symbol,
                                     core::UtcTimeNs start, core::UtcTimeNs end, bool zoned = false);
    //! Writes a candle table to candle folder / "{symbol}_{start date}_{end date}_{timeframe}.csv".
    std::filesystem::path save_candles(const core::CandleSeries& candle_df, const std::string& symbol,
                                       const std::string& timeframe, core::UtcTimeNs start, core::UtcTimeNs end,
                                       bool zoned = false);
    //! Writes a tick table to tick folder / "{symbol}_{start date}_{end date}_ticks.vaza" with the
    //! download's tick-file metadata for the range [start, end], without coverage keys.
    std::filesystem::path save_binary_ticks(const HourTickTable& tick_df, const std::string& symbol,
                                            const std::string& input_symbol, const std::string& timeframe,
                                            core::UtcTimeNs start, core::UtcTimeNs end, bool zoned = false);

    // --- the hour scheduler ---

    //! Fetches `hours` (in time order) and returns one result per hour in
    //! plan order, or fewer when a failure or cancellation ended the run (a
    //! result carrying `error` is then the last). With `consume`, every result
    //! is handed over in plan order as soon as its predecessors are in, and
    //! its payload is released once `consume` returns. A failure thrown by
    //! `consume` stops the workers and propagates.
    virtual std::vector<SchedulerResult> download_hours_with_scheduler(
        const std::string& symbol, const std::vector<core::UtcTime>& hours, int total_hours, double planned_at,
        const ProgressCallback& progress_callback, long long expected_bytes,
        const core::CancellationToken* cancellation_token, const SchedulerResultConsumer& consume = {});

    //! One attempt of one hour over the worker's own client. Failures it does
    //! not handle propagate and end the run. Called with SEQUENTIAL_WORKER
    //! (and no monitor) by the sequential form, which uses no worker states or
    //! timeline, counts its requests afterwards and also tries other statuses
    //! of 400 or more again.
    virtual AttemptOutcome download_hour_attempt(const std::string& symbol, SchedulerJob& job, HttpClient& client,
                                                 const ProgressCallback& progress_callback, long long expected_bytes,
                                                 const std::string& worker_name, NetworkHealthMonitor* network_health,
                                                 const std::function<int()>& retry_queue_depth,
                                                 const core::CancellationToken& cancellation_token);

    //! 0.4 x 2^(attempt - 1) seconds plus a uniform 0 to 0.2 s.
    [[nodiscard]] double retry_delay_seconds(int attempt);
    void retry_progress(const ProgressCallback& progress_callback, core::UtcTime hour_start, const std::string& url,
                        int next_attempt, std::optional<long long> request_index);

    //! The sequential form: one hour after the other over the shared client.
    std::vector<SchedulerResult> download_hours_legacy(const std::string& symbol,
                                                       const std::vector<core::UtcTime>& hours, int total_hours,
                                                       double planned_at, const ProgressCallback& progress_callback,
                                                       long long expected_bytes,
                                                       const core::CancellationToken* cancellation_token,
                                                       const SchedulerResultConsumer& consume = {});
    //! Up to three attempts of one hour over the shared client; nothing when
    //! the hour has no data or failed for good.
    virtual std::optional<DownloadedHour> download_hour(const std::string& symbol, core::UtcTime hour_start,
                                                        const ProgressCallback& progress_callback);

    void reset_http_client();
    void close_http_client();

    //! The hour file's address.
    [[nodiscard]] std::string url(const std::string& symbol, core::UtcTime hour_start) const;

    // --- per-download diagnostics ---

    //! Clears the counters, hour benchmarks, worker activity, timeline,
    //! profiler, progress account and the outcome of the last run.
    virtual void reset_benchmark();
    void record_hour_benchmark(const HourBenchmark& benchmark);
    void trace(const std::string& event, const std::string& historical = "", double duration_seconds = 0.0,
               const std::string& result = "", const TraceFields& fields = {});
    void timeline_event(const std::string& event, const std::string& worker, std::optional<core::UtcTime> hour_start,
                        int attempt, long long compressed_bytes, const std::string& status);
    void terminal(std::string_view message) const;

    [[nodiscard]] BenchmarkCounters& counters() noexcept { return counters_; }
    [[nodiscard]] const BenchmarkCounters& counters() const noexcept { return counters_; }
    [[nodiscard]] ProgressAccount& progress_account() noexcept { return account_; }
    [[nodiscard]] DownloadProgressReporter& reporter() noexcept { return *reporter_; }
    [[nodiscard]] WorkerActivityTracker& worker_activity() noexcept { return *workers_; }
    [[nodiscard]] StageProfiler& stage_profiler() noexcept { return *profiler_; }
    [[nodiscard]] DownloaderLog& log() noexcept { return log_; }
    [[nodiscard]] DatafeedInstruments& instrument_registry() noexcept { return instruments_; }
    //! The last run's monitor, absent before the first scheduler run of a download.
    [[nodiscard]] NetworkHealthMonitor* network_monitor() const noexcept { return monitor_.get(); }
    [[nodiscard]] std::vector<HourBenchmark> hour_benchmarks() const;
    [[nodiscard]] std::vector<core::Json> last_request_log() const;
    //! The length of `last_request_log`, without copying it.
    [[nodiscard]] std::size_t request_log_size() const;
    [[nodiscard]] double now() const { return clock_(); }

    [[nodiscard]] const DukascopyDownloaderSettings& settings() const noexcept { return settings_; }
    [[nodiscard]] int worker_count() const noexcept { return worker_count_; }
    [[nodiscard]] std::chrono::milliseconds connect_timeout() const noexcept { return timeout_; }
    [[nodiscard]] std::chrono::milliseconds read_timeout() const noexcept { return timeout_; }

    [[nodiscard]] bool generate_tick_csv() const noexcept { return generate_tick_csv_; }
    [[nodiscard]] const std::filesystem::path& tick_folder() const noexcept { return settings_.tick_folder; }
    [[nodiscard]] const std::filesystem::path& candle_folder() const noexcept { return settings_.candle_folder; }

    // Outcome of the last run, kept for the caller.
    std::optional<std::filesystem::path> last_tick_path;
    std::optional<std::filesystem::path> last_tick_csv_path;
    std::optional<std::filesystem::path> last_candle_path;
    std::optional<std::filesystem::path> last_binary_path;
    std::optional<core::UtcTimeNs> last_effective_start_datetime;
    std::optional<core::UtcTimeNs> last_effective_end_datetime;
    std::string last_run_status = "IDLE";
    std::vector<core::UtcTimeNs> last_terminal_failed_hours;
    //! Why most of those hours failed, in a trader's words ("Dukascopy answered HTTP 503 for 3 of 48 hours.");
    //! empty when they simply had no file.
    std::string last_gap_cause;
    //! The last scheduler run stopped because nothing was answered for STALLED_RUN_SECONDS.
    bool last_run_stalled = false;
    //! ...and its last unanswered request had only trickled in (else it got nothing).
    bool last_stall_too_slow = false;
    std::vector<CoverageSegment> last_resolved_coverage_segments;
    std::optional<storage::VAZAPublicationSummary> last_publication_validation;
    core::Json last_benchmark_summary = core::Json::object();
    std::optional<std::filesystem::path> last_performance_trace_path;
    core::Json last_worker_activity_report = core::Json::array();
    std::vector<TimelineEntry> last_runtime_timeline;
    core::Json last_circuit_breaker = core::Json::object();
    DownloadTerminationReason last_termination_reason = DownloadTerminationReason::NONE;

protected:
    //! True in a subclass that replaces `download_hour`: the scheduler then runs the sequential form.
    [[nodiscard]] virtual bool replaces_download_hour() const noexcept { return false; }

    // For a subclass that brings its own scheduler: the run's hour records and request log.
    //! Appends an hour record and returns its slot.
    std::size_t add_hour_benchmark(HourBenchmark benchmark) {
        std::lock_guard lock(hours_mutex_);
        hour_benchmarks_.push_back(std::move(benchmark));
        return hour_benchmarks_.size() - 1;
    }
    void set_hour_benchmark(std::size_t slot, HourBenchmark benchmark) {
        std::lock_guard lock(hours_mutex_);
        if (slot < hour_benchmarks_.size()) {
            hour_benchmarks_[slot] = std::move(benchmark);
        }
    }
    //! One more request-log entry; the log's length is the requests-sent figure of progress reports.
    void add_request_log_entry(core::Json entry) {
        std::lock_guard lock(request_log_mutex_);
        request_log_.emplace_back(std::move(entry));
    }

    //! The open performance trace of the run, or none.
    std::unique_ptr<DownloadPerformanceTrace> performance_trace_;

private:
    struct Run;
    struct DownloadState;
    core::CandleSeries cancellation_exit(DownloadState& state, const std::string& message, bool summary);
    void set_failure_reason();
    void worker_loop(const std::shared_ptr<Run>& run, int index);
    void schedule_retry(Run& run, SchedulerJob job);
    void record_attempt(const SchedulerJob& job, const std::string& status, std::optional<int> status_code,
                        double attempt_started_at, const std::string& error);
    void append_request_log(const std::string& symbol, const SchedulerJob& job);
    [[nodiscard]] std::optional<double> measure_dns_lookup(const std::string& url) const;
    [[nodiscard]] bool is_expected_market_closed_hour(const std::string& symbol, core::UtcTime hour_start);
    void join_stragglers();

    DukascopyDownloaderSettings settings_;
    MonotonicClock clock_;
    int worker_count_;
    std::chrono::milliseconds timeout_;
    DownloaderLog log_;
    std::mutex instruments_mutex_;
    DatafeedInstruments instruments_;

    BenchmarkCounters counters_;
    ProgressAccount account_;
    std::unique_ptr<WorkerActivityTracker> workers_;
    std::unique_ptr<DownloadProgressReporter> reporter_;
    std::unique_ptr<StageProfiler> profiler_;
    std::shared_ptr<NetworkHealthMonitor> monitor_;

    mutable std::mutex hours_mutex_;
    std::vector<HourBenchmark> hour_benchmarks_;
    //! A request of the hour scheduler, held as plain fields (its address is formed
    //! again from the symbol and the hour when the log is read).
    struct HourRequest {
        std::string symbol;
        core::UtcTime hour_start;
        int attempt = 0;
    };
    //! The JSON form of a request-log entry.
    [[nodiscard]] core::Json request_log_json(const std::variant<HourRequest, core::Json>& entry) const;

    mutable std::mutex request_log_mutex_;
    std::vector<std::variant<HourRequest, core::Json>> request_log_;
    std::mutex random_mutex_;
    mutable std::mutex print_mutex_;
    UniformSource random_;

    //! Hours planned for the running download (progress totals).
    std::atomic<int> planned_total_{0};
    bool generate_tick_csv_ = false;
    bool trace_enabled_ = true;
    std::string trace_result_ = "FAILED";
    double download_started_ = 0.0;
    double cpu_started_ = 0.0;
    std::unique_ptr<HttpClient> shared_client_;
    const core::CancellationToken* sequential_token_ = nullptr;
    HourBenchmark* current_benchmark_ = nullptr;
    //! Workers that outlived their join time-out; joined before the next run and on destruction.
    std::vector<std::thread> stragglers_;
    KeptHourFiles kept_hours_;
};

}  // namespace tav::providers::dukascopy
