// providers/rezir_downloader/RezirDownloader.cpp
#include "providers/rezir_downloader/RezirDownloader.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "providers/dukascopy_downloader/DownloadRange.hpp"

namespace tav::providers::rezir {

namespace {

using namespace std::chrono;
using dukascopy::ProgressReport;
using dukascopy::SchedulerResult;

const std::string CANCELLED_BEFORE_ADMISSION = "REZIR acquisition cancelled before request admission.";

//! One hour that a worker finished, handed to the scheduler's thread.
struct FinishedHour {
    int index = 0;
    std::optional<RezirCanonicalTickHour> hour;
    std::exception_ptr error;
};

//! What the workers of one run share with its scheduler. Workers hold it
//! by shared ownership, so a worker still aborting after a cancelled run
//! has left never touches the scheduler's stack.
struct RunChannel {
    core::CancellationFlag stop;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<FinishedHour> finished;

    void post(FinishedHour hour) {
        {
            std::lock_guard lock(mutex);
            finished.push_back(std::move(hour));
        }
        ready.notify_all();
    }
    //! What has finished, waiting up to `timeout` for the first one.
    std::deque<FinishedHour> take(milliseconds timeout) {
        std::unique_lock lock(mutex);
        ready.wait_for(lock, timeout, [this] { return !finished.empty(); });
        std::deque<FinishedHour> out;
        out.swap(finished);
        return out;
    }
};

}  // namespace

RezirDownloaderSettings workspace_rezir_settings(const storage::UserDataManager& user_data) {
    RezirDownloaderSettings settings;
    settings.downloader = dukascopy::workspace_downloader_settings(user_data);
    return settings;
}

dukascopy::RezirDownloaderFactory rezir_downloader_factory(RezirDownloaderSettings settings) {
    return [settings](const std::filesystem::path& data_folder) -> std::unique_ptr<dukascopy::IRezirDownloader> {
        RezirDownloaderSettings own = settings;
        own.downloader.tick_folder = data_folder / "Tick";
        own.downloader.candle_folder = data_folder / "Candle";
        return std::make_unique<RezirDownloader>(std::move(own));
    };
}

RezirDownloader::RezirDownloader(RezirDownloaderSettings settings)
    : DukascopyDownloader(settings.downloader),
      rezir_settings_(std::move(settings)),
      session_(rezir_settings_.base_url, rezir_settings_.downloader.timeout_seconds, rezir_settings_.downloader.ca_file),
      retry_policy_(rezir_settings_.retry_policy),
      rate_limiter_(rezir_settings_.requests_per_second),
      instrument_service(session_, &metadata_cache_),
      tick_service(session_, decoder_, retry_policy_, &rate_limiter_,
                   [this](const core::Json& event) { observe_request(event); }),
      candle_service(session_, decoder_, retry_policy_, &rate_limiter_),
      history_service(tick_service, chunk_planner, worker_count()),
      pool_(worker_count()) {}

RezirDownloader::~RezirDownloader() {
    session_.close();  // a worker still in a transfer ends it at once
}

core::CandleSeries RezirDownloader::download(const std::string& symbol, const std::string& timeframe,
                                             core::UtcTimeNs start_datetime, core::UtcTimeNs end_datetime, bool zoned,
                                             const dukascopy::ProgressCallback& progress_callback,
                                             const core::CancellationToken* cancellation_token) {
    dukascopy::ProgressCallback monotonic;
    if (progress_callback) {
        monotonic = [this, &progress_callback](const dukascopy::ProgressPayload& record) {
            // The cancellation record goes out as composed.
            const core::Json* stage = core::find_key(record, "stage");
            if (stage != nullptr && stage->is_string() && stage->get<std::string>() == "cancelled") {
                progress_callback(record);
                return;
            }
            dukascopy::ProgressPayload raised = record;
            const core::Json* percent = core::find_key(record, "percent");
            const int own = percent != nullptr && percent->is_number() ? std::min(100, percent->get<int>()) : 0;
            {
                std::lock_guard lock(progress_mutex_);
                progress_floor_ = std::max(progress_floor_, own);
                raised["percent"] = progress_floor_;
            }
            progress_callback(raised);
        };
    }
    return DukascopyDownloader::download(symbol, timeframe, start_datetime, end_datetime, zoned, monotonic,
                                         cancellation_token);
}

void RezirDownloader::reset_benchmark() {
    pool_.wait_idle();  // a worker of a cancelled run must not count into this one
    DukascopyDownloader::reset_benchmark();
    {
        std::lock_guard lock(diagnostics_mutex_);
        request_metrics_.clear();
        elapsed_by_path_.clear();
        in_flight_attempts_ = 0;
        effective_concurrency_ = 0;
        waiting_seconds_ = 0.0;
        first_marks_.clear();
        run_started_ = steady_clock::now();
    }
    for (const char* key : {"first_request_ms", "first_provider_response_ms", "first_provider_success_ms",
                            "first_parent_progress_ms"}) {
        counters().set(key, nullptr);
    }
    counters().set("effective_provider_concurrency", 0);
    counters().set("provider_waiting_seconds", 0.0);
    payloads_.clear();
    std::lock_guard lock(progress_mutex_);
    progress_floor_ = 0;
}

double RezirDownloader::run_ms() const {
    return dukascopy::round6(duration<double, std::milli>(steady_clock::now() - run_started_).count());
}

void RezirDownloader::observe_request(const core::Json& event) {
    std::lock_guard lock(diagnostics_mutex_);
    core::Json entry{{"backend", "REZIR"}};
    for (const auto& [key, value] : event.items()) {
        entry[key] = value;
    }
    request_metrics_.push_back(entry);
    auto& c = counters();
    const auto set_once = [&](const char* key) {
        if (first_marks_.insert(key).second) {
            c.set(key, run_ms());
        }
    };
    const std::string kind = event.value("event", "");
    if (kind == "request_started") {
        set_once("first_request_ms");
        ++in_flight_attempts_;
        effective_concurrency_ = std::max(effective_concurrency_, in_flight_attempts_);
        c.set("effective_provider_concurrency", effective_concurrency_);
        c.increment("total_requests");
        if (event.value("attempt", 1) > 1) {
            c.increment("retry_count");
        }
        add_request_log_entry(event);
        return;
    }
    if (kind != "request_completed") {
        return;
    }
    set_once("first_provider_response_ms");
    in_flight_attempts_ = std::max(0, in_flight_attempts_ - 1);
    const double elapsed = event.value("elapsed_seconds", 0.0);
    waiting_seconds_ += elapsed;
    c.set("provider_waiting_seconds", dukascopy::round6(waiting_seconds_));
    elapsed_by_path_[event.value("path", "")] += elapsed;
    if (event.value("status", "") == "success") {
        set_once("first_provider_success_ms");
        c.increment("requests_completed");
        c.increment("http_200_count");
        c.increment("downloaded_bytes_observed", static_cast<double>(event.value("bytes", 0LL)));
        return;
    }
    c.increment("requests_failed");
    if (event.value("timeout", false)) {
        c.increment("timeout_count");
    }
    const core::Json* status = core::find_key(event, "status_code");
    if (status != nullptr && status->is_number_integer()) {
        c.increment(status->get<int>() == 503 ? "http_503_count" : "other_http_error_count");
    }
}

std::vector<core::Json> RezirDownloader::last_provider_request_metrics() const {
    std::lock_guard lock(diagnostics_mutex_);
    return request_metrics_;
}

RezirCanonicalTickHour RezirDownloader::fetch_hour(const std::string& symbol, core::UtcTime hour_start,
                                                   const core::CancellationToken* stop) {
    if (stop != nullptr && stop->is_cancelled()) {
        throw RezirBackendUnavailable(CANCELLED_BEFORE_ADMISSION);
    }
    // The one job of the hour: "/ticks/{instrument}/{year}/{month}/{day}/{hour}".
    const RezirChunkJob job = chunk_planner.plan(normalize_rezir_instrument(symbol), hour_start, hour_start).front();
    auto fetched = tick_service.fetch(job, stop);
    return adapter.adapt(symbol, hour_start, fetched.ticks, fetched.bytes, fetched.attempt, job.path);
}

std::vector<SchedulerResult> RezirDownloader::download_hours_with_scheduler(
    const std::string& symbol, const std::vector<core::UtcTime>& hours_to_fetch, int total_hours,
    double /*planned_at*/, const dukascopy::ProgressCallback& progress_callback, long long expected_bytes,
    const core::CancellationToken* cancellation_token, const dukascopy::SchedulerResultConsumer& consume) {
    pool_.wait_idle();
    const core::NeverCancelled never;
    const core::CancellationToken& token = cancellation_token != nullptr ? *cancellation_token : never;
    const auto channel = std::make_shared<RunChannel>();
    const auto started = steady_clock::now();
    const long long n = std::max<long long>(1, total_hours);

    std::vector<SchedulerResult> results;
    std::map<int, SchedulerResult> waiting;  // finished, behind an earlier hour still in flight
    std::map<int, std::size_t> slots;
    std::map<int, dukascopy::HourBenchmark> records;
    std::size_t next = 0;
    int in_flight = 0;
    int next_to_consume = 1;
    long long finished_hours = 0;
    long long downloaded_bytes = 0;
    bool parent_progress_noted = false;

    const auto requests_sent = [this] { return static_cast<long long>(request_log_size()); };
    const auto submit = [&] {
        if (next >= hours_to_fetch.size() || token.is_cancelled()) {
            return false;
        }
        const int index = static_cast<int>(next) + 1;
        const auto hour = hours_to_fetch[next++];
        dukascopy::HourBenchmark record;
        record.hour_start = hour;
        record.status = "queued";
        record.start_timestamp = utc_now_iso_ms();
        slots[index] = add_hour_benchmark(record);
        records[index] = record;
        ++in_flight;
        pool_.submit([this, channel, symbol, hour, index] {
            FinishedHour done;
            done.index = index;
            try {
                done.hour = fetch_hour(symbol, hour, &channel->stop);
            } catch (...) {
                done.error = std::current_exception();
            }
            channel->post(std::move(done));
        });
        return true;
    };
    // Whatever ends this function early stops the run's workers.
    struct StopOnExit {
        RunChannel& channel;
        RezirWorkerPool& pool;
        RezirHttpSession& session;
        bool armed = true;
        ~StopOnExit() {
            if (armed) {
                channel.stop.cancel();
                session.close();
                pool.drop_queued();
            }
        }
    } stop_on_exit{*channel, pool_, session_};

    for (int i = 0; i < worker_count(); ++i) {
        if (!submit()) {
            break;
        }
    }
    {
        ProgressReport report;
        report.message = "[REZIR] Downloading from Dukascopy...";
        report.stage = "downloading";
        report.total = n;
        report.expected_bytes = expected_bytes;
        report.request_index = 0;
        report.total_requests = n;
        report.requests_sent = static_cast<long long>(next);
        reporter().progress(progress_callback, report);
    }

    bool cancelled = false;
    while (in_flight > 0) {
        auto batch = channel->take(REZIR_POLL_INTERVAL);
        if (token.is_cancelled()) {
            // The session's close aborts the transfers in flight; their workers drop their own connections.
            cancelled = true;  // stop_on_exit raises the stop flag, closes the session and drops the queue
            break;
        }
        for (auto& done : batch) {
            --in_flight;
            const long long k = ++finished_hours;
            auto record = records[done.index];
            SchedulerResult result;
            result.index = done.index;
            result.hour_start = record.hour_start;
            ProgressReport report;
            if (done.error) {
                record.attempt = retry_policy_.max_attempts();
                try {
                    std::rethrow_exception(done.error);
                } catch (const std::exception& failure) {
                    if (http_status_code(failure) == 404) {
                        record.status = "missing";
                        record.error = "expected_no_data";
                    } else {
                        record.status = "exception";
                        record.error = describe_error(failure);
                    }
                } catch (...) {
                    record.status = "exception";
                    record.error = "Error: unknown failure";
                }
                report.message = fmt::format("[REZIR] Processed hour {}/{}", k, n);
            } else {
                auto& hour = *done.hour;
                record.status = "success";
                record.attempt = hour.attempts;
                record.url = hour.source_path;
                record.compressed_bytes = hour.source_bytes;
                {
                    std::lock_guard lock(diagnostics_mutex_);
                    record.download_seconds = dukascopy::round6(elapsed_by_path_[hour.source_path]);
                }
                record.total_seconds = record.download_seconds;
                record.tick_count = static_cast<long long>(hour.ticks.size());
                downloaded_bytes += hour.source_bytes;
                result.download = dukascopy::DownloadedHour{std::string(), hour.source_bytes, hour.source_path,
                                                            hour.attempts};
                payloads_[done.index] = std::move(hour);
                report.message = fmt::format("[REZIR] Downloaded hour {}/{}", k, n);
            }
            result.benchmark = record;
            set_hour_benchmark(slots[done.index], record);

            report.stage = "downloading";
            report.current_time = core::format_iso_utc(record.hour_start);
            report.completed = k;
            report.total = n;
            report.request_index = k;
            report.total_requests = n;
            report.requests_sent = requests_sent();
            report.retry_count = counters().stat("retry_count");
            report.elapsed_seconds = dukascopy::round6(duration<double>(steady_clock::now() - started).count());
            report.expected_bytes = expected_bytes;
            report.downloaded_bytes = downloaded_bytes;
            reporter().progress(progress_callback, report);
            if (!parent_progress_noted) {
                parent_progress_noted = true;
                counters().set("first_parent_progress_ms", run_ms());
            }
            submit();

            results.push_back(result);
            waiting.emplace(result.index, std::move(result));
            // The pipeline stages hours in plan order, as soon as their predecessors are in.
            for (auto ready = waiting.find(next_to_consume); ready != waiting.end();
                 ready = waiting.find(next_to_consume)) {
                if (consume) {
                    consume(ready->second);
                }
                payloads_.erase(ready->first);
                waiting.erase(ready);
                ++next_to_consume;
            }
        }
    }
    if (!cancelled) {
        stop_on_exit.armed = false;
    }
    return results;
}

dukascopy::HourTickTable RezirDownloader::parse_hour(const std::string& symbol, const SchedulerResult& result,
                                                    dukascopy::HourTickTable /*spare*/) {
    auto found = payloads_.find(result.index);
    if (found == payloads_.end()) {
        return parse_ticks(symbol, result.hour_start, std::any());
    }
    return parse_ticks(symbol, result.hour_start, std::any(std::cref(found->second)));
}

dukascopy::HourTickTable RezirDownloader::parse_ticks(const std::string& symbol, core::UtcTime hour_start,
                                                      const std::any& payload) {
    const RezirCanonicalTickHour* hour = nullptr;
    if (const auto* held = std::any_cast<RezirCanonicalTickHour>(&payload)) {
        hour = held;
    } else if (const auto* ref = std::any_cast<std::reference_wrapper<const RezirCanonicalTickHour>>(&payload)) {
        hour = &ref->get();
    }
    if (hour == nullptr) {
        throw core::ValueError("REZIR shared lifecycle received a non-canonical Tick hour.");
    }
    if (hour->symbol != symbol || hour->hour_start != hour_start) {
        throw core::ValueError("REZIR canonical Tick-hour identity is inconsistent.");
    }
    return hour->ticks;
}

void RezirDownloader::log_benchmark_summary(long long downloaded_bytes, double csv_write_seconds,
                                            double finalizing_seconds) {
    DukascopyDownloader::log_benchmark_summary(downloaded_bytes, csv_write_seconds, finalizing_seconds);
    const auto snapshot = counters().snapshot();
    core::Json metrics = core::Json::object();
    for (const char* key : {"first_request_ms", "first_provider_response_ms", "first_provider_success_ms",
                            "first_parent_progress_ms", "effective_provider_concurrency", "provider_waiting_seconds"}) {
        const core::Json* value = core::find_key(snapshot, key);
        metrics[key] = value != nullptr ? *value : core::Json(nullptr);
        DukascopyDownloader::last_benchmark_summary[key] = metrics[key];
    }
    core::JsonStyle sorted = core::JsonStyle::python_default();
    sorted.sort_keys = true;
    log().info("REZIR_LIVE_METRICS " + core::dump_json(metrics, sorted));
}

void RezirDownloader::close() {
    session_.close();
    close_http_client();
}

}  // namespace tav::providers::rezir
