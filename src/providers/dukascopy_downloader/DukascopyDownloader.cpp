// providers/dukascopy_downloader/DukascopyDownloader.cpp
//
// Settings, per-download diagnostics and the shared keep-alive client of the
// datafeed downloader. The hour scheduler is in HourScheduler.cpp.
#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"

#include <netdb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"
#include "providers/dukascopy_downloader/StreamingTickStore.hpp"

namespace tav::providers::dukascopy {

DukascopyDownloaderSettings workspace_downloader_settings(const storage::UserDataManager& user_data) {
    DukascopyDownloaderSettings settings;
    settings.tick_folder = user_data.get_tick_directory();
    settings.candle_folder = user_data.get_candle_directory();
    settings.logs_folder = user_data.get_logs_directory();
    return settings;
}

DukascopyDownloader::DukascopyDownloader(DukascopyDownloaderSettings settings)
    : settings_(std::move(settings)),
      clock_(settings_.clock ? settings_.clock : performance_clock()),
      worker_count_(std::max(1, settings_.worker_count.value_or(1))),
      timeout_(std::chrono::milliseconds(
          static_cast<long long>(std::llround(std::max(0.001, settings_.timeout_seconds) * 1000.0)))),
      log_(download_log_path(settings_.logs_folder)),
      random_(settings_.random ? settings_.random : uniform_source()),
      kept_hours_(settings_.kept_hours_folder) {
    http::require_https_url(settings_.base_url);
    // The tick staging of downloads a killed process left in the temporary folder.
    (void)StreamingTickStore::remove_stale_folders();
    const auto environment = settings_.environment ? settings_.environment : storage::process_environment();
    if (settings_.generate_tick_csv) {
        generate_tick_csv_ = *settings_.generate_tick_csv;
    } else if (const auto value = environment("OVT_GENERATE_TICK_CSV")) {
        const auto text = core::ascii_lower(core::trim_ascii(*value));
        generate_tick_csv_ = text == "1" || text == "on" || text == "yes" || text == "true";
    }
    trace_enabled_ = download_trace_enabled(environment);
    if (!settings_.utc_now) {
        settings_.utc_now = [] { return std::chrono::time_point_cast<core::Nanoseconds>(std::chrono::system_clock::now()); };
    }
    reset_benchmark();
    reset_http_client();
}

DukascopyDownloader::~DukascopyDownloader() { join_stragglers(); }

void DukascopyDownloader::join_stragglers() {
    for (auto& worker : stragglers_) {
        if (worker.joinable()) {
            worker.join();
        }
    }
    stragglers_.clear();
}

void DukascopyDownloader::reset_benchmark() {
    // A worker left over from the last run still writes to this state.
    join_stragglers();
    last_circuit_breaker = core::Json::object();
    last_termination_reason = DownloadTerminationReason::NONE;
    counters_.reset();
    account_.reset();
    workers_ = std::make_unique<WorkerActivityTracker>(clock_, clock_());
    reporter_ = std::make_unique<DownloadProgressReporter>(counters_, account_, workers_.get(),
                                                           [this](std::string_view m) { terminal(m); });
    reporter_->set_log(&log_);
    reporter_->set_debug(settings_.debug);
    profiler_ = std::make_unique<StageProfiler>();
    monitor_.reset();
    {
        std::lock_guard lock(hours_mutex_);
        hour_benchmarks_.clear();
    }
    std::lock_guard lock(request_log_mutex_);
    request_log_.clear();
}

void DukascopyDownloader::record_hour_benchmark(const HourBenchmark& benchmark) {
    log_.info("BENCHMARK_HOUR " + hour_benchmark_payload(benchmark).dump());
}

void DukascopyDownloader::trace(const std::string& event, const std::string& historical, double duration_seconds,
                                const std::string& result, const TraceFields& fields) {
    if (performance_trace_) {
        performance_trace_->event(event, historical, duration_seconds, result, fields);
    }
}

void DukascopyDownloader::timeline_event(const std::string& event, const std::string& worker,
                                         std::optional<core::UtcTime> hour_start, int attempt,
                                         long long compressed_bytes, const std::string& status) {
    if (const auto entry = workers_->timeline_event(event, worker, hour_start, attempt, compressed_bytes, status,
                                                    counters_)) {
        auto sorted = nlohmann::json(*entry);  // the log line holds the keys sorted
        log_.info("RUNTIME_TIMELINE " + sorted.dump());
    }
}

void DukascopyDownloader::terminal(std::string_view message) const {
    // Workers and the caller's thread print; one line at a time.
    std::lock_guard lock(print_mutex_);
    if (settings_.print) {
        settings_.print(message);
        return;
    }
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::vector<HourBenchmark> DukascopyDownloader::hour_benchmarks() const {
    std::lock_guard lock(hours_mutex_);
    return hour_benchmarks_;
}

std::vector<core::Json> DukascopyDownloader::last_request_log() const {
    std::lock_guard lock(request_log_mutex_);
    std::vector<core::Json> log;
    log.reserve(request_log_.size());
    for (const auto& entry : request_log_) {
        log.push_back(request_log_json(entry));
    }
    return log;
}

core::Json DukascopyDownloader::request_log_json(const std::variant<HourRequest, core::Json>& entry) const {
    if (const auto* request = std::get_if<HourRequest>(&entry)) {
        return {{"symbol", request->symbol},
                {"hour_start", core::format_iso_utc(request->hour_start)},
                {"url", url(request->symbol, request->hour_start)},
                {"attempt", request->attempt}};
    }
    return std::get<core::Json>(entry);
}

std::size_t DukascopyDownloader::request_log_size() const {
    std::lock_guard lock(request_log_mutex_);
    return request_log_.size();
}

void DukascopyDownloader::append_request_log(const std::string& symbol, const SchedulerJob& job) {
    // The request's address is the hour's own (the attempt set it from `url` just before).
    std::lock_guard lock(request_log_mutex_);
    request_log_.emplace_back(HourRequest{symbol, job.hour_start, job.attempt});
}

std::string DukascopyDownloader::url(const std::string& symbol, core::UtcTime hour_start) const {
    return hour_file_url(settings_.base_url, symbol, hour_start);
}

void DukascopyDownloader::reset_http_client() {
    close_http_client();
    shared_client_ = std::make_unique<PersistentHttpClient>(timeout_, timeout_,
                                                            HttpClientOptions{settings_.ca_file, http::DEFAULT_MAX_BODY_BYTES,
                                                                              nullptr});
}

void DukascopyDownloader::close_http_client() {
    if (shared_client_) {
        shared_client_->close();
    }
}

std::optional<double> DukascopyDownloader::measure_dns_lookup(const std::string& address) const {
    const auto endpoint = http::https_endpoint(address);
    if (!endpoint || endpoint->host.empty()) {
        return std::nullopt;
    }
    std::string host = endpoint->host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const double started = clock_();
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Timed also when it fails: the transport then names the failure itself.
    if (getaddrinfo(host.c_str(), "443", &hints, &found) == 0 && found != nullptr) {
        freeaddrinfo(found);
    }
    return std::max(0.0, clock_() - started);
}

}  // namespace tav::providers::dukascopy
