// providers/dukascopy_downloader/BenchmarkSummary.cpp
#include "providers/dukascopy_downloader/BenchmarkSummary.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/FailureKinds.hpp"
#include "providers/dukascopy_downloader/DownloadClock.hpp"
#include "providers/dukascopy_downloader/WorkerActivityTracker.hpp"
#include "core/AsciiText.hpp"
#include "providers/http/HttpErrors.hpp"

namespace tav::providers::dukascopy {

namespace {

double round_to(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

core::Json seconds_or_null(std::optional<double> value) {
    return value ? core::Json(round6(*value)) : core::Json(nullptr);
}

double counter(const core::Json& counters, const char* name) {
    const auto found = counters.find(name);
    return found != counters.end() && found->is_number() ? found->get<double>() : 0.0;
}

core::Json counter_value(const core::Json& counters, const char* name) {
    const auto found = counters.find(name);
    return found != counters.end() ? *found : core::Json(0);
}

// Average, median, p95, (p99,) maximum of the positive values.
core::Json latency_statistics(const std::vector<double>& all, bool with_p99) {
    std::vector<double> values;
    std::copy_if(all.begin(), all.end(), std::back_inserter(values), [](double v) { return v > 0.0; });
    const double mean = values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
    core::Json stats = {{"average", round6(mean)},
                        {"median", round6(percentile(values, 50.0))},
                        {"p95", round6(percentile(values, 95.0))}};
    if (with_p99) {
        stats["p99"] = round6(percentile(values, 99.0));
    }
    stats["max"] = round6(values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()));
    return stats;
}

core::Json hour_summary_payload(const HourBenchmark& hour) {
    return {{"hour", hour_text(hour.hour_start)},
            {"status", hour.status},
            {"total_seconds", round6(hour.total_seconds)},
            {"download_seconds", round6(hour.download_seconds)},
            {"parse_seconds", round6(hour.parse_seconds)},
            {"compressed_bytes", hour.compressed_bytes},
            {"tick_count", hour.tick_count}};
}

// The 20 hours with the largest (or smallest) total seconds, in that order.
core::Json top_hours(std::vector<const HourBenchmark*> hours, bool slowest) {
    auto before = [slowest](const HourBenchmark* a, const HourBenchmark* b) {
        return slowest ? a->total_seconds > b->total_seconds : a->total_seconds < b->total_seconds;
    };
    const std::size_t count = std::min<std::size_t>(20, hours.size());
    if (hours.size() > count) {
        std::nth_element(hours.begin(), hours.begin() + static_cast<std::ptrdiff_t>(count), hours.end(), before);
        hours.resize(count);
    }
    std::stable_sort(hours.begin(), hours.end(), before);
    core::Json list = core::Json::array();
    for (const auto* hour : hours) {
        list.push_back(hour_summary_payload(*hour));
    }
    return list;
}

template <typename F>
double sum_of(const std::vector<const HourBenchmark*>& hours, F field) {
    double sum = 0.0;
    for (const auto* hour : hours) {
        sum += field(*hour);
    }
    return sum;
}

template <typename F>
double mean_of(const std::vector<const HourBenchmark*>& hours, F field) {
    return hours.empty() ? 0.0 : sum_of(hours, field) / static_cast<double>(hours.size());
}

}  // namespace

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const double rank = static_cast<double>(values.size() - 1) * p / 100.0;
    const auto low = static_cast<std::size_t>(std::floor(rank));
    const std::size_t high = std::min(low + 1, values.size() - 1);
    const double fraction = rank - static_cast<double>(low);
    return values[low] + (values[high] - values[low]) * fraction;
}

double average(const std::vector<std::optional<double>>& values) {
    double sum = 0.0;
    int count = 0;
    for (const auto& value : values) {
        if (value) {
            sum += *value;
            ++count;
        }
    }
    return count == 0 ? 0.0 : sum / count;
}

double download_rate(double count, double seconds) noexcept { return seconds > 0.0 ? count / seconds : 0.0; }

bool is_dns_failure(const std::exception& failure) {
    const auto text = core::ascii_lower(failure.what());
    return text.find("getaddrinfo") != std::string::npos || text.find("name or service not known") != std::string::npos ||
           text.find("could not resolve host") != std::string::npos;
}

bool is_timeout(const std::exception& failure) {
    if (http::find_cause<core::TimeoutError>(failure) != nullptr) {
        return true;
    }
    const auto text = core::ascii_lower(failure.what());
    return text.find("timed out") != std::string::npos || text.find("timeout") != std::string::npos;
}

double process_cpu_seconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return 0.0;
    }
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

core::Json hour_benchmark_payload(const HourBenchmark& hour) {
    const std::string status = hour.status == "success" || hour.status == "missing" || hour.status == "empty"
                                   ? hour.status
                                   : std::string("failed");
    return {{"event", "hour"},
            {"hour", hour_text(hour.hour_start)},
            {"attempt", hour.attempt},
            {"url", hour.url},
            {"status", status},
            {"start_timestamp", hour.start_timestamp},
            {"queue_wait_seconds", round6(hour.queue_wait_seconds)},
            {"url_generation_seconds", round6(hour.url_generation_seconds)},
            {"dns_lookup_seconds", seconds_or_null(hour.dns_lookup_seconds)},
            {"connection_seconds", seconds_or_null(hour.connection_seconds)},
            {"first_byte_seconds", seconds_or_null(hour.first_byte_seconds)},
            {"download_seconds", round6(hour.download_seconds)},
            {"decompression_seconds", round6(hour.decompression_seconds)},
            {"parse_seconds", round6(hour.parse_seconds)},
            {"dataframe_seconds", round6(hour.dataframe_seconds)},
            {"write_seconds", round6(hour.write_seconds)},
            {"total_seconds", round6(hour.total_seconds)},
            {"compressed_bytes", hour.compressed_bytes},
            {"tick_count", hour.tick_count},
            {"error", hour.error}};
}

core::Json attempt_benchmark_payload(const AttemptBenchmark& a) {
    return {{"event", "attempt"},
            {"hour", hour_text(a.hour_start)},
            {"attempt", a.attempt},
            {"url", a.url},
            {"status", a.status},
            {"status_code", a.status_code ? core::Json(*a.status_code) : core::Json(nullptr)},
            {"start_timestamp", a.start_timestamp},
            {"dns_lookup_seconds", seconds_or_null(a.dns_seconds)},
            {"connection_seconds", seconds_or_null(a.connection_seconds)},
            {"first_byte_seconds", seconds_or_null(a.first_byte_seconds)},
            {"download_seconds", seconds_or_null(a.download_seconds)},
            {"decompression_seconds", seconds_or_null(a.decompression_seconds)},
            {"compressed_bytes", a.compressed_bytes},
            {"download_rate_bytes_per_second",
             round6(download_rate(static_cast<double>(a.compressed_bytes), a.download_seconds.value_or(0.0)))},
            {"total_seconds", round6(a.total_seconds)},
            {"error", a.error}};
}

core::Json build_benchmark_summary(const BenchmarkSummaryInput& in) {
    const double elapsed = std::max(0.0, in.elapsed_seconds);
    const auto& c = in.counters;
    std::vector<const HourBenchmark*> recorded;
    std::vector<const HourBenchmark*> successful;
    std::vector<const HourBenchmark*> missing;
    std::vector<const HourBenchmark*> failed;
    for (const auto& hour : in.hours) {
        if (hour.total_seconds <= 0.0) {
            continue;
        }
        recorded.push_back(&hour);
        (hour.status == "success" ? successful : hour.status == "missing" ? missing : failed).push_back(&hour);
    }

    // Worker time budget and what the workers spent it on.
    double state_total = 0.0;
    double idle = 0.0;
    for (const auto& [state, seconds] : in.state_durations) {
        state_total += seconds;
        idle += WorkerActivityTracker::is_idle_state(state) ? seconds : 0.0;
    }
    const double budget = std::max({elapsed * std::max(1, in.worker_count), state_total, 0.001});
    const double active = std::max(0.0, budget - idle);
    const double average_utilization = active / budget * 100.0;
    core::Json state_durations = core::Json::object();
    core::Json state_percentages = core::Json::object();
    for (const auto& [state, seconds] : in.state_durations) {
        state_durations[state] = round6(seconds);
        state_percentages[state] = round_to(seconds / budget * 100.0, 3);
    }

    const core::Json subsystem = {
        {"dns", round6(sum_of(recorded, [](const auto& h) { return h.dns_lookup_seconds.value_or(0.0); }))},
        {"connection_establishment_and_tls",
         round6(sum_of(recorded, [](const auto& h) { return h.connection_seconds.value_or(0.0); }))},
        {"waiting_for_first_byte",
         round6(sum_of(recorded, [](const auto& h) { return h.first_byte_seconds.value_or(0.0); }))},
        {"download", round6(sum_of(successful, [](const auto& h) { return h.download_seconds; }))},
        {"retry_delays", round6(counter(c, "retry_backoff_seconds"))},
        {"request_pacing", round6(counter(c, "request_pacing_sleep_seconds"))},
        {"queue_wait", round6(sum_of(recorded, [](const auto& h) { return h.queue_wait_seconds; }))},
        {"decompression", round6(sum_of(recorded, [](const auto& h) { return h.decompression_seconds; }))},
        {"parsing", round6(sum_of(recorded, [](const auto& h) { return h.parse_seconds; }))},
        {"dataframe_work", round6(sum_of(recorded, [](const auto& h) { return h.dataframe_seconds; }))},
        {"csv_writing", round6(in.csv_write_seconds)},
        {"finalization", round6(in.finalizing_seconds)},
        {"progress_callbacks", round6(counter(c, "progress_callback_seconds"))},
    };
    core::Json subsystem_percentages = core::Json::object();
    for (const auto& [name, seconds] : subsystem.items()) {
        subsystem_percentages[name] = round_to(seconds.get<double>() / budget * 100.0, 3);
    }

    double stage_total = 0.0;
    for (const auto& [name, stage] : in.stage_profile.items()) {
        stage_total += stage.value("total_seconds", 0.0);
    }
    core::Json stage_percentages = core::Json::object();
    for (const auto& [name, stage] : in.stage_profile.items()) {
        stage_percentages[name] =
            round_to(stage_total > 0.0 ? stage.value("total_seconds", 0.0) / stage_total * 100.0 : 0.0, 3);
    }

    const double parse_seconds = sum_of(successful, [](const auto& h) { return h.parse_seconds; });
    const double ticks = sum_of(successful, [](const auto& h) { return static_cast<double>(h.tick_count); });
    double best_parse_rate = 0.0;
    std::size_t hours_with_ticks = 0;
    for (const auto* hour : successful) {
        best_parse_rate = std::max(best_parse_rate, download_rate(static_cast<double>(hour->tick_count), hour->parse_seconds));
        hours_with_ticks += hour->tick_count > 0 ? 1 : 0;
    }
    const double minutes = elapsed / 60.0;
    const double output_bytes =
        static_cast<double>(in.vaza_size_bytes + in.tick_csv_size_bytes + in.candle_csv_size_bytes);
    const core::Json throughput = {
        {"download_bytes_per_second", round6(download_rate(static_cast<double>(in.downloaded_bytes), elapsed))},
        {"parsed_ticks_per_second", round6(download_rate(ticks, parse_seconds))},
        {"successful_hours_per_minute", round6(download_rate(static_cast<double>(successful.size()), minutes))},
        {"successful_hours_with_ticks_per_minute", round6(download_rate(static_cast<double>(hours_with_ticks), minutes))},
        {"output_bytes_per_second", round6(download_rate(output_bytes, in.csv_write_seconds))},
        {"average_ticks_per_successful_hour", round6(successful.empty() ? 0.0 : ticks / successful.size())},
        {"max_hour_parse_ticks_per_second", round6(best_parse_rate)},
    };

    std::vector<double> request_latency;
    std::vector<double> download_durations;
    for (const auto* hour : successful) {
        request_latency.push_back(hour->connection_seconds.value_or(0.0) + hour->first_byte_seconds.value_or(0.0) +
                                  hour->download_seconds);
        download_durations.push_back(hour->download_seconds);
    }
    std::vector<double> totals;
    for (const auto* hour : recorded) {
        totals.push_back(hour->total_seconds);
    }

    core::Json final_health = core::Json::object();
    core::Json transitions = core::Json::array();
    core::Json scaling = core::Json::array();
    core::Json storm = core::Json::object();
    if (in.monitor != nullptr) {
        in.monitor->update_worker_utilization(average_utilization);
        const auto s = in.monitor->snapshot();
        final_health = {{"status", s.status},
                        {"worker_limit", s.worker_limit},
                        {"max_workers", s.max_workers},
                        {"http_503_count", s.http_503_count},
                        {"timeout_count", s.timeout_count},
                        {"success_count", s.success_count},
                        {"rolling_latency_seconds", s.rolling_latency_seconds},
                        {"success_rate_percent", s.success_rate_percent},
                        {"retry_count", s.retry_count},
                        {"retry_rate_percent", s.retry_rate_percent},
                        {"worker_utilization_percent", s.worker_utilization_percent}};
        for (auto& t : in.monitor->transitions()) {
            transitions.push_back(std::move(t));
        }
        for (auto& e : in.monitor->scaling_events()) {
            scaling.push_back(std::move(e));
        }
        storm = in.monitor->failure_storm_details();
    }
    core::Json timeline = core::Json::array();
    for (const auto& entry : in.timeline) {
        timeline.push_back(timeline_entry_json(entry));
    }

    const auto processors = static_cast<double>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    const double reuse = counter(c, "connection_reuse_count");
    const double fresh = counter(c, "new_connection_count");
    const double recorded_seconds = sum_of(recorded, [](const auto& h) { return h.total_seconds; });
    const double acquisition = std::min(elapsed, recorded_seconds);

    core::Json s = core::Json::object();
    s["event"] = "summary";
    s["scheduler"] = "bounded_worker_pool";
    s["worker_count"] = in.worker_count;
    s["average_adaptive_worker_count"] =
        round6(counter(c, "adaptive_worker_sum") / std::max(1.0, counter(c, "adaptive_worker_samples")));
    s["network_health_transitions"] = transitions;
    s["adaptive_scaling_events"] = scaling;
    s["final_network_health"] = final_health;
    s["failure_storm"] = storm;
    s["total_elapsed_seconds"] = round6(elapsed);
    s["cpu_process_seconds"] = round6(in.cpu_seconds);
    s["cpu_utilization_percent"] = round6(in.cpu_seconds / std::max(0.001, elapsed) / processors * 100.0);
    s["memory_peak_bytes"] = 0;
    s["gc_collections"] = 0;
    s["worker_activity_report"] = in.worker_activity_report;
    s["runtime_timeline_first_5m"] = std::move(timeline);
    s["worker_state_duration_seconds"] = state_durations;
    s["worker_state_percentages"] = state_percentages;
    s["idle_worker_seconds"] = round6(idle);
    s["active_worker_seconds"] = round6(active);
    s["average_worker_utilization_percent"] = round6(average_utilization);
    s["maximum_concurrent_workers"] = in.maximum_concurrent_workers;
    s["subsystem_seconds"] = subsystem;
    s["subsystem_percentages"] = subsystem_percentages;
    s["stage_profile"] = in.stage_profile;
    s["stage_percentages"] = stage_percentages;
    s["throughput"] = throughput;
    s["top_runtime_hotspots"] = core::Json::array();
    s["progress_diagnostics"] = in.progress_diagnostics;
    s["request_latency_seconds"] = latency_statistics(request_latency, true);
    s["request_total_seconds"] = latency_statistics(totals, false);
    s["download_duration_seconds"] = latency_statistics(download_durations, false);
    for (const char* name : {"retry_backoff_seconds", "request_pacing_sleep_seconds"}) {
        s[name] = round6(counter(c, name));
    }
    s["request_pacing_events"] = counter_value(c, "request_pacing_events");
    s["progress_callback_seconds"] = round6(counter(c, "progress_callback_seconds"));
    for (const char* name : {"total_requests", "http_200_count", "other_http_error_count",
                             "planned_hours_before_market_filter", "market_closed_skipped_hours",
                             "planned_hours_after_market_filter", "expected_empty_closed_hours",
                             "expected_no_data_count", "terminal_failed_hour_count",
                             "resolved_coverage_segment_count"}) {
        s[name] = counter_value(c, name);
    }
    s["configured_concurrency"] = in.worker_count;
    s["connection_reuse_enabled"] = true;
    s["connection_pool_size"] = in.worker_count;
    s["successful_requests"] = successful.size();
    s["failed_requests"] = failed.size();
    s["missing_hours"] = missing.size();
    for (const char* name : {"retry_count", "dns_failures", "http_503_count", "timeout_count"}) {
        s[name] = counter_value(c, name);
    }
    s["adaptive_network_health_transition_count"] = transitions.size();
    s["adaptive_scaling_event_count"] = scaling.size();
    s["connection_reuse_count"] = counter_value(c, "connection_reuse_count");
    s["new_connection_count"] = counter_value(c, "new_connection_count");
    s["connection_reuse_ratio"] = round_to(reuse / std::max(1.0, reuse + fresh), 4);
    s["streaming_chunk_count"] = counter_value(c, "streaming_chunk_count");
    s["streaming_chunk_load_seconds"] = round6(counter(c, "streaming_chunk_load_seconds"));
    s["average_download_speed_bytes_per_second"] =
        round6(download_rate(static_cast<double>(in.downloaded_bytes), elapsed));
    s["average_request_latency_seconds"] =
        round6(mean_of(successful, [](const auto& h) { return h.connection_seconds.value_or(0.0); }));
    s["average_processing_seconds_per_hour"] = round6(mean_of(recorded, [](const auto& h) { return h.total_seconds; }));
    s["average_hourly_download_seconds"] = round6(mean_of(successful, [](const auto& h) { return h.download_seconds; }));
    s["average_parse_seconds"] = round6(mean_of(successful, [](const auto& h) { return h.parse_seconds; }));
    s["average_decompression_seconds"] =
        round6(mean_of(successful, [](const auto& h) { return h.decompression_seconds; }));
    s["average_csv_write_seconds"] =
        round6(in.csv_write_seconds / static_cast<double>(std::max<std::size_t>(1, successful.size())));
    for (const char* name : {"vaza_write_seconds", "tick_csv_write_seconds", "candle_csv_write_seconds"}) {
        s[name] = round6(counter(c, name));
    }
    s["finalizing_seconds"] = round6(in.finalizing_seconds);
    s["vaza_size_bytes"] = in.vaza_size_bytes;
    s["tick_csv_size_bytes"] = in.tick_csv_size_bytes;
    s["candle_csv_size_bytes"] = in.candle_csv_size_bytes;
    s["average_bytes_per_hour"] =
        in.downloaded_bytes / static_cast<long long>(std::max<std::size_t>(1, successful.size()));
    s["downloaded_bytes"] = in.downloaded_bytes;
    s["top_20_slowest_hours"] = top_hours(recorded, true);
    s["top_20_fastest_hours"] = top_hours(recorded, false);
    s["provider_neutral_metrics"] = {
        {"backend", "LEGACY"},
        {"requested_required_hours", counter_value(c, "planned_hours_after_market_filter")},
        {"expected_empty_hours", counter_value(c, "market_closed_skipped_hours")},
        {"already_covered_hours", 0},
        {"provider_requests_started", counter_value(c, "total_requests")},
        {"successful_provider_requests", counter_value(c, "requests_completed")},
        {"failed_provider_requests", counter_value(c, "requests_failed")},
        {"retry_attempts", counter_value(c, "retry_count")},
        {"timeout_count", counter_value(c, "timeout_count")},
        {"provider_error_count",
         static_cast<long long>(counter(c, "other_http_error_count") + counter(c, "http_503_count"))},
        {"useful_successful_hours", successful.size()},
        {"unresolved_required_hours", counter_value(c, "terminal_failed_hour_count")},
        {"provider_acquisition_elapsed_seconds", round6(acquisition)},
        {"local_processing_finalization_elapsed_seconds", round6(std::max(0.0, elapsed - acquisition))},
        {"total_wall_seconds", round6(elapsed)},
        {"final_acquisition_status", in.last_run_status},
    };
    return s;
}

}  // namespace tav::providers::dukascopy
