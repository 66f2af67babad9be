// providers/dukascopy_downloader/BenchmarkSummary.hpp
//
// The per-hour, per-attempt and per-run benchmark records of a datafeed
// download, logged as JSON lines, and the small statistics behind them. The
// run summary also carries the backend-neutral metrics the orchestration
// aggregates ("provider_neutral_metrics").
#pragma once

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "providers/dukascopy_downloader/DownloadRecords.hpp"
#include "providers/dukascopy_downloader/NetworkHealthMonitor.hpp"

namespace tav::providers::dukascopy {

//! Linear interpolation between closest ranks; one value is its own percentile, none gives 0.0.
[[nodiscard]] double percentile(std::vector<double> values, double p);
//! Mean of the present values, 0.0 for none.
[[nodiscard]] double average(const std::vector<std::optional<double>>& values);
//! count / seconds, 0.0 without a positive duration.
[[nodiscard]] double download_rate(double count, double seconds) noexcept;
[[nodiscard]] bool is_dns_failure(const std::exception& failure);
[[nodiscard]] bool is_timeout(const std::exception& failure);
//! CPU seconds the process has used so far.
[[nodiscard]] double process_cpu_seconds();

//! The "BENCHMARK_HOUR" record of one hour (its status mapped to success, missing, empty or failed).
[[nodiscard]] core::Json hour_benchmark_payload(const HourBenchmark& hour);

struct AttemptBenchmark {
    core::UtcTime hour_start;
    std::string url;
    int attempt = 0;
    std::string status;
    std::optional<int> status_code;
    std::string start_timestamp;  //!< UTC, ISO with milliseconds
    std::optional<double> dns_seconds;
    std::optional<double> connection_seconds;
    std::optional<double> first_byte_seconds;
    std::optional<double> download_seconds;
    std::optional<double> decompression_seconds;
    long long compressed_bytes = 0;
    double total_seconds = 0.0;
    std::string error;
};
//! The "BENCHMARK_ATTEMPT" record of one attempt.
[[nodiscard]] core::Json attempt_benchmark_payload(const AttemptBenchmark& attempt);

//! What the run summary is built from.
struct BenchmarkSummaryInput {
    int worker_count = 1;
    double elapsed_seconds = 0.0;
    double cpu_seconds = 0.0;
    std::vector<HourBenchmark> hours;
    core::Json counters = core::Json::object();
    NetworkHealthMonitor* monitor = nullptr;
    core::Json worker_activity_report = core::Json::array();
    std::vector<TimelineEntry> timeline;
    std::map<std::string, double> state_durations;
    int maximum_concurrent_workers = 0;
    core::Json stage_profile = core::Json::object();
    core::Json progress_diagnostics = core::Json::object();
    long long downloaded_bytes = 0;
    double csv_write_seconds = 0.0;
    double finalizing_seconds = 0.0;
    long long vaza_size_bytes = 0;
    long long tick_csv_size_bytes = 0;
    long long candle_csv_size_bytes = 0;
    std::string last_run_status;
};

//! The "BENCHMARK_SUMMARY" record of a run, keys in their fixed order.
[[nodiscard]] core::Json build_benchmark_summary(const BenchmarkSummaryInput& input);

}  // namespace tav::providers::dukascopy
