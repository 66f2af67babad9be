// providers/dukascopy_downloader/HourScheduler.cpp
//
// The hour scheduler of DukascopyDownloader: the worker pool, its queues and
// retry heap, and the sequential form. One attempt at an hour lives in
// HourAttempt.cpp, the hour files kept for the next download in
// KeptHourFiles.cpp.
//
// A run ends only when every planned hour has a result, a failure ended it,
// a failure storm opened, or the caller cancelled: a worker that finds no job
// keeps waiting while hours are still unresolved, so a retry scheduled by a
// worker that the monitor has since parked is still served by another one.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"

namespace tav::providers::dukascopy {

namespace {

using namespace std::chrono_literals;

void sleep_seconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace

//! The shared state of one scheduler run. Workers hold it through a
//! shared_ptr, so a worker that outlives its join time-out touches nothing
//! that has gone; once the run is released it no longer reads the caller's
//! token or calls the caller's progress callback.
struct DukascopyDownloader::Run {
    class Token final : public core::CancellationToken {
    public:
        explicit Token(Run& run) : run_(run) {}
        [[nodiscard]] bool is_cancelled() const noexcept override {
            return run_.stop.load(std::memory_order_acquire) || run_.user_cancelled();
        }

    private:
        Run& run_;
    };

    struct RetryEntry {
        double due;
        long long sequence;
        SchedulerJob job;
    };
    static bool later(const RetryEntry& a, const RetryEntry& b) {
        return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
    }

    Run(const core::CancellationToken* outer_token, ProgressCallback callback, int total_hours, MonotonicClock clock,
        UniformSource jitter)
        : outer(outer_token), caller_callback(std::move(callback)), total(total_hours),
          pacer(std::move(clock), std::move(jitter)) {}

    //! The caller asked to cancel (remembered once seen).
    [[nodiscard]] bool user_cancelled() const noexcept {
        if (cancel_seen.load(std::memory_order_acquire)) {
            return true;
        }
        std::lock_guard lock(guard);
        if (outer != nullptr && outer->is_cancelled()) {
            cancel_seen.store(true, std::memory_order_release);
        }
        return cancel_seen.load(std::memory_order_acquire);
    }

    //! Progress for the caller, dropped once the run is released.
    void report(const ProgressPayload& payload) {
        std::lock_guard lock(guard);
        if (!released && caller_callback) {
            caller_callback(payload);
        }
    }

    void release() {
        std::lock_guard lock(guard);
        if (outer != nullptr && outer->is_cancelled()) {
            cancel_seen.store(true, std::memory_order_release);
        }
        outer = nullptr;
        released = true;
    }

    std::optional<SchedulerJob> take_job(double now) {
        std::lock_guard lock(queue_mutex);
        if (!retries.empty() && retries.front().due <= now) {
            std::pop_heap(retries.begin(), retries.end(), later);
            SchedulerJob job = std::move(retries.back().job);
            retries.pop_back();
            return job;
        }
        // While the collector holds many finished hours, only retries are served:
        // the hour it waits for is in flight or among them.
        if (!primary.empty() && unconsumed.load(std::memory_order_acquire) <= max_unconsumed) {
            SchedulerJob job = std::move(primary.front());
            primary.pop_front();
            return job;
        }
        return std::nullopt;
    }

    int retry_depth() {
        std::lock_guard lock(queue_mutex);
        return static_cast<int>(retries.size());
    }

    void clear_retries() {
        std::lock_guard lock(queue_mutex);
        retries.clear();
    }

    void post(SchedulerResult result) {
        posted.fetch_add(1, std::memory_order_acq_rel);
        unconsumed.fetch_add(1, std::memory_order_acq_rel);
        {
            std::lock_guard lock(result_mutex);
            results.push_back(std::move(result));
        }
        result_ready.notify_one();
    }

    std::optional<SchedulerResult> wait_result(std::chrono::milliseconds timeout) {
        std::unique_lock lock(result_mutex);
        if (!result_ready.wait_for(lock, timeout, [this] { return !results.empty(); })) {
            return std::nullopt;
        }
        SchedulerResult result = std::move(results.front());
        results.pop_front();
        return result;
    }

    void worker_finished() {
        {
            std::lock_guard lock(result_mutex);
            --live_workers;
        }
        result_ready.notify_all();
    }

    //! Waits until every worker has left, at most `timeout`; true when they all did.
    bool wait_workers(std::chrono::duration<double> timeout) {
        std::unique_lock lock(result_mutex);
        return result_ready.wait_for(lock, timeout, [this] { return live_workers == 0; });
    }

    [[nodiscard]] int alive() {
        std::lock_guard lock(result_mutex);
        return live_workers;
    }

    mutable std::mutex guard;
    const core::CancellationToken* outer;
    ProgressCallback caller_callback;
    bool released = false;
    mutable std::atomic<bool> cancel_seen{false};

    std::atomic<bool> stop{false};
    //! When a request was last answered (or the run began), on the downloader's clock.
    std::atomic<double> last_answer_at{0.0};
    //! When a request last timed out without an answer, and whether it had
    //! only trickled in (too slow) rather than got nothing (not answering).
    std::atomic<double> last_silent_failure_at{-1.0};
    std::atomic<bool> last_silent_failure_too_slow{false};
    Token token{*this};
    const int total;
    std::string symbol;
    double planned_at = 0.0;
    long long expected_bytes = 0;
    ProgressCallback callback;  //!< what workers call: forwards to `report`, empty when the caller gave none

    std::shared_ptr<NetworkHealthMonitor> monitor;
    AdaptiveRequestPacer pacer;

    std::mutex queue_mutex;  //!< the retry lock, also guarding the primary queue
    std::deque<SchedulerJob> primary;
    std::vector<RetryEntry> retries;
    long long retry_sequence = 0;

    std::mutex result_mutex;
    std::condition_variable result_ready;
    std::deque<SchedulerResult> results;
    int live_workers = 0;
    std::atomic<int> posted{0};
    std::atomic<int> unconsumed{0};
    int max_unconsumed = MAX_UNCONSUMED_HOURS_PER_WORKER;
};

std::vector<SchedulerResult> DukascopyDownloader::download_hours_with_scheduler(
    const std::string& symbol, const std::vector<core::UtcTime>& hours, int total_hours, double planned_at,
    const ProgressCallback& progress_callback, long long expected_bytes,
    const core::CancellationToken* cancellation_token, const SchedulerResultConsumer& consume) {
    if (replaces_download_hour()) {
        return download_hours_legacy(symbol, hours, total_hours, planned_at, progress_callback, expected_bytes,
                                     cancellation_token, consume);
    }
    join_stragglers();
    const core::NeverCancelled never;
    const int planned = static_cast<int>(hours.size());
    const int worker_total = std::max(1, std::min(worker_count_, planned));

    auto run = std::make_shared<Run>(cancellation_token != nullptr ? cancellation_token : &never, progress_callback,
                                     planned, clock_, [this](double low, double high) {
                                         std::lock_guard lock(random_mutex_);
                                         return random_(low, high);
                                     });
    planned_total_ = std::max(1, total_hours);
    run->max_unconsumed = MAX_UNCONSUMED_HOURS_PER_WORKER * worker_total;
    run->symbol = symbol;
    run->planned_at = planned_at;
    run->expected_bytes = expected_bytes;
    if (progress_callback) {
        run->callback = [weak = std::weak_ptr<Run>(run)](const ProgressPayload& payload) {
            if (const auto alive = weak.lock()) {
                alive->report(payload);
            }
        };
    }
    run->last_answer_at.store(clock_(), std::memory_order_release);
    last_run_stalled = false;
    last_stall_too_slow = false;
    run->monitor = std::make_shared<NetworkHealthMonitor>(worker_total, clock_);
    monitor_ = run->monitor;
    reporter_->set_monitor(monitor_.get());

    {
        std::lock_guard lock(hours_mutex_);
        hour_benchmarks_.reserve(hour_benchmarks_.size() + hours.size());
        const auto stamp = core::format_iso_utc(std::chrono::floor<std::chrono::microseconds>(
                                                    std::chrono::system_clock::now()),
                                                core::IsoPrecision::MILLISECONDS);
        int index = 0;
        for (const auto hour : hours) {
            SchedulerJob job;
            job.index = ++index;
            job.hour_start = hour;
            job.attempt = 1;
            job.benchmark.hour_start = hour;
            job.benchmark.start_timestamp = stamp;
            job.started_at = clock_();
            hour_benchmarks_.push_back(job.benchmark);
            run->primary.push_back(std::move(job));
        }
    }
    const std::size_t first_benchmark = hour_benchmarks_.size() - hours.size();

    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(worker_total));
    run->live_workers = worker_total;
    for (int i = 0; i < worker_total; ++i) {
        threads.emplace_back([this, run, i] { worker_loop(run, i); });
    }

    std::vector<SchedulerResult> out;
    out.reserve(hours.size());
    std::map<int, SchedulerResult> waiting;  // the reorder buffer
    int next_index = 1;
    std::exception_ptr consumer_failure;
    auto deliver_ready = [&] {
        while (!waiting.empty() && waiting.begin()->first == next_index) {
            SchedulerResult result = std::move(waiting.begin()->second);
            waiting.erase(waiting.begin());
            {
                std::lock_guard lock(hours_mutex_);
                const auto slot = first_benchmark + static_cast<std::size_t>(result.index - 1);
                if (slot < hour_benchmarks_.size()) {
                    hour_benchmarks_[slot] = result.benchmark;
                }
            }
            if (consume) {
                consume(result);
                if (result.download) {
                    std::string().swap(result.download->payload);
                }
            }
            out.push_back(std::move(result));
            run->unconsumed.fetch_sub(1, std::memory_order_acq_rel);
            ++next_index;
        }
    };

    std::optional<SchedulerResult> failed;
    bool stalled = false;
    try {
        int received = 0;
        while (received < planned) {
            if (run->user_cancelled()) {
                log_.info("Waiting for workers after cancellation request.");
                run->stop.store(true, std::memory_order_release);
                run->clear_retries();
                break;
            }
            const double answered_at = run->last_answer_at.load(std::memory_order_acquire);
            if (clock_() - answered_at > STALLED_RUN_SECONDS &&
                run->last_silent_failure_at.load(std::memory_order_acquire) >= answered_at) {
                // Nothing answered for a minute and requests time out or break: the rest would fare
                // no better. (Workers held back while one slow hour still arrives are no stall.)
                stalled = true;
                run->stop.store(true, std::memory_order_release);
                run->clear_retries();
                break;
            }
            auto result = run->wait_result(100ms);
            if (!result) {
                if (run->alive() == 0) {
                    break;
                }
                continue;
            }
            if (run->user_cancelled()) {
                // What comes after the cancel is dropped with the rest of the run (the loop's
                // first check ends it): the caller keeps only what was delivered before.
                continue;
            }
            ++received;
            if (result->error) {
                run->stop.store(true, std::memory_order_release);
                failed = std::move(result);
                break;
            }
            const int index = result->index;
            waiting.emplace(index, std::move(*result));
            deliver_ready();
        }
    } catch (...) {
        consumer_failure = std::current_exception();
    }

    // Ending the run: stop the workers, then wait for them.
    run->stop.store(true, std::memory_order_release);
    const bool cancelled = run->user_cancelled();
    if (cancelled) {
        run->clear_retries();
        log_.info("Retry queue cleared.");
    }
    const bool storm = run->monitor->failure_storm_open();
    const double join_seconds =
        storm ? 2.0 * static_cast<double>(timeout_.count()) / 1000.0 + 2.0 : 2.0;
    run->wait_workers(std::chrono::duration<double>(join_seconds));
    if (run->alive() == 0) {
        for (auto& thread : threads) {
            thread.join();
        }
    } else {
        for (auto& thread : threads) {
            stragglers_.push_back(std::move(thread));
        }
    }
    run->release();
    if (cancelled) {
        log_.info("Download cancelled successfully.");
    }
    if (consumer_failure) {
        std::rethrow_exception(consumer_failure);
    }
    if (failed) {
        out.push_back(std::move(*failed));
        return out;
    }
    if (cancelled) {
        return out;
    }

    // Every planned hour gets a result: unfinished hours of a storm are
    // circuit-breaker results, and any other hour left without one is a failed hour.
    std::vector<bool> have(hours.size() + 1, false);
    for (const auto& result : out) {
        have[static_cast<std::size_t>(result.index)] = true;
    }
    for (const auto& [index, result] : waiting) {
        have[static_cast<std::size_t>(index)] = true;
    }
    {
        std::lock_guard lock(run->result_mutex);
        for (auto& result : run->results) {
            if (!result.error) {
                have[static_cast<std::size_t>(result.index)] = true;
                waiting.emplace(result.index, std::move(result));
            }
        }
        run->results.clear();
    }
    int unresolved = 0;
    for (int index = 1; index <= planned; ++index) {
        if (have[static_cast<std::size_t>(index)]) {
            continue;
        }
        SchedulerResult result;
        result.index = index;
        result.hour_start = hours[static_cast<std::size_t>(index - 1)];
        {
            std::lock_guard lock(hours_mutex_);
            result.benchmark = hour_benchmarks_[first_benchmark + static_cast<std::size_t>(index - 1)];
        }
        result.benchmark.status = storm ? "circuit_breaker" : stalled ? "stalled" : "failed";
        result.benchmark.error = storm ? "provider_failure_storm" : stalled ? "run_stalled" : "no_result";
        waiting.emplace(index, std::move(result));
        run->unconsumed.fetch_add(1, std::memory_order_acq_rel);
        ++unresolved;
    }
    deliver_ready();

    if (storm) {
        int without_download = 0;
        for (const auto& result : out) {
            without_download += result.download ? 0 : 1;
        }
        last_circuit_breaker = run->monitor->failure_storm_details();
        last_termination_reason = DownloadTerminationReason::LEGACY_FAILURE_STORM;
        counters_.set("failure_storm_tripped", 1);
        counters_.set("failure_storm_unresolved_hours", without_download);
        terminal(
            "[DUKASCOPY] Dukascopy is temporarily unavailable or unstable. Successfully downloaded data has been "
            "preserved. Retry later to continue remaining coverage.");
        TraceFields fields;
        for (const auto& [key, value] : last_circuit_breaker.items()) {
            fields.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
        }
        trace("FAILURE_STORM_OPENED", "", 0.0, "PARTIAL_OR_FAILED", fields);
    } else if (stalled) {
        last_run_stalled = true;
        last_stall_too_slow = run->last_silent_failure_too_slow.load(std::memory_order_acquire);
        log_.warning(fmt::format("event=RUN_STALLED | seconds={} | unresolved_hours={}", STALLED_RUN_SECONDS,
                                 unresolved));
        terminal(fmt::format("[DUKASCOPY] {} for {} s; the download stops. Successfully downloaded data has been "
                             "preserved.",
                             last_stall_too_slow ? "No hour file from Dukascopy arrived whole"
                                                 : "Dukascopy has not answered",
                             STALLED_RUN_SECONDS));
    } else if (unresolved > 0) {
        log_.warning(fmt::format("event=SCHEDULER_UNRESOLVED_HOURS | count={}", unresolved));
    }
    return out;
}

void DukascopyDownloader::worker_loop(const std::shared_ptr<Run>& run, int index) {
    Run& r = *run;
    const std::string label = "worker-" + std::to_string(index + 1);
    workers_->set_worker_state(label, "Queued");
    PersistentHttpClient client(timeout_, timeout_,
                                HttpClientOptions{settings_.ca_file, http::DEFAULT_MAX_BODY_BYTES, &r.token});
    const std::function<int()> depth = [&r] { return r.retry_depth(); };
    auto post_failure = [&r](std::exception_ptr failure, const SchedulerJob* job) {
        r.stop.store(true, std::memory_order_release);
        SchedulerResult result;
        if (job != nullptr) {
            result.index = job->index;
            result.hour_start = job->hour_start;
            result.benchmark = job->benchmark;
        }
        result.error = std::move(failure);
        r.post(std::move(result));
    };
    try {
        while (!r.stop.load(std::memory_order_acquire) && !r.user_cancelled()) {
            if (!r.monitor->can_worker_start(index)) {
                if (r.user_cancelled()) {
                    break;
                }
                const auto snapshot = r.monitor->snapshot(depth());
                ProgressReport report;
                report.message = "[DUKASCOPY] Waiting for Dukascopy";
                report.total = r.total;
                report.expected_bytes = r.expected_bytes;
                report.network = snapshot;
                report.stage = snapshot.cooldown_seconds > 0.0 ? "server_busy" : "waiting_for_response";
                reporter_->thread_progress(r.callback, report);
                sleep_seconds(0.25);
                continue;
            }
            auto job = r.take_job(clock_());
            if (!job) {
                if (r.user_cancelled() || r.posted.load(std::memory_order_acquire) >= r.total) {
                    break;
                }
                sleep_seconds(0.05);
                continue;
            }
            job->benchmark.queue_wait_seconds = clock_() - r.planned_at;
            if (r.user_cancelled()) {
                break;
            }
            const double slept = r.pacer.wait_before_request(r.monitor->snapshot(depth()), &r.token);
            if (slept > 0.0) {
                counters_.increment("request_pacing_sleep_seconds", slept);
                counters_.increment("request_pacing_events");
                timeline_event("request_paced", label, job->hour_start, job->attempt, 0, fmt::format("{:.3f}s", slept));
            }
            if (r.user_cancelled()) {
                break;
            }
            AttemptOutcome outcome;
            try {
                outcome = download_hour_attempt(r.symbol, *job, client, r.callback, r.expected_bytes, label,
                                                r.monitor.get(), depth, r.token);
            } catch (...) {
                post_failure(std::current_exception(), &*job);
                break;
            }
            if (outcome.answered || outcome.download) {
                r.last_answer_at.store(clock_(), std::memory_order_release);
            } else if (outcome.status != AttemptStatus::CANCELLED) {
                // Only a time-out is silence: a refused certificate or connection fails
                // fast, and its retries end the run naming that cause.
                const std::string& detail = job->benchmark.failure_detail;
                const bool too_slow = detail.find(http::TOO_SLOW_TEXT) != std::string::npos;
                if (too_slow || detail.find(http::NOT_ANSWERING_TEXT) != std::string::npos) {
                    r.last_silent_failure_too_slow.store(too_slow, std::memory_order_release);
                    r.last_silent_failure_at.store(clock_(), std::memory_order_release);
                }
            }
            if (r.user_cancelled()) {
                // The caller cancelled: no result of this attempt is delivered, whatever its outcome.
                break;
            }
            if (r.monitor->failure_storm_open()) {
                if (!outcome.download) {
                    job->benchmark.status = "circuit_breaker";
                    // The attempt that opened the storm keeps its own error: it names the cause.
                    if (job->benchmark.error.empty()) {
                        job->benchmark.error = "provider_failure_storm";
                    }
                }
                job->benchmark.total_seconds = clock_() - job->started_at;
                r.post(SchedulerResult{job->index, job->hour_start, job->benchmark, std::move(outcome.download), {}});
                r.stop.store(true, std::memory_order_release);
                break;
            }
            if (outcome.status == AttemptStatus::CANCELLED) {
                // Cut short because the run ends (a failure or a stall elsewhere): the attempt is no
                // result of the hour; the run gives each hour left without one its own.
                break;
            }
            if (outcome.status == AttemptStatus::RETRY) {
                workers_->set_worker_state(label, "Waiting for retry", job->hour_start, job->attempt + 1, "scheduled");
                schedule_retry(r, std::move(*job));
                continue;
            }
            job->benchmark.total_seconds = clock_() - job->started_at;
            r.post(SchedulerResult{job->index, job->hour_start, job->benchmark, std::move(outcome.download), {}});
        }
    } catch (...) {
        // A failure outside an attempt (the progress callback of a waiting report) ends the run as well.
        post_failure(std::current_exception(), nullptr);
    }
    workers_->set_worker_state(label, "Finished");
    client.close();
    if (r.user_cancelled()) {
        log_.info(label + " exited.");
    }
    r.worker_finished();
}

double DukascopyDownloader::retry_delay_seconds(int attempt) {
    const double base = 0.4 * std::pow(2.0, std::max(0, attempt - 1));
    std::lock_guard lock(random_mutex_);
    return base + random_(0.0, 0.2);
}

void DukascopyDownloader::schedule_retry(Run& run, SchedulerJob job) {
    if (run.user_cancelled() || run.stop.load(std::memory_order_acquire)) {
        return;
    }
    const double delay = retry_delay_seconds(job.attempt);
    counters_.increment("retry_backoff_seconds", delay);
    trace("RETRY", hour_text(job.hour_start), 0.0, "SCHEDULED",
          {{"next_attempt", std::to_string(job.attempt + 1)},
           {"planned_wait_ms", fmt::format("{:.3f}", std::round(delay * 1e6) / 1e3)}});
    run.monitor->record_retry();
    job.attempt += 1;
    std::lock_guard lock(run.queue_mutex);
    run.retries.push_back(Run::RetryEntry{clock_() + delay, run.retry_sequence++, std::move(job)});
    std::push_heap(run.retries.begin(), run.retries.end(), Run::later);
}

void DukascopyDownloader::retry_progress(const ProgressCallback& progress_callback, core::UtcTime hour_start,
                                         const std::string& address, int next_attempt,
                                         std::optional<long long> request_index) {
    ProgressReport report;
    report.message = fmt::format("[DUKASCOPY] Retrying {}:00 (Attempt {}/{})", core::format_iso_hour(hour_start, ' '), next_attempt,
                                 MAX_HOUR_ATTEMPTS);
    report.stage = "retrying";
    report.total = planned_total_.load();
    report.current_time = core::format_iso_utc(hour_start);
    report.request_index = request_index;
    report.current_url = address;
    report.retry_count = counters_.stat("retry_count");
    reporter_->thread_progress(progress_callback, report);
}

bool DukascopyDownloader::is_expected_market_closed_hour(const std::string& symbol, core::UtcTime hour_start) {
    std::lock_guard lock(instruments_mutex_);
    return instruments_.is_expected_market_closed_hour(symbol, hour_start);
}

// --- the sequential form ---

std::vector<SchedulerResult> DukascopyDownloader::download_hours_legacy(
    const std::string& symbol, const std::vector<core::UtcTime>& hours, int total_hours, double planned_at,
    const ProgressCallback& progress_callback, long long expected_bytes,
    const core::CancellationToken* cancellation_token, const SchedulerResultConsumer& consume) {
    (void)expected_bytes;
    const core::NeverCancelled never;
    planned_total_ = std::max(1, total_hours);
    sequential_token_ = cancellation_token != nullptr ? cancellation_token : &never;
    std::vector<SchedulerResult> out;
    out.reserve(hours.size());
    int index = 0;
    try {
        for (const auto hour : hours) {
            ++index;
            if (sequential_token_->is_cancelled()) {
                break;
            }
            HourBenchmark benchmark;
            benchmark.hour_start = hour;
            benchmark.start_timestamp = core::format_iso_utc(
                std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()),
                core::IsoPrecision::MILLISECONDS);
            benchmark.queue_wait_seconds = clock_() - planned_at;
            const double started = clock_();
            ProgressReport report;
            report.message = fmt::format("[DUKASCOPY] Downloading {} {}:00", symbol, core::format_iso_hour(hour, ' '));
            report.stage = "downloading";
            report.completed = index - 1;
            report.total = total_hours;
            reporter_->progress(progress_callback, report);
            if (sequential_token_->is_cancelled()) {
                break;
            }
            current_benchmark_ = &benchmark;
            auto download = download_hour(symbol, hour, progress_callback);
            current_benchmark_ = nullptr;
            const auto requests = static_cast<long long>(request_log_size());
            if (counters_.stat("total_requests") < requests) {
                counters_.set("total_requests", requests);
            }
            benchmark.total_seconds = clock_() - started;
            if (download) {
                benchmark.status = "success";
                benchmark.url = download->url;
                benchmark.attempt = download->attempts;
                benchmark.compressed_bytes = download->compressed_bytes;
                counters_.increment("requests_completed");
            }
            {
                std::lock_guard lock(hours_mutex_);
                hour_benchmarks_.push_back(benchmark);
            }
            SchedulerResult result{index, hour, benchmark, std::move(download), {}};
            if (consume) {
                consume(result);
                if (result.download) {
                    std::string().swap(result.download->payload);
                }
            }
            out.push_back(std::move(result));
        }
    } catch (...) {
        current_benchmark_ = nullptr;
        sequential_token_ = nullptr;
        throw;
    }
    sequential_token_ = nullptr;
    return out;
}

std::optional<DownloadedHour> DukascopyDownloader::download_hour(const std::string& symbol, core::UtcTime hour_start,
                                                                 const ProgressCallback& progress_callback) {
    const core::NeverCancelled never;
    const core::CancellationToken& token = sequential_token_ != nullptr ? *sequential_token_ : never;
    SchedulerJob job;
    job.hour_start = hour_start;
    job.benchmark.hour_start = hour_start;
    for (int attempt = 1; attempt <= MAX_HOUR_ATTEMPTS; ++attempt) {
        job.attempt = attempt;
        auto outcome = download_hour_attempt(symbol, job, *shared_client_, progress_callback, 0, std::string(SEQUENTIAL_WORKER), nullptr, {},
                                             token);
        if (current_benchmark_ != nullptr) {
            *current_benchmark_ = job.benchmark;
        }
        if (outcome.status != AttemptStatus::RETRY) {
            return std::move(outcome.download);
        }
        counters_.increment("retry_backoff_seconds", SEQUENTIAL_RETRY_PAUSE_SECONDS);
        sleep_seconds(SEQUENTIAL_RETRY_PAUSE_SECONDS);
    }
    return std::nullopt;
}

}  // namespace tav::providers::dukascopy
