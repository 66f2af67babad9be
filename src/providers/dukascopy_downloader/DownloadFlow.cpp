// providers/dukascopy_downloader/DownloadFlow.cpp
//
// One datafeed download: plan the hours, fetch them with the scheduler,
// decode and stage each hour as it arrives in plan order, then publish the
// outputs, leaving status, termination reason, paths and coverage in the
// downloader's last_* fields.
#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"
#include "providers/dukascopy_downloader/StreamingTickStore.hpp"
#include "providers/dukascopy_downloader/TickFinalization.hpp"
#include "providers/http/HttpsSession.hpp"

namespace tav::providers::dukascopy {

namespace {

const std::string NO_DATA_TEXT =
    "No Dukascopy tick data found for selected range or symbol. Check symbol mapping and date range. See "
    "Logs/dukascopy.log";
const std::string STORM_TEXT =
    "Dukascopy is temporarily unavailable or unstable. No useful tick data was acquired; retry later to continue the "
    "requested coverage. See Logs/dukascopy.log";

//! The HTTP status a transport text names ("http error 503", "http 503"), or 0.
int download_flow_http_status_in(const std::string& lower_text) {
    for (const std::string_view marker : {std::string_view{"http error "}, std::string_view{"http "}}) {
        const std::size_t at = lower_text.find(marker);
        if (at == std::string::npos || at + marker.size() + 3 > lower_text.size()) {
            continue;
        }
        const std::string digits = lower_text.substr(at + marker.size(), 3);
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::stoi(digits);
        }
    }
    return 0;
}

//! How the hours of a run that brought no tick failed, to name the cause.
struct DownloadFlowFailureTally {
    long long hours = 0;
    long long not_found = 0;
    long long not_answering = 0;
    long long too_slow = 0;
    long long too_large = 0;
    long long tls_refused = 0;
    long long unreachable = 0;
    long long unreadable = 0;
    std::map<int, long long> http_statuses;
    std::string tls_detail;
    std::string too_large_detail;
    std::string unreachable_detail;
    std::string unreadable_detail;

    void add(const HourBenchmark& b) {
        ++hours;
        const std::string lower = core::ascii_lower(b.error + " " + b.failure_detail);
        if (b.error == "provider_failure_storm" || b.error == "run_stalled") {
            // Never asked: the run stopped before this hour. Only hours that were answered name the cause.
            --hours;
            return;
        }
        if (b.error == "http_404" || b.error == "expected_no_data") {
            ++not_found;
        } else if (const int status = download_flow_http_status_in(lower); status != 0) {
            ++http_statuses[status];
        } else if (b.error.starts_with("http_")) {
            try {
                ++http_statuses[std::stoi(b.error.substr(5))];
            } catch (const std::exception&) {
                ++unreachable;
            }
        } else if (b.error == "TimeoutError" || lower.find("timed out") != std::string::npos) {
            ++(lower.find(core::ascii_lower(http::TOO_SLOW_TEXT)) != std::string::npos ? too_slow : not_answering);
        } else if (lower.find("larger than") != std::string::npos) {
            ++too_large;
            too_large_detail = b.failure_detail;
        } else if (lower.find("ssl") != std::string::npos || lower.find("tls") != std::string::npos ||
                   lower.find("certificate") != std::string::npos) {
            ++tls_refused;
            tls_detail = b.failure_detail;
        } else if (b.error == "URLError" || b.error == "ConnectionError") {
            ++unreachable;
            unreachable_detail = b.failure_detail;
        } else if (!b.error.empty()) {
            ++unreadable;
            unreadable_detail = b.failure_detail.empty() ? b.error : b.failure_detail;
        }
    }

    //! The cause that failed most hours, in a trader's words, counted out of
    //! `planned` hours (the failed ones when 0), or uncounted when a failure
    //! storm cut the run short; empty when every hour had no file.
    [[nodiscard]] std::string cause(long long planned = 0, bool counted = true) const {
        long long worst_http = 0;
        int worst_status = 0;
        for (const auto& [status, count] : http_statuses) {
            if (count > worst_http) {
                worst_http = count;
                worst_status = status;
            }
        }
        const long long worst =
            std::max({not_answering, too_slow, too_large, tls_refused, unreachable, unreadable, worst_http});
        if (worst == 0) {
            return {};
        }
        const std::string share =
            counted ? fmt::format(" for {} of {} hours", worst, planned > 0 ? planned : hours) : std::string();
        if (worst == unreachable) {
            return fmt::format("No connection to Dukascopy ({}){}.", unreachable_detail, share);
        }
        if (worst == tls_refused) {
            return fmt::format("The secure (TLS) connection to Dukascopy was refused ({}){}.", tls_detail, share);
        }
        if (worst == not_answering) {
            return fmt::format("Dukascopy is not answering: its requests timed out without an answer{}.", share);
        }
        if (worst == too_slow) {
            return fmt::format("Dukascopy is too slow: its hour files only trickled in and timed out{}.", share);
        }
        if (worst == too_large) {
            return fmt::format("Dukascopy sent a body larger than any hour file ({}){}.", too_large_detail, share);
        }
        if (worst == worst_http) {
            return fmt::format("Dukascopy answered HTTP {}{}.", worst_status, share);
        }
        return fmt::format("Dukascopy sent hour files that could not be read ({}){}.", unreadable_detail, share);
    }
};

//! Why a run that stalled stopped: the cause its failed hours name, else what its last
//! request met (`too_slow`: a trickle, else silence), and what became of the hours,
//! `fetched` some or none. A server that trickled did answer: what it never did was
//! send a whole hour file.
std::string stalled_run_text(const DownloadFlowFailureTally& failures, bool too_slow, bool fetched) {
    const std::string cause = failures.cause(0, false);
    const std::string stop = fmt::format("{} for {} s, so the download stopped; {}",
                                         too_slow ? "no hour file arrived whole" : "no request was answered",
                                         STALLED_RUN_SECONDS,
                                         fetched ? "hours fetched so far are kept and Retry fetches the rest."
                                                 : "no tick data was downloaded, and Retry tries again.");
    if (!cause.empty()) {
        return cause + " Then " + stop;
    }
    return (too_slow ? "Dukascopy is too slow: its hour files only trickled in, and "
                     : "Dukascopy is not answering: ") +
           stop;
}

//! Leaves the result loop on cancellation; never leaves this file.
struct CancelledWhileProcessing {};

std::string hour_label(core::UtcTimeNs hour) {
    return core::format_iso_hour(std::chrono::floor<core::Microseconds>(hour), ' ');
}

long long file_size_or_zero(const std::optional<std::filesystem::path>& path) {
    std::error_code ignored;
    return path ? static_cast<long long>(std::filesystem::file_size(*path, ignored)) : 0;
}

}  // namespace

struct DukascopyDownloader::DownloadState {
    const ProgressCallback& callback;
    std::optional<StreamingTickStore> store;
    long long expected_bytes = 0;
    long long downloaded_bytes = 0;
    bool results_processed = false;

    void close_store() {
        if (store) {
            store->close();
        }
    }
};

std::string DukascopyDownloader::normalize_symbol(const std::string& symbol) const { return datafeed_symbol(symbol); }

core::UtcTimeNs DukascopyDownloader::effective_download_end_datetime(core::UtcTimeNs end) const {
    return effective_download_end(end, settings_.utc_now());
}

HourTickTable DukascopyDownloader::parse_hour(const std::string& symbol, const SchedulerResult& result,
                                              HourTickTable spare) {
    ParsedHour parsed;
    parsed.table = std::move(spare);
    parse_ticks_into(parsed, symbol, result.hour_start, result.download->payload, &log_,
                     log_symbol_url(settings_.base_url, symbol), profiler_.get());
    return std::move(parsed.table);
}

void DukascopyDownloader::set_failure_reason() {
    if (last_termination_reason == DownloadTerminationReason::NONE ||
        last_termination_reason == DownloadTerminationReason::COMPLETED) {
        last_termination_reason = DownloadTerminationReason::FAILURE;
    }
}

void DukascopyDownloader::log_benchmark_summary(long long downloaded_bytes, double csv_write_seconds,
                                                double finalizing_seconds) {
    join_stragglers();  // a worker past its join time-out may still write to the trace
    if (performance_trace_) {
        const auto count = [this](const char* name) { return std::to_string(counters_.stat(name)); };
        performance_trace_->summary(trace_result_,
                                    {{"theoretical_slots", count("planned_hours_before_market_filter")},
                                     {"closed_slots_skipped", count("market_closed_skipped_hours")},
                                     {"http_requests", count("total_requests")},
                                     {"successful_requests", count("requests_completed")},
                                     {"retries", count("retry_count")},
                                     {"timeouts", count("timeout_count")},
                                     {"expected_no_data_count", count("expected_no_data_count")},
                                     {"terminal_failed_hour_count", count("terminal_failed_hour_count")},
                                     {"resolved_coverage_segment_count", count("resolved_coverage_segment_count")},
                                     {"configured_concurrency", std::to_string(worker_count_)},
                                     {"connection_reuse_enabled", "true"},
                                     {"connection_pool_size", std::to_string(worker_count_)},
                                     {"compressed_bytes", std::to_string(downloaded_bytes)}});
        performance_trace_.reset();
    }
    BenchmarkSummaryInput input;
    input.worker_count = worker_count_;
    input.elapsed_seconds = clock_() - download_started_;
    input.cpu_seconds = process_cpu_seconds() - cpu_started_;
    input.hours = hour_benchmarks();
    input.counters = counters_.snapshot();
    input.monitor = monitor_.get();
    input.worker_activity_report = workers_->worker_activity_report();
    // The summary and last_runtime_timeline take the timeline over: one copy of it is held.
    input.timeline = workers_->take_timeline_entries();
    input.state_durations = workers_->state_duration_snapshot();
    input.maximum_concurrent_workers = monitor_ ? monitor_->max_workers() : 0;
    input.stage_profile = profiler_->snapshot();
    input.progress_diagnostics = reporter_->diagnostics();
    input.downloaded_bytes = downloaded_bytes;
    input.csv_write_seconds = csv_write_seconds;
    input.finalizing_seconds = finalizing_seconds;
    input.vaza_size_bytes = file_size_or_zero(last_binary_path);
    input.tick_csv_size_bytes = file_size_or_zero(last_tick_csv_path);
    input.candle_csv_size_bytes = file_size_or_zero(last_candle_path);
    input.last_run_status = last_run_status;
    last_worker_activity_report = input.worker_activity_report;
    last_benchmark_summary = build_benchmark_summary(input);
    last_runtime_timeline = std::move(input.timeline);
    last_benchmark_summary["provider_neutral_metrics"]["backend"] = backend_name();
    log_.info("WORKER_ACTIVITY " + last_worker_activity_report.dump());
    log_.info("BENCHMARK_SUMMARY " + last_benchmark_summary.dump());
}

core::CandleSeries DukascopyDownloader::cancellation_exit(DownloadState& state, const std::string& message,
                                                          bool summary) {
    last_run_status = "CANCELLED";
    last_termination_reason = DownloadTerminationReason::CANCELLED;
    trace_result_ = "CANCELLED";
    log_.info("[DOWNLOAD] " + message);
    if (summary) {
        log_benchmark_summary(state.downloaded_bytes, 0.0, 0.0);
    }
    state.close_store();
    close_http_client();
    const long long expected =
        state.results_processed ? std::max(state.expected_bytes, state.downloaded_bytes) : state.expected_bytes;
    reporter_->cancelled_progress(state.callback, expected, counters_.stat("retry_count"),
                                  static_cast<long long>(request_log_size()), counters_.stat("total_requests"));
    return {};
}

core::CandleSeries DukascopyDownloader::download(const std::string& user_symbol, const std::string& timeframe,
                                                 core::UtcTimeNs start, core::UtcTimeNs end, bool zoned,
                                                 const ProgressCallback& progress_callback,
                                                 const core::CancellationToken* cancellation_token) {
    const std::string input_symbol = core::ascii_upper(core::trim_ascii(user_symbol));
    const std::string symbol = normalize_symbol(user_symbol);
    if (!is_supported_timeframe(timeframe)) {
        throw core::ValueError("Unsupported Dukascopy timeframe: " + timeframe);
    }
    const core::NeverCancelled never;
    const core::CancellationToken& token = cancellation_token != nullptr ? *cancellation_token : never;
    std::filesystem::create_directories(settings_.tick_folder);
    std::filesystem::create_directories(settings_.candle_folder);

    last_tick_path.reset();
    last_tick_csv_path.reset();
    last_candle_path.reset();
    last_binary_path.reset();
    last_effective_start_datetime = start;
    last_effective_end_datetime.reset();
    last_run_status = "RUNNING";
    last_terminal_failed_hours.clear();
    last_gap_cause.clear();
    last_run_stalled = false;
    last_resolved_coverage_segments.clear();
    last_publication_validation.reset();
    reset_benchmark();
    download_started_ = clock_();
    // Which backend serves the download, for whoever reads the log afterwards.
    log_.info(fmt::format("[DOWNLOAD] {} {} served by {} ({})", symbol, timeframe, backend_name(), settings_.base_url));
    cpu_started_ = process_cpu_seconds();
    performance_trace_.reset();
    last_performance_trace_path.reset();
    if (trace_enabled_) {
        performance_trace_ = std::make_unique<DownloadPerformanceTrace>(
            download_trace_directory(settings_.logs_folder), symbol, iso_text_ns(start, zoned), iso_text_ns(end, zoned),
            clock_);
        last_performance_trace_path = performance_trace_->path();
    }
    trace_result_ = "FAILED";
    reset_http_client();

    DownloadState state{progress_callback, std::nullopt};
    const auto effective_end = effective_download_end_datetime(end);
    last_effective_end_datetime = effective_end;
    counters_.set("requested_end_datetime", iso_text_ns(end, zoned));
    counters_.set("effective_end_datetime", iso_text_ns(effective_end, zoned));
    if (effective_end < start) {
        counters_.set("future_unavailable_skipped_hours", estimated_request_count(start, end));
        log_benchmark_summary(0, 0.0, 0.0);
        close_http_client();
        throw core::ValueError(
            "Selected range ends before the latest completed Dukascopy hour. Try again after the current UTC hour "
            "closes.");
    }

    try {
        state.store.emplace(profiler_.get());
        const auto requested_hours = hour_range(start, end);
        const auto raw_ns = hour_range(start, effective_end);
        std::vector<core::UtcTime> raw;
        raw.reserve(raw_ns.size());
        for (const auto h : raw_ns) {
            raw.push_back(core::to_utc_time(h));
        }
        std::vector<core::UtcTime> hours;
        std::vector<core::UtcTime> skipped;
        {
            std::lock_guard lock(instruments_mutex_);
            std::tie(hours, skipped) = instruments_.filter_download_hours(symbol, raw);
        }
        std::vector<core::UtcTimeNs> resolved;
        resolved.reserve(raw.size());
        for (const auto h : skipped) {
            resolved.push_back(core::to_utc_time_ns(h));
        }
        std::vector<core::UtcTimeNs> failed_hours;
        trace("CALENDAR_FILTER", "", 0.0, "",
              {{"theoretical_slots", std::to_string(raw.size())},
               {"tradable_slots", std::to_string(hours.size())},
               {"closed_slots_skipped", std::to_string(skipped.size())}});
        trace("PLAN_READY", "", 0.0, "", {{"request_slots", std::to_string(hours.size())}});

        const long long unavailable =
            std::max<long long>(0, static_cast<long long>(requested_hours.size()) - static_cast<long long>(raw.size()));
        const int total = std::max(1, static_cast<int>(hours.size()));
        state.expected_bytes = static_cast<long long>(hours.size()) * ESTIMATED_COMPRESSED_BYTES_PER_HOUR;
        counters_.set("planned_hours_before_market_filter", static_cast<long long>(raw.size()));
        counters_.set("market_closed_skipped_hours", static_cast<long long>(skipped.size()));
        counters_.set("planned_hours_after_market_filter", static_cast<long long>(hours.size()));
        counters_.set("future_unavailable_skipped_hours", unavailable);
        {
            ProgressReport report;
            report.message = fmt::format(
                "[DUKASCOPY] Planning download | Raw hours: {} | Skipped closed: {} | Skipped unavailable: {} | "
                "Requests: {}",
                raw.size(), skipped.size(), unavailable, hours.size());
            report.stage = "planning";
            report.total = total;
            report.expected_bytes = state.expected_bytes;
            report.raw_total_requests = static_cast<long long>(raw.size());
            report.skipped_hours = static_cast<long long>(skipped.size());
            report.unavailable_hours = unavailable;
            report.effective_end_time = iso_text_ns(effective_end, zoned);
            reporter_->progress(progress_callback, report);
        }
        if (token.is_cancelled()) {
            return cancellation_exit(state, "Cancellation requested during planning.", false);
        }
        if (hours.empty()) {
            log_benchmark_summary(0, 0.0, 0.0);
            state.close_store();
            close_http_client();
            throw core::ValueError(
                "Selected range contains only market-closed Dukascopy hours. Choose a range that includes trading "
                "hours.");
        }

        // Each hour is decoded and staged as soon as the hours before it are in,
        // while workers still run: its reports share their progress lock.
        long long downloaded = 0;
        long long missing = 0;
        long long total_ticks = 0;
        DownloadFlowFailureTally failures;
        auto consume = [&](SchedulerResult& result) {
            if (token.is_cancelled()) {
                throw CancelledWhileProcessing{};
            }
            state.results_processed = true;
            const auto hour = core::to_utc_time_ns(result.hour_start);
            ProgressReport report;
            report.total = total;
            report.expected_bytes = state.expected_bytes;
            report.requests_sent = static_cast<long long>(request_log_size());
            report.current_time = iso_text_ns(hour, zoned);
            if (!result.download) {
                ++missing;
                failures.add(result.benchmark);
                if (is_expected_market_closed_hour(symbol, result.hour_start)) {
                    resolved.push_back(hour);
                } else {
                    failed_hours.push_back(hour);
                }
                timeline_event("hour_completed", std::string(SEQUENTIAL_WORKER), result.hour_start,
                               result.benchmark.attempt, 0, result.benchmark.status);
                if (result.benchmark.status == "queued") {
                    result.benchmark.status = "missing_or_failed";
                }
                record_hour_benchmark(result.benchmark);
                report.message = fmt::format("[DUKASCOPY] Missing hour skipped {} {}:00", symbol, hour_label(hour));
                report.stage = "downloading";
                report.completed = downloaded + missing;
                report.downloaded = downloaded;
                report.missing = missing;
                report.ticks = total_ticks;
                report.downloaded_bytes = state.downloaded_bytes;
                reporter_->thread_progress(progress_callback, report);
                return;
            }
            auto& b = result.benchmark;
            const auto& d = *result.download;
            state.downloaded_bytes += d.compressed_bytes;
            resolved.push_back(hour);
            if (b.url.empty()) b.url = d.url;
            if (b.status.empty() || b.status == "queued") b.status = "success";
            if (b.attempt == 0) b.attempt = d.attempts;
            if (b.compressed_bytes == 0) b.compressed_bytes = d.compressed_bytes;
            report.message = fmt::format("[DUKASCOPY] Parsing ticks {} {}:00", symbol, hour_label(hour));
            report.stage = "parsing";
            report.completed = downloaded + missing;
            report.downloaded = downloaded;
            report.missing = missing;
            report.ticks = total_ticks;
            report.downloaded_bytes = state.downloaded_bytes;
            report.current_download_rate = download_rate(static_cast<double>(d.compressed_bytes), b.download_seconds);
            reporter_->thread_progress(progress_callback, report);

            const double parse_started = clock_();
            auto table = parse_hour(symbol, result, state.store->take_spare_table());
            b.parse_seconds = clock_() - parse_started;
            b.tick_count = static_cast<long long>(table.size());
            trace("PARSE", hour_text(result.hour_start), b.parse_seconds, "",
                  {{"tick_count", std::to_string(table.size())}});
            profiler_->add("parse_total", b.parse_seconds);
            account_.mark_hour_parsed(static_cast<long long>(table.size()));
            timeline_event("parse_completed", std::string(SEQUENTIAL_WORKER), result.hour_start, b.attempt,
                           d.compressed_bytes, table.empty() ? "empty" : "success");
            if (table.empty()) {
                record_hour_benchmark(b);
                return;
            }
            ++downloaded;
            total_ticks += static_cast<long long>(table.size());
            const std::string staged = std::to_string(table.size());
            state.store->append(std::move(table));
            trace("STAGING_APPEND", hour_text(result.hour_start), 0.0, "", {{"tick_count", staged}});
            record_hour_benchmark(b);
            timeline_event("hour_completed", std::string(SEQUENTIAL_WORKER), result.hour_start, b.attempt,
                           d.compressed_bytes, "success");
            report.message = fmt::format("[DUKASCOPY] Success | Downloaded files: {} | Missing: {} | Ticks: {}",
                                         downloaded, missing, total_ticks);
            report.stage = "downloading";
            report.completed = downloaded + missing;
            report.downloaded = downloaded;
            report.ticks = total_ticks;
            report.current_download_rate.reset();
            reporter_->thread_progress(progress_callback, report);
        };

        std::vector<SchedulerResult> results;
        try {
            results = download_hours_with_scheduler(symbol, hours, total, clock_(), progress_callback,
                                                    state.expected_bytes, &token, consume);
        } catch (const CancelledWhileProcessing&) {
            return cancellation_exit(state, "Download cancelled while processing scheduler results.", false);
        }
        if (token.is_cancelled()) {
            return cancellation_exit(state, "Download cancelled before parsing scheduler results.", false);
        }
        if (!results.empty() && results.back().error) {
            state.close_store();
            close_http_client();
            std::rethrow_exception(results.back().error);
        }
        if (token.is_cancelled()) {
            return cancellation_exit(state, "Download cancelled before finalizing.", true);
        }
        if (state.store->row_count() == 0) {
            last_run_status = "FAILURE";
            set_failure_reason();
            log_benchmark_summary(state.downloaded_bytes, 0.0, 0.0);
            state.close_store();
            close_http_client();
            // Name what really failed: an outage is not a wrong symbol.
            if (last_run_stalled) {
                throw core::ValueError(stalled_run_text(failures, last_stall_too_slow, false) +
                                       " See Logs/dukascopy.log");
            }
            if (!last_circuit_breaker.empty()) {
                const std::string cause = failures.cause(0, false);
                throw core::ValueError(cause.empty() ? STORM_TEXT : cause + " " + STORM_TEXT);
            }
            const std::string cause = failures.cause();
            if (!cause.empty()) {
                throw core::ValueError(cause +
                                       " No tick data was downloaded; check the connection and retry. See "
                                       "Logs/dukascopy.log");
            }
            throw NoTickDataError(NO_DATA_TEXT);
        }

        // The reports once every hour is in.
        auto closing_report = [&](std::string message, std::string stage) {
            ProgressReport report;
            report.message = std::move(message);
            report.stage = std::move(stage);
            report.completed = total;
            report.total = total;
            report.downloaded = downloaded;
            report.missing = missing;
            report.ticks = total_ticks;
            report.downloaded_bytes = state.downloaded_bytes;
            report.expected_bytes = std::max(state.expected_bytes, state.downloaded_bytes);
            reporter_->progress(progress_callback, report);
        };
        const double finalizing_started = clock_();
        std::sort(failed_hours.begin(), failed_hours.end());
        last_resolved_coverage_segments = resolved_hour_coverage_segments(resolved, start, effective_end);
        last_terminal_failed_hours = failed_hours;
        counters_.set("terminal_failed_hour_count", static_cast<long long>(failed_hours.size()));
        counters_.set("resolved_coverage_segment_count", static_cast<long long>(last_resolved_coverage_segments.size()));
        trace("FINALIZATION_START");
        closing_report("[DUKASCOPY] Finalizing tick data", "finalizing");
        if (token.is_cancelled()) {
            return cancellation_exit(state, "Download cancelled before loading temporary tick chunks.", true);
        }

        FinalizationRequest request;
        request.symbol = symbol;
        request.input_symbol = input_symbol;
        request.timeframe = timeframe;
        request.start = start;
        request.end = effective_end;
        request.zoned = zoned;
        request.coverage_segments = last_resolved_coverage_segments;
        request.tick_folder = settings_.tick_folder;
        request.candle_folder = settings_.candle_folder;
        request.generate_tick_csv = generate_tick_csv_;
        request.backend = backend_name();
        {
            std::lock_guard lock(instruments_mutex_);
            request.instrument_metadata = instruments_.instrument_specification(symbol).vaza_metadata();
        }
        request.price_precision = price_precision(symbol);
        request.coordinator = settings_.coordinator;
        request.trace = [this](const std::string& event, const std::string& historical, double seconds,
                               const std::string& result, long long tick_count) {
            TraceFields fields;
            if (event == "BATCH_END") {
                fields.emplace_back("tick_count", std::to_string(tick_count));
            }
            trace(event, historical, seconds, result, fields);
        };
        FinalizationResult finalized;
        try {
            finalized = finalize_staged_ticks(*state.store, request, token, profiler_.get());
        } catch (...) {
            last_run_status = "FAILURE";
            set_failure_reason();
            trace_result_ = "FAILED";
            counters_.set("streaming_chunk_count", static_cast<long long>(state.store->spill_files().size()));
            state.close_store();
            log_benchmark_summary(state.downloaded_bytes, 0.0, clock_() - finalizing_started);
            close_http_client();
            throw;
        }
        counters_.set("streaming_chunk_count", static_cast<long long>(state.store->spill_files().size()));
        state.close_store();
        last_binary_path = finalized.binary_path;
        last_candle_path = finalized.candle_path;
        last_tick_csv_path = finalized.tick_csv_path;
        last_publication_validation = finalized.validation;
        counters_.set("vaza_write_seconds", finalized.vaza_write_seconds);
        counters_.set("tick_csv_write_seconds", 0.0);
        counters_.set("candle_csv_write_seconds", finalized.candle_csv_write_seconds);

        if (token.is_cancelled()) {
            return cancellation_exit(state, "Download cancelled before candle generation.", true);
        }
        if (finalized.candles.size() == 0) {
            last_run_status = "FAILURE";
            set_failure_reason();
            log_benchmark_summary(state.downloaded_bytes, 0.0, clock_() - finalizing_started);
            close_http_client();
            throw NoTickDataError(NO_DATA_TEXT);
        }
        closing_report("[DUKASCOPY] Writing VAZA dataset", "writing_vaza");
        last_tick_path = last_binary_path;
        // The published file holds these hours now: their kept copies have served.
        kept_hours_.forget(symbol, hours);
        const double csv_seconds = finalized.candle_csv_write_seconds;
        profiler_->add("csv_write", csv_seconds);
        const bool partial = !failed_hours.empty();
        last_run_status = partial ? "PARTIAL" : "SUCCESS";
        if (partial) {
            last_gap_cause = last_run_stalled ? stalled_run_text(failures, last_stall_too_slow, true)
                                              : failures.cause(static_cast<long long>(hours.size()),
                                                               last_circuit_breaker.empty());
        }
        if (last_termination_reason == DownloadTerminationReason::NONE) {
            last_termination_reason = partial ? DownloadTerminationReason::PARTIAL : DownloadTerminationReason::COMPLETED;
        }
        trace_result_ = last_run_status;
        {
            std::string failed_text;
            for (const auto hour : failed_hours) {
                failed_text += (failed_text.empty() ? "" : ";") + iso_text_ns(hour, false);
            }
            trace("FINALIZATION_END", "", clock_() - finalizing_started, last_run_status,
                  {{"terminal_failed_hours", failed_text}});
        }
        log_benchmark_summary(state.downloaded_bytes, csv_seconds, clock_() - finalizing_started);
        closing_report(partial ? fmt::format("[DUKASCOPY] Incomplete - {} hourly gap(s) remain resumable",
                                             failed_hours.size())
                               : fmt::format("[DUKASCOPY] Success | Candle rows generated: {}", finalized.candles.size()),
                       partial ? "partial" : "finalizing");
        close_http_client();
        return std::move(finalized.candles);
    } catch (...) {
        state.close_store();
        close_http_client();
        throw;
    }
}

}  // namespace tav::providers::dukascopy
