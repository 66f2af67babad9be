// providers/dukascopy_downloader/DownloadProgress.cpp
#include "providers/dukascopy_downloader/DownloadProgress.hpp"

#include <algorithm>
#include <chrono>

#include "providers/dukascopy_downloader/DownloaderLog.hpp"

namespace tav::providers::dukascopy {

namespace {

core::Json fresh_diagnostics() {
    return {{"progress_events", 0},
            {"download_byte_progress_events", 0},
            {"hour_download_finished_progress_events", 0},
            {"hour_parse_finished_progress_events", 0},
            {"zero_percent_progress_events", 0},
            {"max_progress_downloaded_bytes", 0}};
}

template <typename T>
void put(core::Json& mapping, const char* key, const std::optional<T>& value) {
    if (value) {
        mapping[key] = *value;
    }
}

}  // namespace

long long ProgressAccount::add_bytes(long long n) {
    std::lock_guard lock(mutex_);
    values_.downloaded_bytes += std::max(0LL, n);
    return values_.downloaded_bytes;
}

long long ProgressAccount::mark_hour_downloaded() {
    std::lock_guard lock(mutex_);
    return ++values_.completed_hours;
}

long long ProgressAccount::mark_hour_failed() {
    std::lock_guard lock(mutex_);
    return ++values_.failed_hours;
}

void ProgressAccount::mark_hour_parsed(long long ticks) {
    std::lock_guard lock(mutex_);
    ++values_.parsed_hours;
    values_.ticks += std::max(0LL, ticks);
}

ProgressAccountSnapshot ProgressAccount::snapshot() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void ProgressAccount::reset() {
    std::lock_guard lock(mutex_);
    values_ = {};
}

int progress_percent(long long completed, long long total, long long downloaded_bytes, long long expected_bytes,
                     std::optional<int> percent_override) noexcept {
    downloaded_bytes = std::max(0LL, downloaded_bytes);
    expected_bytes = std::max(0LL, expected_bytes);
    // More finished hours than planned (a retried hour counted twice) still shows a full bar, not 200 %.
    const long long hour_percent = std::min(100LL, std::max(0LL, completed) * 100 / std::max(1LL, total));
    long long percent = hour_percent;
    if (expected_bytes > 0) {
        const long long byte_percent = std::min(100LL, downloaded_bytes * 100 / expected_bytes);
        percent = std::max(byte_percent, hour_percent);
    }
    if (percent_override) {
        percent = *percent_override;
    }
    if (percent <= 0 && (downloaded_bytes > 0 || completed > 0)) {
        percent = 1;
    }
    return static_cast<int>(percent);
}

core::Json network_progress_fields(const NetworkHealthSnapshot& s) {
    return {{"network_status", s.status},
            {"active_worker_count", s.worker_limit},
            {"max_worker_count", s.max_workers},
            {"retry_queue_depth", s.retry_queue_depth},
            {"global_cooldown_seconds", s.cooldown_seconds},
            {"http_503_count", s.http_503_count},
            {"timeout_count", s.timeout_count},
            {"successful_requests_live", s.success_count},
            {"average_response_latency_seconds", s.average_latency_seconds},
            {"rolling_response_latency_seconds", s.rolling_latency_seconds},
            {"request_success_rate_percent", s.success_rate_percent},
            {"retry_frequency_percent", s.retry_rate_percent},
            {"network_retry_count", s.retry_count},
            {"worker_utilization_percent", s.worker_utilization_percent}};
}

DownloadProgressReporter::DownloadProgressReporter(BenchmarkCounters& counters, ProgressAccount& account,
                                                   const WorkerActivityTracker* workers,
                                                   std::function<void(std::string_view)> print)
    : counters_(counters), account_(account), workers_(workers), print_(std::move(print)),
      diagnostics_(fresh_diagnostics()) {}

void DownloadProgressReporter::reset() {
    std::lock_guard lock(diagnostics_mutex_);
    diagnostics_ = fresh_diagnostics();
}

core::Json DownloadProgressReporter::diagnostics() const {
    std::lock_guard lock(diagnostics_mutex_);
    return diagnostics_;
}

std::optional<core::Json> DownloadProgressReporter::network_fields(
    const std::optional<NetworkHealthSnapshot>& snapshot) {
    std::optional<NetworkHealthSnapshot> source = snapshot;
    if (!source && monitor_ != nullptr) {
        monitor_->update_worker_utilization(workers_ != nullptr ? workers_->current_worker_utilization_percent()
                                                                : 0.0);
        source = monitor_->snapshot();
    }
    if (!source) {
        return std::nullopt;
    }
    counters_.increment("adaptive_worker_sum", source->worker_limit);
    counters_.increment("adaptive_worker_samples");
    return network_progress_fields(*source);
}

void DownloadProgressReporter::deliver(const ProgressCallback& callback, const core::Json& mapping,
                                       const std::string& message, bool print_without_callback) {
    if (callback) {
        const auto started = std::chrono::steady_clock::now();
        callback(mapping);
        counters_.increment("progress_callback_seconds",
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    } else if (print_without_callback && print_) {
        print_(message);
    }
}

core::Json DownloadProgressReporter::progress(const ProgressCallback& callback, const ProgressReport& r) {
    const long long bytes = std::max(0LL, r.downloaded_bytes.value_or(0));
    const long long expected = std::max(0LL, r.expected_bytes);
    const long long total = std::max(1LL, r.total);
    const int percent = progress_percent(r.completed, total, bytes, expected, r.percent_override);
    {
        std::lock_guard lock(diagnostics_mutex_);
        auto bump = [this](const char* key) { diagnostics_[key] = diagnostics_[key].get<long long>() + 1; };
        bump("progress_events");
        if (bytes > 0) {
            bump("download_byte_progress_events");
        }
        diagnostics_["max_progress_downloaded_bytes"] =
            std::max(diagnostics_["max_progress_downloaded_bytes"].get<long long>(), bytes);
        if (r.downloaded > 0 || r.missing > 0) {
            bump("hour_download_finished_progress_events");
        }
        if (r.ticks > 0) {
            bump("hour_parse_finished_progress_events");
        }
        if (percent <= 0) {
            bump("zero_percent_progress_events");
        }
    }
    core::Json m = core::Json::object();
    m["message"] = r.message;
    m["completed"] = r.completed;
    m["total"] = total;
    m["remaining"] = std::max(0LL, total - r.completed);
    m["percent"] = percent;
    m["downloaded"] = r.downloaded;
    m["missing"] = r.missing;
    m["ticks"] = r.ticks;
    m["downloaded_bytes"] = bytes;
    m["expected_bytes"] = expected;
    m["remaining_bytes"] = std::max(0LL, expected - bytes);
    put(m, "request_index", r.request_index);
    put(m, "total_requests", r.total_requests);
    put(m, "requests_sent", r.requests_sent);
    put(m, "current_url", r.current_url);
    put(m, "retry_count", r.retry_count);
    put(m, "average_request_seconds", r.average_request_seconds);
    put(m, "current_download_rate", r.current_download_rate);
    put(m, "elapsed_seconds", r.elapsed_seconds);
    put(m, "raw_total_requests", r.raw_total_requests);
    put(m, "skipped_hours", r.skipped_hours);
    put(m, "unavailable_hours", r.unavailable_hours);
    put(m, "effective_end_time", r.effective_end_time);
    if (auto network = network_fields(r.network)) {
        m.update(*network);
    }
    put(m, "stage", r.stage);
    put(m, "current_time", r.current_time);
    deliver(callback, m, r.message, true);
    return m;
}

core::Json DownloadProgressReporter::thread_progress(const ProgressCallback& callback, ProgressReport report) {
    const auto account = account_.snapshot();
    if (!report.downloaded_bytes) {
        report.downloaded_bytes = account.downloaded_bytes;
    }
    if (report.completed <= 0) {
        report.completed = account.completed_hours + account.failed_hours;
    }
    if (report.downloaded <= 0) {
        report.downloaded = account.completed_hours;
    }
    if (report.missing <= 0) {
        report.missing = account.failed_hours;
    }
    if (report.ticks <= 0) {
        report.ticks = account.ticks;
    }
    std::lock_guard lock(progress_mutex_);
    return progress(callback, report);
}

core::Json DownloadProgressReporter::cancelled_progress(const ProgressCallback& callback, long long expected_bytes,
                                                        std::optional<long long> retry_count,
                                                        std::optional<long long> requests_sent,
                                                        std::optional<long long> total_requests) {
    const std::string message = "[DOWNLOAD] Download cancelled.";
    core::Json m = {{"message", message},
                    {"percent", nullptr},
                    {"stage", "cancelled"},
                    {"downloaded_bytes", account_.snapshot().downloaded_bytes},
                    {"expected_bytes", std::max(0LL, expected_bytes)},
                    {"remaining_bytes", 0}};
    m["retry_count"] = retry_count ? core::Json(*retry_count) : core::Json(nullptr);
    m["requests_sent"] = requests_sent ? core::Json(*requests_sent) : core::Json(nullptr);
    m["total_requests"] = total_requests ? core::Json(*total_requests) : core::Json(nullptr);
    if (log_ != nullptr) {
        log_->info("[DOWNLOAD] Download cancelled.");
    }
    deliver(callback, m, message, true);
    return m;
}

core::Json DownloadProgressReporter::attempt_progress(const ProgressCallback& callback, const std::string& message,
                                                      std::optional<long long> retry_count,
                                                      std::optional<long long> total_requests,
                                                      std::optional<long long> requests_sent,
                                                      std::optional<double> elapsed_seconds,
                                                      const std::optional<std::string>& stage,
                                                      const std::optional<std::string>& current_time,
                                                      const std::optional<std::string>& current_url,
                                                      std::optional<int> attempt) {
    auto optional_value = [](const auto& value) { return value ? core::Json(*value) : core::Json(nullptr); };
    core::Json m = {{"message", message}, {"percent", nullptr}};
    m["retry_count"] = optional_value(retry_count);
    m["total_requests"] = optional_value(total_requests);
    m["requests_sent"] = optional_value(requests_sent);
    m["elapsed_seconds"] = optional_value(elapsed_seconds);
    put(m, "stage", stage);
    put(m, "current_time", current_time);
    put(m, "current_url", current_url);
    put(m, "attempt", attempt);
    deliver(callback, m, message, debug_);
    return m;
}

}  // namespace tav::providers::dukascopy
