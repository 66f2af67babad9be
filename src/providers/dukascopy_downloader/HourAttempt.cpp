// providers/dukascopy_downloader/HourAttempt.cpp
//
// One attempt at one hour of DukascopyDownloader: the request, its outcome
// table (done, retry, missing, failed) and the record of the attempt.
#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"

namespace tav::providers::dukascopy {

namespace {

using namespace std::chrono_literals;

bool is_retry_status(int status) {
    return std::find(RETRY_STATUS_CODES.begin(), RETRY_STATUS_CODES.end(), status) != RETRY_STATUS_CODES.end();
}

std::string traceback_text(const std::exception& failure) {
    return std::string(http::failure_kind_name(failure)) + ": " + failure.what();
}

}  // namespace

void DukascopyDownloader::record_attempt(const SchedulerJob& job, const std::string& status,
                                         std::optional<int> status_code, double attempt_started_at,
                                         const std::string& error) {
    const auto& b = job.benchmark;
    AttemptBenchmark attempt;
    attempt.hour_start = job.hour_start;
    attempt.url = b.url;
    attempt.attempt = job.attempt;
    attempt.status = status;
    attempt.status_code = status_code;
    attempt.start_timestamp = core::format_iso_utc(
        std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()), core::IsoPrecision::MILLISECONDS);
    attempt.dns_seconds = b.dns_lookup_seconds;
    attempt.connection_seconds = b.connection_seconds;
    attempt.first_byte_seconds = b.first_byte_seconds;
    attempt.download_seconds = b.download_seconds;
    attempt.decompression_seconds = b.decompression_seconds;
    attempt.compressed_bytes = b.compressed_bytes;
    attempt.total_seconds = clock_() - attempt_started_at;
    attempt.error = error;
    log_.info("BENCHMARK_ATTEMPT " + attempt_benchmark_payload(attempt).dump());
}

AttemptOutcome DukascopyDownloader::download_hour_attempt(const std::string& symbol, SchedulerJob& job,
                                                          HttpClient& client, const ProgressCallback& progress_callback,
                                                          long long expected_bytes, const std::string& worker_name,
                                                          NetworkHealthMonitor* network_health,
                                                          const std::function<int()>& retry_queue_depth,
                                                          const core::CancellationToken& cancellation_token) {
    // The pooled form has a worker label; the sequential form runs as "main"
    // without monitor, worker states or timeline, and counts requests afterwards.
    const bool pooled = worker_name != SEQUENTIAL_WORKER;
    auto& b = job.benchmark;
    const int n = job.attempt;
    const auto hour = job.hour_start;
    const std::string label = core::format_iso_hour(hour, ' ');
    const double attempt_started = clock_();
    auto cancelled = [&] {
        if (cancellation_token.is_cancelled()) {
            b.status = "cancelled";
            return true;
        }
        return false;
    };
    auto set_state = [&](const std::string& state, const std::string& retry_status = "") {
        if (pooled) {
            workers_->set_worker_state(worker_name, state, hour, n, retry_status);
        }
    };
    auto timeline = [&](const std::string& event, long long bytes, const std::string& status) {
        if (pooled) {
            timeline_event(event, worker_name, hour, n, bytes, status);
        }
    };
    auto report = [&](const std::string& message, const std::string& stage, std::optional<long long> bytes = {},
                      std::optional<double> rate = {}) {
        if (!pooled) {
            reporter_->attempt_progress(progress_callback, message, counters_.stat("retry_count"),
                                        counters_.stat("total_requests"), static_cast<long long>(request_log_size()),
                                        std::nullopt, stage, core::format_iso_utc(hour), b.url, n);
            return;
        }
        ProgressReport r;
        r.message = message;
        r.total = planned_total_.load();
        r.expected_bytes = expected_bytes;
        r.request_index = job.index;
        r.current_url = b.url;
        r.downloaded_bytes = bytes;
        r.current_download_rate = rate;
        r.stage = stage;
        r.current_time = core::format_iso_utc(hour);
        if (network_health != nullptr) {
            r.network = network_health->snapshot(retry_queue_depth ? retry_queue_depth() : 0);
        }
        reporter_->thread_progress(progress_callback, r);
    };

    if (cancelled()) {
        return {AttemptStatus::CANCELLED, std::nullopt};
    }
    const double url_started = clock_();
    b.url = url(symbol, hour);
    b.url_generation_seconds = clock_() - url_started;

    // An hour an earlier, unfinished download already fetched is not asked for again.
    if (std::optional<std::string> kept = kept_hours_.read(symbol, hour)) {
        try {
            std::string payload = decompress_hour_body(*kept);
            const auto kept_bytes = static_cast<long long>(kept->size());
            b.attempt = n;
            b.compressed_bytes = kept_bytes;
            b.status = "success";
            b.error.clear();
            counters_.increment("kept_hours_reused");
            account_.mark_hour_downloaded();
            timeline("request_completed", kept_bytes, "kept");
            report(fmt::format("[DUKASCOPY] Hour already fetched {}:00", label), "downloading");
            return {AttemptStatus::DONE, DownloadedHour{std::move(payload), kept_bytes, b.url, n}, true};
        } catch (const UndecodableBodyError& e) {
            log_.info(fmt::format("[DOWNLOAD] Kept copy of {}:00 is unreadable ({}); fetching it again", label, e.what()));
            kept_hours_.forget(symbol, {hour});
        }
    }

    std::optional<double> dns_seconds = 0.0;
    if (client.has_connection(b.url)) {
        counters_.increment("connection_reuse_count");
    } else {
        counters_.increment("new_connection_count");
        dns_seconds = measure_dns_lookup(b.url);
    }
    b.attempt = n;
    b.dns_lookup_seconds = dns_seconds;
    profiler_->add("dns_lookup", dns_seconds);

    if (pooled) {
        counters_.increment("total_requests");
    }
    trace("BI5_REQUEST_START", hour_text(hour), 0.0, "", {{"attempt", std::to_string(n)}});
    timeline("request_started", 0, "");
    append_request_log(symbol, job);
    if (settings_.debug) {
        terminal(fmt::format("[DUKASCOPY] Downloading {} (attempt {}/{})", b.url, n, MAX_HOUR_ATTEMPTS));
    } else if (n == 1) {
        terminal("[DUKASCOPY] Downloading...");
    }

    set_state("Connecting");
    report(fmt::format("[DUKASCOPY] Downloading {}:00", label), "connecting");
    if (cancelled()) {
        return {AttemptStatus::CANCELLED, std::nullopt};
    }
    report(fmt::format("[DUKASCOPY] Downloading {}:00", label), "downloading");

    auto retry_or_fail = [&](const std::string& event, std::optional<int> status_code, const std::string& error,
                             const std::string& traceback, std::optional<long long> byte_count, bool retried,
                             bool silent_retry) -> AttemptOutcome {
        log_.event(LogEvent{event, b.url, n, status_code, byte_count, error, std::nullopt, traceback});
        record_attempt(job, b.status, status_code, attempt_started, b.error);
        if (retried || silent_retry) {
            if (retried) {
                counters_.increment("retry_count");
                timeline("retry_scheduled", 0, error);
                retry_progress(progress_callback, hour, b.url, n + 1, job.index);
            }
            if (cancelled()) {
                return {AttemptStatus::CANCELLED, std::nullopt};
            }
            return {AttemptStatus::RETRY, std::nullopt};
        }
        terminal("[DUKASCOPY] Failed - see Logs/dukascopy.log");
        account_.mark_hour_failed();
        timeline("request_failed", 0, error);
        return {AttemptStatus::DONE, std::nullopt};
    };

    HttpDownloadResult response;
    try {
        response = client.get(b.url, {{"User-Agent", std::string(USER_AGENT)}},
                              pooled ? HttpStateCallback([&](std::string_view state) { set_state(std::string(state)); })
                                     : HttpStateCallback());
    } catch (const http::HttpError& e) {
        if (cancelled()) {
            return {AttemptStatus::CANCELLED, std::nullopt};
        }
        const int status = e.status();
        const auto error_bytes = static_cast<long long>(std::min<std::size_t>(e.body().size(), 500));
        if (status == 404) {
            counters_.increment("requests_completed");
            counters_.increment("expected_no_data_count");
            b.status = "missing";
            b.error = "http_404";
            log_.event(LogEvent{"HTTP_ERROR", b.url, n, status, error_bytes, "http_404", std::nullopt, std::nullopt});
            terminal("[DUKASCOPY] Missing hour skipped");
            trace("EXPECTED_NO_DATA", hour_text(hour), 0.0, "HTTP_404");
            account_.mark_hour_failed();
            timeline("request_completed", 0, "404");
            record_attempt(job, "missing", status, attempt_started, b.error);
            return {AttemptStatus::DONE, std::nullopt, true};
        }
        if (network_health != nullptr) {
            network_health->record_failure(status == 503 ? RequestFailureKind::HTTP_503 : RequestFailureKind::FAILURE,
                                           hour);
        }
        counters_.increment("requests_failed");
        counters_.increment(status == 503 ? "http_503_count" : "other_http_error_count");
        b.status = "http_error";
        b.error = "http_" + std::to_string(status);
        const bool transient = is_retry_status(status) && n < MAX_HOUR_ATTEMPTS;
        // The sequential form also tries other statuses again, silently.
        const bool silent = !pooled && !transient && n < MAX_HOUR_ATTEMPTS;
        AttemptOutcome answered = retry_or_fail("HTTP_ERROR", status, b.error, traceback_text(e), error_bytes,
                                                transient, silent);
        answered.answered = true;
        return answered;
    } catch (const http::UrlError& e) {
        if (cancelled()) {
            return {AttemptStatus::CANCELLED, std::nullopt};
        }
        const bool timeout = is_timeout(e);
        if (network_health != nullptr) {
            network_health->record_failure(timeout ? RequestFailureKind::TIMEOUT : RequestFailureKind::FAILURE, hour);
        }
        counters_.increment("requests_failed");
        if (is_dns_failure(e)) {
            counters_.increment("dns_failures");
        }
        if (timeout) {
            counters_.increment("timeout_count");
        }
        b.status = "exception";
        b.error = std::string(http::failure_kind_name(e));
        b.failure_detail = e.what();
        return retry_or_fail("EXCEPTION", std::nullopt, b.error, traceback_text(e), std::nullopt,
                             n < MAX_HOUR_ATTEMPTS, false);
    } catch (const core::CancelledError&) {
        b.status = "cancelled";
        return {AttemptStatus::CANCELLED, std::nullopt};
    }
    trace("BI5_REQUEST_END", hour_text(hour), response.download_seconds, "OK",
          {{"bytes_received", std::to_string(response.body.size())}, {"attempt", std::to_string(n)}});
    if (cancelled()) {
        return {AttemptStatus::CANCELLED, std::nullopt};
    }

    const auto body_bytes = static_cast<long long>(response.body.size());
    if (response.status_code == 200) {
        counters_.increment("http_200_count");
    }
    b.connection_seconds = response.connection_seconds;
    b.first_byte_seconds = response.first_byte_seconds;
    b.download_seconds = response.download_seconds;
    b.compressed_bytes = body_bytes;
    profiler_->add("tcp_tls_waiting_response", response.connection_seconds);
    profiler_->add("waiting_for_first_byte", response.first_byte_seconds);
    profiler_->add("download_bytes", response.download_seconds);
    counters_.increment("downloaded_bytes_observed", static_cast<double>(body_bytes));
    const long long received = account_.add_bytes(body_bytes);
    timeline("bytes_received", body_bytes, std::to_string(response.status_code));
    report(fmt::format("[DUKASCOPY] Downloaded {}:00", label), "downloading", received,
           download_rate(static_cast<double>(body_bytes), response.download_seconds));

    if (response.body.empty()) {
        b.status = "missing";
        b.error = "expected_no_data";
        const bool closed = is_expected_market_closed_hour(symbol, hour);
        log_.event(LogEvent{"EMPTY_RESPONSE", b.url, n, response.status_code, 0, std::nullopt, closed, std::nullopt});
        counters_.increment("requests_completed");
        counters_.increment("expected_no_data_count");
        if (closed) {
            counters_.increment("expected_empty_closed_hours");
        }
        trace("EXPECTED_NO_DATA", hour_text(hour), 0.0, "EMPTY_RESPONSE");
        record_attempt(job, "empty", response.status_code, attempt_started, b.error);
        account_.mark_hour_failed();
        timeline("request_failed", 0, "empty");
        return {AttemptStatus::DONE, std::nullopt, true};
    }

    if (network_health != nullptr) {
        network_health->record_success(response.connection_seconds + response.first_byte_seconds.value_or(0.0) +
                                       response.download_seconds);
    }
    set_state("Decompressing");
    if (cancelled()) {
        return {AttemptStatus::CANCELLED, std::nullopt};
    }
    report(fmt::format("[DUKASCOPY] Decompressing {}:00", label), "decompressing");
    std::string payload;
    const double decompress_started = clock_();
    try {
        payload = decompress_hour_body(response.body);
    } catch (const UndecodableBodyError& e) {
        b.decompression_seconds = clock_() - decompress_started;
        profiler_->add("lzma_decompression", b.decompression_seconds);
        if (network_health != nullptr) {
            network_health->record_failure(RequestFailureKind::FAILURE, hour);
        }
        counters_.increment("requests_failed");
        b.status = "exception";
        b.error = std::string(http::failure_kind_name(e));
        b.failure_detail = e.what();
        AttemptOutcome answered = retry_or_fail("EXCEPTION", std::nullopt, b.error, traceback_text(e), std::nullopt,
                                                n < MAX_HOUR_ATTEMPTS, false);
        answered.answered = true;
        return answered;
    }
    b.decompression_seconds = clock_() - decompress_started;
    profiler_->add("lzma_decompression", b.decompression_seconds);
    trace("DECOMPRESS", hour_text(hour), b.decompression_seconds, "",
          {{"compressed_bytes", std::to_string(body_bytes)}, {"decompressed_bytes", std::to_string(payload.size())}});
    b.status = "success";
    b.error.clear();
    // Kept until a published file holds its ticks, so an interrupted download resumes from it.
    if (!payload.empty()) {
        (void)kept_hours_.keep(symbol, hour, response.body);
    }
    if (network_health != nullptr) {
        network_health->record_useful_success(hour);
    }
    record_attempt(job, "success", response.status_code, attempt_started, "");
    counters_.increment("requests_completed");
    account_.mark_hour_downloaded();
    report(fmt::format("[DUKASCOPY] Hour downloaded {}:00", label), "downloading");
    timeline("request_completed", body_bytes, std::to_string(response.status_code));
    return {AttemptStatus::DONE, DownloadedHour{std::move(payload), body_bytes, b.url, n}, true};
}

}  // namespace tav::providers::dukascopy
